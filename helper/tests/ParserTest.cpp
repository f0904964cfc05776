// The protocol layer on its own: base64 and audio, the request envelope, typed parameters and
// the reply line.

#include "AudioDecoder.h"
#include "Base64.h"
#include "Dispatcher.h"
#include "Params.h"
#include "Reply.h"
#include "RequestError.h"
#include "RequestParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ravlo::helper {
namespace {

// The tests follow a request through its layers: RequestParser turns a frame into an operation, an
// id and parameters, Dispatcher picks the handler by the operation, the handler reads its values
// through Params, and the result or the error becomes one line of JSON. Refusals are thrown as
// RequestError, whose text reaches the client, so the tables compare whole messages. This helper
// turns such a refusal into a string; an exception of another type passes through and fails the
// test.
std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const RequestError &error) {
        return error.what();
    }
    // Differs from every expected message, so an input that is wrongly accepted shows up as a
    // plain mismatch.
    return "(no error)";
}

TEST(Base64Test, DecodesStrictBase64AndNamesWhatIsWrong)
{
    struct Case {
        std::string text;
        std::string bytes; // expected, when `error` is empty
        std::string error;
    };
    // The length is checked before the alphabet: "QQ==" with a line feed is five characters and
    // fails on length. Padding in the wrong place, as in "Q===" or "QQ=A", is reported as a
    // character outside the alphabet, and so are "-" and "_" of the URL variant. "AP8=" decodes to
    // a zero byte and 0xff, so its expected string needs an explicit length.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"QQ==", "A", ""},
        {"QUI=", "AB", ""},
        {"QUJD", "ABC", ""},
        {"AP8=", std::string("\0\xff", 2), ""},
        {"QUJ", "", "audio is not base64: its length is not a multiple of 4"},
        {"QU I", "", "audio is not base64: it holds a character outside the alphabet"},
        {"QQ==\n", "", "audio is not base64: its length is not a multiple of 4"},
        {"Q===", "", "audio is not base64: it holds a character outside the alphabet"},
        {"QQ=A", "", "audio is not base64: it holds a character outside the alphabet"},
        {"QU-_", "", "audio is not base64: it holds a character outside the alphabet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error.empty()) {
            const auto bytes = Base64::decode(c.text, "audio");
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        } else {
            EXPECT_EQ(errorOf([&] { Base64::decode(c.text, "audio"); }), c.error);
        }
    }
}

TEST(AudioDecoderTest, ReadsLittleEndianFloatsAndChecksThem)
{
    const std::vector<float> samples = {0.0F, 1.0F, -0.5F, 0.25F};
    // 1.0F is 0x3F800000 and is sent as 00 00 80 3F, lowest byte first. Four samples make 16
    // bytes, hence 24 characters with two of padding.
    EXPECT_EQ(AudioDecoder::encode(samples), "AAAAAAAAgD8AAAC/AACAPg==");
    EXPECT_EQ(AudioDecoder::decode("AAAAAAAAgD8AAAC/AACAPg==", "a"), samples);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        std::string text;
        std::size_t cap;
        std::string error;
    };
    // "AAAAAAA=" carries 5 bytes, one more than a whole sample. Samples are numbered from 0, so
    // the NaN after 0.1 is sample 1. The 4000 characters stand for 3000 bytes, or 750 samples, far
    // over the cap of 10.
    const std::vector<Case> cases = {
        {"AAAAAAA=", 10, "a is not a whole number of 32-bit samples (5 bytes)"},
        {AudioDecoder::encode({0.1F, nan}), 10, "a holds a sample that is not a finite number (sample 1)"},
        {AudioDecoder::encode({infinity}), 10, "a holds a sample that is not a finite number (sample 0)"},
        {AudioDecoder::encode(std::vector<float>(11, 0.0F)), 10, "a holds more than 10 samples"},
        {std::string(4000, 'A'), 10, "a holds more than 10 samples"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(errorOf([&] { AudioDecoder::decode(c.text, "a", c.cap); }), c.error);
    }
    // The cap itself is still allowed: ten samples pass where eleven were refused.
    EXPECT_EQ(AudioDecoder::decode(AudioDecoder::encode(std::vector<float>(10, 0.5F)), "a", 10).size(), 10u);
}

TEST(RequestParserTest, ReadsTheEnvelope)
{
    const Request request = RequestParser::parse(R"({"op":"status","id":"1a2b3c4d","params":{"x":1}})");
    EXPECT_EQ(request.op, "status");
    EXPECT_EQ(request.id, "1a2b3c4d");
    EXPECT_EQ(request.params, nlohmann::json({{"x", 1}}));

    // A missing id becomes an empty string and null parameters an empty object, so a handler can
    // look for members without first checking for null.
    const Request bare = RequestParser::parse(R"({"op":"history","params":null})");
    EXPECT_EQ(bare.id, "");
    EXPECT_TRUE(bare.params.is_object());
    EXPECT_TRUE(bare.params.empty());
}

TEST(RequestParserTest, RefusesBadEnvelopesWithAReadableText)
{
    struct Case {
        std::string frame;
        std::string error;
    };
    // Blank frames are told apart from broken JSON, and a null "op" counts as missing. The 33
    // brackets are refused for their depth, before the complaint that the request is not an
    // object. 1E400 is well-formed JSON but does not fit a double, so it is refused and not turned
    // into infinity.
    const std::vector<Case> cases = {
        {"", "the request is empty"},
        {"  \r\t", "the request is empty"},
        {"[1,2]", "the request must be a JSON object"},
        {"\"status\"", "the request must be a JSON object"},
        {"{}", "the request has no \"op\""},
        {R"({"op":null})", "the request has no \"op\""},
        {R"({"op":7})", "\"op\" must be a string"},
        {R"({"op":""})", "\"op\" must not be empty"},
        {R"({"op":")" + std::string(65, 'x') + "\"}", "\"op\" is longer than 64 bytes"},
        {R"({"op":"status","id":5})", "\"id\" must be a string"},
        {R"({"op":"status","params":[]})", "\"params\" must be an object"},
        {R"({"op":"status","params":"x"})", "\"params\" must be an object"},
        {std::string(33, '[') + std::string(33, ']'), "the request nests deeper than 32 levels"},
        {R"({"op":"status")", "the request is not valid JSON: "},
        {"{\"op\":\"\xff\"}", "the request is not valid JSON: "},
        {R"({"op":"status","params":{"n":1E400}})", "the request is not valid JSON: number overflow parsing '1E400'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        const std::string error = errorOf([&] { RequestParser::parse(c.frame); });
        // An expected text ending in ": " is compared as a prefix, because what follows is the
        // JSON library's own wording.
        if (c.error.ends_with(": "))
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        else
            EXPECT_EQ(error, c.error);
    }
    // Brackets inside strings do not count as nesting.
    EXPECT_EQ(RequestParser::parse(R"({"op":")" + std::string(40, '[') + "\"}").op, std::string(40, '['));
}

TEST(RequestParserTest, RefusesMoreValuesThanTheLimitWhileParsing)
{
    // The envelope, "op", "params" and the array are four values; the elements fill the rest.
    const auto ofValues = [](std::size_t values, const std::string &element) {
        std::string frame = R"({"op":"transcribe","params":{"audio":[)";
        // Starts at 5 because four values are the envelope and the last element is added after the
        // loop, without a comma. For 100000 values the loop adds 99995 elements and the return one
        // more: 99996.
        for (std::size_t i = 5; i < values; ++i)
            frame += element + ",";
        return frame + element + "]}}";
    };
    const std::string refused = "the request holds more than 100000 JSON values";
    EXPECT_EQ(RequestParser::parse(ofValues(RequestParser::kMaxValues, "0")).params["audio"].size(), 99996u);
    EXPECT_EQ(errorOf([&] { RequestParser::parse(ofValues(RequestParser::kMaxValues + 1, "0")); }), refused);
    // Empty arrays and objects count as one value each, so they cannot be used to exceed the limit
    // unnoticed.
    EXPECT_EQ(errorOf([&] { RequestParser::parse(ofValues(RequestParser::kMaxValues + 1, "[]")); }), refused);
    EXPECT_EQ(errorOf([&] { RequestParser::parse(ofValues(RequestParser::kMaxValues + 1, "{}")); }), refused);
    // Keys are not values of their own: an object of 60000 members is 60003 values.
    std::string members = R"({"op":"status","params":{)";
    for (int i = 0; i < 60000; ++i)
        members += "\"k" + std::to_string(i) + "\":1,";
    // Overwrites the last comma with the brace that closes "params"; the outer object is closed in
    // the call below.
    members.back() = '}';
    EXPECT_EQ(RequestParser::parse(members + "}").params.size(), 60000u);
}

TEST(ParamsTest, ReadsTypedMembersAndNamesTheFaultyOne)
{
    // "big" is 2^64 - 1, too large for a signed 64-bit integer, and must be reported as out of
    // range. "f" is whole but written with a fraction, which makes it a floating-point value in
    // JSON.
    const nlohmann::json object = nlohmann::json::parse(
        R"({"s":"text","b":true,"i":16000,"big":18446744073709551615,"neg":-3,"f":16000.0,"n":2.5,
            "o":{},"a":[],"blank":"  ","nul":null})");
    const Params p(object);
    EXPECT_EQ(p.text("s"), "text");
    EXPECT_TRUE(p.boolean("b"));
    EXPECT_EQ(p.integer("i", 0, 20000), 16000);
    EXPECT_EQ(p.integer("neg", -5, 0), -3);
    // `number` accepts an integer as well, whereas `integer` refuses 16000.0.
    EXPECT_DOUBLE_EQ(p.number("i"), 16000.0);
    EXPECT_DOUBLE_EQ(p.number("n"), 2.5);
    // Null is treated as absent: the optional readers give no value, `has` is false, and a
    // required read says "missing".
    EXPECT_FALSE(p.optionalText("nul").has_value());
    EXPECT_FALSE(p.optionalBoolean("missing").has_value());
    EXPECT_FALSE(p.has("nul"));

    struct Case {
        // The read is wrapped in a function so that it throws inside errorOf and not while the
        // table is being built.
        std::function<void()> read;
        std::string error;
    };
    // The type is checked before the range, so true is "not an integer" even where 0 to 1 is
    // allowed. The last case passes the path of "o" on to a nested Params, and the message then
    // names the member in full as "params.o.x".
    const std::vector<Case> cases = {
        {[&] { p.text("missing"); }, "\"params.missing\" is missing"},
        {[&] { p.text("nul"); }, "\"params.nul\" is missing"},
        {[&] { p.text("b"); }, "\"params.b\" must be a string"},
        {[&] { p.text("s", 3); }, "\"params.s\" is longer than 3 bytes"},
        {[&] { p.nonBlankText("blank", 10); }, "\"params.blank\" must not be blank"},
        {[&] { p.boolean("s"); }, "\"params.s\" must be true or false"},
        {[&] { p.integer("f", 0, 20000); }, "\"params.f\" must be an integer"},
        {[&] { p.integer("b", 0, 1); }, "\"params.b\" must be an integer"},
        {[&] { p.integer("i", 0, 100); }, "\"params.i\" must be between 0 and 100"},
        {[&] { p.integer("big", 0, 100); }, "\"params.big\" must be between 0 and 100"},
        {[&] { p.integer("neg", 0, 100); }, "\"params.neg\" must be between 0 and 100"},
        {[&] { p.number("s"); }, "\"params.s\" must be a number"},
        {[&] { p.object("a"); }, "\"params.a\" must be an object"},
        {[&] { p.array("o"); }, "\"params.o\" must be an array"},
        {[&] { Params(p.object("o"), p.pathOf("o")).boolean("x"); }, "\"params.o.x\" is missing"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].error);
        EXPECT_EQ(errorOf(cases[i].read), cases[i].error);
    }
}

TEST(DispatcherTest, TurnsEveryOutcomeIntoOneReplyLine)
{
    Dispatcher dispatcher;
    dispatcher.add("echo", [](const Params &p) { return nlohmann::json{{"said", p.text("word")}}; });
    // Throws an ordinary runtime_error, not a RequestError, to show that a failure inside a
    // handler also ends in a reply.
    dispatcher.add("broken", [](const Params &) -> nlohmann::json { throw std::runtime_error("disk full"); });

    struct Case {
        std::string frame;
        std::string reply;
    };
    // The members of a reply come out in alphabetical order, so "error" stands before "ok" and
    // "ok" before "said". The id of the request is not repeated in the reply.
    const std::vector<Case> cases = {
        {R"({"op":"echo","id":"x","params":{"word":"hi"}})", "{\"ok\":true,\"said\":\"hi\"}\n"},
        {R"({"op":"echo","params":{}})", "{\"error\":\"\\\"params.word\\\" is missing\",\"ok\":false}\n"},
        {R"({"op":"nope"})", "{\"error\":\"unknown operation \\\"nope\\\"\",\"ok\":false}\n"},
        {R"({"op":"broken"})", "{\"error\":\"disk full\",\"ok\":false}\n"},
        {"{", "{\"error\":\"the request is not valid JSON: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        const std::string reply = dispatcher.handle(c.frame);
        // A complete expected reply ends in a line feed; one without it is only the start, as the
        // rest is the JSON library's message.
        if (c.reply.ends_with("\n"))
            EXPECT_EQ(reply, c.reply);
        else
            EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply);
        // The first line feed must also be the last character. A client reads up to the line feed,
        // so one inside the reply would cut it short.
        EXPECT_EQ(reply.find('\n'), reply.size() - 1);
    }
}

TEST(ReplyTest, ReplacesInvalidUtf8InsteadOfFailing)
{
    // The byte 0xff is never valid in UTF-8. It becomes U+FFFD, the bytes EF BF BD, where the JSON
    // library's strict mode would throw and leave the client without an answer.
    EXPECT_EQ(Reply::serialize(Reply::error("bad \xff byte")), "{\"error\":\"bad \xef\xbf\xbd byte\",\"ok\":false}\n");
}

} // namespace
} // namespace ravlo::helper
