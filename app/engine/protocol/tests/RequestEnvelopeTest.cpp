/*
 * Checks the two JSON directions of the protocol: RequestEnvelope::build writes an operation with
 * its Param values as one compact line, and JSONValue::decodeObject reads a reply into typed
 * values. Requests are checked partly as raw bytes, where spelling matters, and partly by parsing
 * them back with Qt. Param keeps integers and doubles apart, whereas JSONValue has a single number
 * kind, so a whole number has to be asked for explicitly.
 */
#include "engine/protocol/RequestEnvelope.h"
#include "engine/protocol/JSONValue.h"
#include "engine/protocol/Param.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <set>

using ravlo::JSONValue;
using ravlo::Param;
using ravlo::RequestEnvelope;

namespace {

// Bytes that do not parse give an empty object, so a broken envelope shows up as missing keys in
// the caller's checks.
QJsonObject parsed(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

TEST(RequestEnvelope, HasExactlyOpIdAndParamsOnOneCompactLine)
{
    const auto envelope = RequestEnvelope::build("status", {});
    ASSERT_TRUE(envelope.ok());
    const QByteArray bytes = envelope.value();
    const QJsonObject object = parsed(bytes);
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
    // order written. Comparing the full list also catches an extra key.
    EXPECT_EQ(object.keys(), (QStringList{"id", "op", "params"}));
    EXPECT_EQ(object.value("op").toString(), "status");
    EXPECT_TRUE(object.value("params").isObject());
    EXPECT_TRUE(object.value("params").toObject().isEmpty());
    EXPECT_TRUE(bytes.contains(R"("params":{})")) << bytes.toStdString();
    // Neither the operation nor the id contains a space, so one found here could come only from
    // formatting.
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_FALSE(bytes.contains('\n'));
}

TEST(RequestEnvelope, IdIsEightLowerCaseHexDigitsFreshEachTime)
{
    const QRegularExpression tag("^[0-9a-f]{8}$");
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = parsed(RequestEnvelope::build("status", {}).value()).value("id").toString();
        EXPECT_TRUE(tag.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // For random 32-bit ids, a chance repeat among 50 has odds of about 3 in 10 million.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(RequestEnvelope, WritesEveryParamKindAsItsJsonKind)
{
    // big is 2^53 + 1, the first whole number a double cannot hold; passed through a double it
    // would be written as 9007199254740992.
    const Param::Object params{
        {"text", "line one\nline two"},
        {"count", 3},
        {"big", qint64{9007199254740993}},
        {"ratio", 0.25},
        {"whole", 2.0},
        {"live", true},
        {"none", nullptr},
        {"words", Param::Array{"a", 1, false}},
        {"config", Param::Object{{"speaker", Param::Object{{"enabled", false}}}}},
    };
    const auto envelope = RequestEnvelope::build("live", params);
    ASSERT_TRUE(envelope.ok());
    const QByteArray bytes = envelope.value();
    EXPECT_FALSE(bytes.contains('\n')) << "a line break inside a string is escaped";
    for (const char *written :
         {R"("text":"line one\nline two")", R"("count":3)", R"("big":9007199254740993)", R"("ratio":0.25)",
          R"("live":true)", R"("none":null)", R"("words":["a",1,false])", R"("config":{"speaker":{"enabled":false}})"})
        EXPECT_TRUE(bytes.contains(written)) << written << " in " << bytes.toStdString();
    // Checked by value because 2 and 2.0 are both valid spellings of this double.
    EXPECT_EQ(parsed(bytes).value("params").toObject().value("whole").toDouble(), 2.0);
}

// JSON has no form for NaN or infinity, so one such value at any depth tried here fails the whole
// build. The path counts list items from zero: in levels, item 0 is 1.0 and item 1 holds the
// infinite peak, giving levels[1].peak.
TEST(RequestEnvelope, ANonFiniteNumberIsAWriterErrorNamingTheParameter)
{
    struct Case {
        const char *name;
        Param::Object params;
        QString error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"top level", {{"speech_seconds", nan}}, R"(the parameter "speech_seconds" is not a finite number)"},
        {"nested",
         {{"config", Param::Object{{"ratio", -infinity}}}},
         R"(the parameter "config.ratio" is not a finite number)"},
        {"in a list",
         {{"levels", Param::Array{1.0, Param::Object{{"peak", infinity}}}}},
         R"(the parameter "levels[1].peak" is not a finite number)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto envelope = RequestEnvelope::build("report_capture", c.params);
        ASSERT_FALSE(envelope.ok());
        EXPECT_EQ(envelope.error(), c.error);
    }
}

TEST(Param, LiteralsMakeTheirKindsAndEqualityComparesKinds)
{
    // A character pointer converts to bool more readily than to a class type, so this guards
    // against a text parameter turning into true.
    EXPECT_EQ(Param("a").kind(), Param::Kind::string);
    EXPECT_EQ(Param(QString("a")).kind(), Param::Kind::string);
    EXPECT_EQ(Param(1).kind(), Param::Kind::int_);
    EXPECT_EQ(Param(16000L).kind(), Param::Kind::int_);
    EXPECT_EQ(Param(1.5).kind(), Param::Kind::double_);
    EXPECT_EQ(Param(true).kind(), Param::Kind::bool_);
    EXPECT_EQ(Param(nullptr).kind(), Param::Kind::null);
    EXPECT_EQ(Param(Param::Object{}).kind(), Param::Kind::object);
    EXPECT_EQ(Param(Param::Array{}).kind(), Param::Kind::array);

    EXPECT_EQ(Param(1), Param(1));
    EXPECT_NE(Param(1), Param(1.0));
    EXPECT_NE(Param(1), Param(true));
    EXPECT_NE(Param("1"), Param(1));
    EXPECT_EQ(Param(Param::Object{{"a", Param::Array{1, "b"}}}), Param(Param::Object{{"a", Param::Array{1, "b"}}}));
    EXPECT_NE(Param(Param::Object{{"a", 1}}), Param(Param::Object{{"a", 2}}));
}

TEST(JSONValue, ReadsEveryJsonKindAndEveryNumberAsADouble)
{
    const auto decoded = JSONValue::decodeObject(
        R"({"ok":true,"n":3,"x":0.5,"s":"text","z":null,"a":[1,false,"b"],"o":{"k":{"deep":2}}})"
        "\n");
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    const JSONValue::Object expected{
        {"ok", true},
        {"n", 3.0},
        {"x", 0.5},
        {"s", "text"},
        {"z", nullptr},
        {"a", JSONValue::Array{1.0, false, "b"}},
        {"o", JSONValue::Object{{"k", JSONValue::Object{{"deep", 2.0}}}}},
    };
    EXPECT_EQ(decoded.value(), expected);
    EXPECT_EQ(decoded.value().at("n").kind(), JSONValue::Kind::number);
    EXPECT_EQ(decoded.value().at("ok").kind(), JSONValue::Kind::bool_);
    // Accessors do not convert between kinds: true is not read as 1, and 3 is not read as true.
    EXPECT_EQ(decoded.value().at("ok").toNumber(), std::nullopt);
    EXPECT_EQ(decoded.value().at("n").toBool(), std::nullopt);
    EXPECT_EQ(decoded.value().at("s").toString(), "text");
    ASSERT_NE(decoded.value().at("a").toArray(), nullptr);
    EXPECT_EQ(decoded.value().at("a").toArray()->size(), 3u);
}

// The fraction is cut towards zero, so -2.9 gives -2 and not -3. -2^63 fits a qint64 but 2^63 does
// not, and the largest qint64 rounds up to 2^63 as a double, so an upper limit written as "at most
// the maximum" would let 2^63 through. Casting an out-of-range double is undefined in C++, so the
// range has to be tested first.
TEST(JSONValue, AWholeNumberDropsTheFractionAndRefusesWhatNoIntegerHolds)
{
    const struct {
        JSONValue value;
        std::optional<qint64> whole;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {9223372036854774784.0, 9223372036854774784}, // the last double below 2^63
        {9223372036854775808.0, std::nullopt},        // 2^63
        {-1e19, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"4", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.toWholeNumber(), c.whole);
}

// An array parses but has the wrong shape, so it gets its own message; the others carry the
// parser's reason and byte offset. In the garbage row the object takes bytes 0 to 10 and the
// newline byte 11, which is skipped, so the x is reported at offset 12.
TEST(JSONValue, AReplyThatIsNotAnObjectFails)
{
    struct Case {
        const char *name;
        QByteArray reply;
        QString error;
    };
    const std::vector<Case> cases = {
        {"an array", "[1,2]\n", "the reply is not a JSON object"},
        {"a number", "3\n", "the reply is not valid JSON (illegal value at offset 1)"},
        {"not JSON", "ok\n", "the reply is not valid JSON (illegal value at offset 1)"},
        {"garbage after the object", "{\"ok\":true}\nx",
         "the reply is not valid JSON (garbage at the end of the document at offset 12)"},
        {"empty", "", "the reply is not valid JSON (illegal value at offset 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = JSONValue::decodeObject(c.reply);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error(), c.error);
    }
}
