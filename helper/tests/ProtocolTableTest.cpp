// The engine protocol against the built executable over a real socket: every operation's
// normal reply and its replies to bad input, the framing, and the socket's life.

#include "AudioDecoder.h"
#include "HandoverPair.h"
#include "HelperProcess.h"
#include "SocketClient.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

namespace ravlo::helper {
namespace {

using testing::HandoverPair;
using testing::HelperProcess;
using testing::SocketClient;
using testing::TempFolder;

// An expected member: a JSON value to equal, or "#number", "#string", "#bool", "#array",
// "#object" for a type.
bool matches(const nlohmann::json &actual, const nlohmann::json &expected)
{
    // A string that begins with a marker name asks only for the type. Another string falls through
    // to plain equality, so "idle" must equal "idle". Numbers compare by value whatever their JSON
    // form, so an expected 0.0 also accepts a reply of 0, and "#number" takes whole and fractional
    // numbers alike.
    if (expected.is_string()) {
        const std::string &text = expected.get_ref<const std::string &>();
        if (text == "#number")
            return actual.is_number();
        if (text == "#string")
            return actual.is_string();
        if (text == "#bool")
            return actual.is_boolean();
        if (text == "#array")
            return actual.is_array();
        if (text == "#object")
            return actual.is_object();
    }
    return actual == expected;
}

// One request and what its reply must hold. The tables below fill it by position, so a new field
// belongs at the end, with a default.
struct Case {
    std::string op;
    // Written as {} in a table this is JSON null, not an empty object, and it goes to the request
    // like that.
    nlohmann::json params;
    std::string error; // empty: the reply must be ok
    // Pairs of a JSON pointer and what matches() expects there. They are checked for refusals as
    // well as for ok replies. Members of the reply that are not listed are not looked at, and the
    // default lets an entry stop after its error.
    std::vector<std::pair<std::string, nlohmann::json>> members = {};
};

// All tests of this fixture talk to one engine process, so what one test leaves behind is there
// for the next. The first test counts on a fresh engine: an empty history and dictionary and
// exactly one model load. It must therefore stay first, and the suite does not stand shuffling.
// Later tests take away again what they add and later look for.
class ProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder;
        // The engine's data folder lies inside the temporary folder, so the folder has to be made
        // first and must outlive the process.
        helper_ = new HelperProcess(RAVLO_HELPER_EXE, folder_->path() / "data");
        helper_->start();
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of their making, so the folder is still there while the
        // helper that uses it is torn down.
        delete helper_;
        delete folder_;
    }

    // Sends the cases strictly in order, each after the reply to the one before, so that a table
    // can tell a story in which later entries see the effects of earlier ones.
    static void run(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            // A failure inside the loop would otherwise name only a line of run(), which is the
            // same for every case. The trace tells which entry of the table was being sent.
            SCOPED_TRACE(c.op + " " + c.params.dump());
            const nlohmann::json reply = helper_->request(c.op, c.params);
            if (c.error.empty()) {
                EXPECT_EQ(reply["ok"], true) << reply.dump();
            } else {
                EXPECT_EQ(reply["ok"], false);
                // The whole text is compared, so a changed word in an engine message fails here. A
                // refusal without an "error" reads as the empty string, which cannot equal the
                // non-empty text of this branch.
                EXPECT_EQ(reply.value("error", ""), c.error);
            }
            for (const auto &[pointer, expected] : c.members) {
                const nlohmann::json::json_pointer at(pointer);
                // Checked before the member is read, because the lookup below needs it to exist.
                // As an ASSERT it leaves run() and skips the remaining cases, which often build on
                // this one, but the calling test itself goes on after run().
                ASSERT_TRUE(reply.contains(at)) << pointer << " missing in " << reply.dump();
                EXPECT_TRUE(matches(reply[at], expected)) << pointer << " is " << reply[at].dump();
            }
        }
    }

    // Silence in the form that "params.audio" takes: base64 over 32-bit float samples. At the
    // 16000 samples a second the engine demands, audio(16000) is one second, which is why the
    // first test expects a duration_s of 1.0.
    static nlohmann::json audio(std::size_t samples) { return AudioDecoder::encode(std::vector<float>(samples, 0.0F)); }

    static TempFolder *folder_;
    static HelperProcess *helper_;
};

TempFolder *ProtocolTest::folder_ = nullptr;
HelperProcess *ProtocolTest::helper_ = nullptr;

// The order of the table matters. warm_up comes first so that status can report one load, and the
// empty history and dictionary are read before anything is added. release_model comes near the
// end, and the last status then shows one unload while still answering ready.
TEST_F(ProtocolTest, AnswersEveryOperationOfTheCatalogue)
{
    // The recording is silent, so the expected "Hello, world." has to come from the "text" sent
    // along: the spoken "comma" becomes a mark, and the capital and the full stop are added.
    // "text" needs "asr_latency_s" beside it. With retain false nothing is kept, so the reply's
    // utterance_id is empty.
    const nlohmann::json transcribe = {{"audio", audio(16000)}, {"sample_rate", 16000},        {"retain", false},
                                       {"speech_seconds", 0.9}, {"text", "hello comma world"}, {"asr_latency_s", 0.2},
                                       {"app_name", "Notes"}};
    // "settled" counts characters at the start of the text that are fixed. With "Hello world" in
    // the panel, "hello world again" gives 11, the length of that panel; a complete live text
    // "Hello world." gives all 12. "rv minus two" drops two of three lines and leaves "One", so 3,
    // and "rv minus one" against the panel "One" trims those 3. In the dictionary entries " ravo "
    // is stored without its blanks, switching it off brings "active" from 1 to 0, and "RAVO"
    // removes it, so letter case does not count there.
    run({
        {"warm_up", {}, "", {{"/resident", true}}},
        {"status",
         {},
         "",
         {{"/ready", true},
          {"/uptime_s", "#number"},
          {"/engine/loaded", true},
          {"/engine/precision", "en-us"},
          {"/engine/active_memory_gb", "#number"},
          {"/job/state", "idle"},
          {"/corpus/utterances", 0},
          {"/lifecycle/resident", true},
          {"/lifecycle/loads", 1},
          {"/lifecycle/unloads_in_seconds", "#number"},
          {"/lifecycle/on_battery", "#bool"}}},
        {"history", {}, "", {{"/entries", nlohmann::json::array()}}},
        {"dictionary", {}, "", {{"/terms", nlohmann::json::array()}, {"/active", 0}}},
        {"term_candidates", {{"minimum", 1}}, "", {{"/candidates", nlohmann::json::array()}}},
        {"transcribe",
         transcribe,
         "",
         {{"/text", "Hello, world."},
          {"/utterance_id", ""},
          {"/latency_s", "#number"},
          {"/duration_s", 1.0},
          {"/rtf", "#number"},
          {"/post/commands", nlohmann::json::array()},
          {"/post/overflow", nlohmann::json::array()},
          {"/post/terms_applied", nlohmann::json::array()},
          {"/delete_backwards", 0},
          {"/clear_last_insertion", false}}},
        {"preview",
         {{"text", "hello world"}, {"voice_commands", true}, {"apply_dictionary", true}, {"panel", ""}},
         "",
         {{"/text", "Hello world"}, {"/settled", 0}}},
        {"preview",
         {{"text", "hello world again"},
          {"voice_commands", true},
          {"apply_dictionary", true},
          {"panel", "Hello world"}},
         "",
         {{"/text", "Hello world again"}, {"/settled", 11}}},
        {"preview",
         {{"text", "rv clear"}, {"voice_commands", true}, {"apply_dictionary", true}, {"panel", "Hello world again"}},
         "",
         {{"/cleared", true}}},
        // A command carried out inside the stream commits what is left; one that reaches into
        // the committed panel trims it.
        {"preview",
         {{"text", "one new line two new line three rv minus two"},
          {"voice_commands", true},
          {"apply_dictionary", true},
          {"panel", ""}},
         "",
         {{"/text", "One"}, {"/settled", 3}, {"/consumed", true}}},
        {"preview",
         {{"text", "rv minus one"}, {"voice_commands", true}, {"apply_dictionary", true}, {"panel", "One"}},
         "",
         {{"/trim", 3}}},
        {"live",
         {{"text", "hello world"},
          {"voice_commands", true},
          {"apply_dictionary", true},
          {"complete", true},
          {"context_before", "Yes."}},
         "",
         {{"/text", "Hello world."}, {"/settled", 12}}},
        {"transcribe",
         {{"audio", ""}, {"sample_rate", 16000}, {"retain", true}, {"speech_seconds", 0}},
         "",
         {{"/text", ""}, {"/utterance_id", ""}, {"/duration_s", 0.0}, {"/rejected_reason", "the recording is empty"}}},
        {"voice_prepare", {{"excerpts", {audio(16000), audio(64000)}}}, ""},
        {"precision",
         {},
         "",
         {{"/machine/chip", "#string"},
          {"/machine/total_ram_gb", "#number"},
          {"/machine/available_ram_gb", "#number"},
          {"/options/0/key", "en-us"},
          {"/options/0/label", "US English"},
          {"/options/0/serving_peak_gb", "#number"},
          {"/options/0/available", true},
          {"/selection", "auto"},
          {"/current", "en-us"},
          {"/shipped", "en-us"}}},
        {"precision", {{"selection", "auto"}}, "", {{"/selection", "auto"}}},
        {"report_capture",
         {{"outcome", "transcribing"},
          {"samples", 16000},
          {"seconds", 1.0},
          {"peak_db", -12.5},
          {"speech_seconds", 0.8},
          {"frames", 100},
          {"detected_speech", true},
          {"reason", ""}},
         ""},
        {"report_insertion", {{"inserted", true}, {"characters", 12}, {"app", "Notes"}, {"strategy", "paste"}}, ""},
        {"report_client_state",
         {{"microphone", true}, {"accessibility", false}, {"hotkey_armed", true}, {"trigger", "fnHold"}},
         ""},
        {"add_term", {{"heard", " ravo "}, {"meant", "Ravlo"}}, ""},
        {"dictionary",
         {},
         "",
         {{"/terms/0/heard", "ravo"},
          {"/terms/0/meant", "Ravlo"},
          {"/terms/0/pinned", true},
          {"/terms/0/enabled", true},
          {"/terms/0/count", 0},
          {"/terms/0/reason", "added by you"},
          {"/active", 1}}},
        {"set_term_enabled", {{"heard", "ravo"}, {"enabled", false}}, ""},
        {"dictionary", {}, "", {{"/terms/0/enabled", false}, {"/active", 0}}},
        {"remove_term", {{"heard", "RAVO"}}, ""},
        {"accuracy",
         {},
         "",
         {{"/weeks", nlohmann::json::array()},
          {"/enough_data", false},
          {"/kept_percent", 0.0},
          {"/words", 0},
          {"/changed_words", 0},
          {"/dictations", 0},
          {"/corrected_dictations", 0}}},
        {"aes_status", {}, ""},
        {"config_set",
         {{"config", {{"lifecycle", {{"idle_seconds_plugged_in", 600}, {"idle_seconds_on_battery", 60}}}}}},
         ""},
        {"config_set", {{"config", {{"storage", {{"remove_unused_models", false}}}}}}, ""},
        {"config_set", {{"config", {{"storage", {{"retention_days", 3650}}}}}}, ""},
        {"config_set", {{"config", {{"speaker", {{"enabled", false}}}}}}, ""},
        {"storage", {}, "", {{"/reclaimable_gb", 0.0}}},
        {"prune_models", {{"confirm", true}}, "", {{"/freed_gb", 0.0}}},
        {"speaker_status",
         {},
         "",
         {{"/enabled", false}, {"/enrolled", false}, {"/active", false}, {"/clips", 0}, {"/required", 0}}},
        {"speaker_reset", {}, ""},
        {"prune_audio", {}, "", {{"/removed", 0}}},
        {"release_model", {}, "", {{"/released", true}}},
        {"status", {}, "", {{"/ready", true}, {"/lifecycle/resident", false}, {"/lifecycle/unloads", 1}}},
    });
}

// Each entry breaks one rule of an otherwise acceptable request where it can, so the error
// expected points at that rule. The closing status shows that the engine still answers after all
// the refusals.
TEST_F(ProtocolTest, RefusesBadParametersWithAClearError)
{
    // A transcribe request that would be accepted as it stands. The entries made from it change or
    // drop one member at a time.
    const nlohmann::json good = {
        {"audio", audio(100)}, {"sample_rate", 16000}, {"retain", true}, {"speech_seconds", 0}};
    // Works on a copy of `good`, so no entry affects another. A null in `change` removes the
    // member instead of sending a null: with({{"audio", nullptr}}) sends no audio and gets "is
    // missing". An explicit JSON null therefore cannot be sent through this helper.
    auto with = [&](nlohmann::json change) {
        nlohmann::json p = good;
        for (auto &[key, value] : change.items()) {
            if (value.is_null())
                p.erase(key);
            else
                p[key] = value;
        }
        return p;
    };
    // Complete preview parameters, for the entry further down that spoils a single one of them.
    const nlohmann::json preview = {{"text", "x"}, {"voice_commands", true}, {"apply_dictionary", true}, {"panel", ""}};
    // The audio entries sit on the edges. "AAAAAA==" holds 4 bytes, one sample, and is accepted;
    // "AAAAAAA=" holds 5 and is not. The NaN is the second sample and is reported as sample 1, so
    // counting starts at 0. 4800001 samples take about 25.6 million base64 characters, below the
    // request size limit, so the sample count is what refuses them. Checks of the parameters come
    // before the look-up: the unknown id "x" is reported only once source and english are both in
    // order. The length 9 keeps the final NUL in "heard".
    run({
        {"frobnicate", {}, "unknown operation \"frobnicate\""},
        {"transcribe", with({{"audio", nullptr}}), "\"params.audio\" is missing"},
        {"transcribe", with({{"audio", 12}}), "\"params.audio\" must be a string"},
        {"transcribe", with({{"audio", "abc"}}), "\"params.audio\" is not base64: its length is not a multiple of 4"},
        {"transcribe", with({{"audio", "AAAAAA=="}}), ""},
        {"transcribe", with({{"audio", "AAAAAAA="}}),
         "\"params.audio\" is not a whole number of 32-bit samples (5 bytes)"},
        {"transcribe", with({{"audio", AudioDecoder::encode({0.1F, std::numeric_limits<float>::quiet_NaN()})}}),
         "\"params.audio\" holds a sample that is not a finite number (sample 1)"},
        {"transcribe", with({{"audio", audio(300 * 16000 + 1)}}), "\"params.audio\" holds more than 4800000 samples"},
        {"transcribe", with({{"sample_rate", 8000}}), "\"params.sample_rate\" must be 16000"},
        {"transcribe", with({{"sample_rate", "16000"}}), "\"params.sample_rate\" must be an integer"},
        {"transcribe", with({{"retain", nullptr}}), "\"params.retain\" is missing"},
        {"transcribe", with({{"retain", 1}}), "\"params.retain\" must be true or false"},
        {"transcribe", with({{"speech_seconds", "1"}}), "\"params.speech_seconds\" must be a number"},
        {"transcribe", with({{"text", "hi"}}), "\"params.asr_latency_s\" is missing (it goes with \"params.text\")"},
        {"transcribe", with({{"context_before", 5}}), "\"params.context_before\" must be a string"},
        {"preview",
         {{"text", "x"}, {"voice_commands", true}, {"apply_dictionary", true}},
         "\"params.panel\" is missing"},
        {"preview",
         [&] {
             auto p = preview;
             // A string that reads like a yes is still refused; only a JSON boolean will do.
             p["voice_commands"] = "yes";
             return p;
         }(),
         "\"params.voice_commands\" must be true or false"},
        {"live",
         {{"text", "x"}, {"voice_commands", true}, {"apply_dictionary", true}},
         "\"params.complete\" is missing"},
        {"voice_prepare", {{"excerpts", "AAAA"}}, "\"params.excerpts\" must be an array"},
        {"voice_prepare", {{"excerpts", nlohmann::json::array()}}, "\"params.excerpts\" must hold 1 to 8 excerpts"},
        {"voice_prepare", {{"excerpts", {7}}}, "\"params.excerpts[0]\" must be a string"},
        {"voice_prepare",
         {{"excerpts", {"A==="}}},
         "\"params.excerpts[0]\" is not base64: it holds a character outside the alphabet"},
        {"precision", {{"selection", "fp16"}}, "\"params.selection\" must be \"auto\" or \"en-us\""},
        {"precision", {{"selection", 5}}, "\"params.selection\" must be a string"},
        {"report_capture",
         {{"outcome", "maybe"},
          {"samples", 1},
          {"seconds", 1},
          {"peak_db", 0},
          {"speech_seconds", 0},
          {"frames", 1},
          {"detected_speech", false},
          {"reason", ""}},
         "\"params.outcome\" must be one of \"transcribing\", \"discarded\", \"empty\""},
        {"report_capture",
         {{"outcome", "empty"},
          {"samples", -1},
          {"seconds", 1},
          {"peak_db", 0},
          {"speech_seconds", 0},
          {"frames", 1},
          {"detected_speech", false},
          {"reason", ""}},
         "\"params.samples\" must be between 0 and 2147483647"},
        {"report_insertion",
         {{"inserted", true}, {"characters", 1}, {"app", "x"}, {"strategy", "typing"}},
         "\"params.strategy\" must be one of \"automatic\", \"accessibility\", \"paste\""},
        {"report_client_state",
         {{"accessibility", true}, {"hotkey_armed", true}, {"trigger", "x"}},
         "\"params.microphone\" is missing"},
        {"record_utterance", {}, "\"params.utterance_id\" is missing"},
        {"record_utterance",
         {{"utterance_id", "0123456789abcdef"}},
         "no kept dictation has the id \"0123456789abcdef\""},
        {"record_edit",
         {{"utterance_id", "x"},
          {"before", "a"},
          {"after", "b"},
          {"source", "elsewhere"},
          {"english", nlohmann::json::object()}},
         "\"params.source\" must be \"in_place\" or \"history\""},
        {"record_edit",
         {{"utterance_id", "x"}, {"before", "a"}, {"after", "b"}, {"source", "history"}, {"english", {{"a", "yes"}}}},
         "\"params.english\" must map words to true or false"},
        {"record_edit",
         {{"utterance_id", "x"},
          {"before", "a"},
          {"after", "b"},
          {"source", "history"},
          {"english", nlohmann::json::object()}},
         "no kept dictation has the id \"x\""},
        {"record_discard", {{"utterance_id", 5}}, "\"params.utterance_id\" must be a string"},
        {"add_term", {{"heard", "   "}, {"meant", "x"}}, "\"params.heard\" must not be blank"},
        {"add_term", {{"heard", "x"}}, "\"params.meant\" is missing"},
        {"add_term", {{"heard", "--"}, {"meant", "x"}}, "\"params.heard\" holds no word"},
        {"remove_term", {{"heard", "nothing"}}, "no learned word is written \"nothing\""},
        {"remove_term",
         {{"heard", std::string("say \"hi\"\0", 9)}},
         R"(no learned word is written "say \"hi\"\u0000")"},
        {"set_term_enabled", {{"heard", "nothing"}}, "\"params.enabled\" is missing"},
        {"term_candidates", {{"minimum", 0}}, "\"params.minimum\" must be between 1 and 2147483647"},
        {"term_candidates", {{"minimum", "1"}}, "\"params.minimum\" must be an integer"},
        {"config_set", {}, "\"params.config\" is missing"},
        {"config_set",
         {{"config", {{"lifecycle", {{"idle_seconds_plugged_in", 0}, {"idle_seconds_on_battery", 60}}}}}},
         "\"params.config.lifecycle.idle_seconds_plugged_in\" must be between 1 and 604800"},
        {"config_set",
         {{"config", {{"storage", {{"remove_unused_models", "yes"}}}}}},
         "\"params.config.storage.remove_unused_models\" must be true or false"},
        {"config_set",
         {{"config", {{"storage", {{"retention_days", 0}}}}}},
         "\"params.config.storage.retention_days\" must be between 1 and 3650"},
        {"config_set",
         {{"config", {{"speaker", {{"enabled", true}}}}}},
         "the voice check is not built into this engine"},
        {"prune_models", {}, "\"params.confirm\" is missing"},
        {"prune_models", {{"confirm", false}}, "\"params.confirm\" must be true to remove models"},
        {"status", {}, "", {{"/ok", true}}},
    });
}

// These requests go out as raw bytes, since most of them could not be written as an operation with
// parameters.
TEST_F(ProtocolTest, AnswersBadFramesAndKeepsServing)
{
    struct Frame {
        std::string bytes;
        // The reply need only begin with this. The entries for invalid JSON stop after the colon,
        // because the parser's own wording follows there and is not pinned down; the others run up
        // to the closing line feed.
        std::string replyStart;
    };
    // Points that are easy to miss: what follows the first line feed ("leftover") does not disturb
    // the answer to the line before it. A hundred opening brackets are refused for their depth,
    // over 32 levels, and not as broken JSON. The bytes c3 28 are not valid UTF-8, since c3 must
    // be followed by a continuation byte, and they are refused as invalid JSON. "error" stands
    // before "ok" because the members are in alphabetical order.
    const std::vector<Frame> frames = {
        {"\n", "{\"error\":\"the request is empty\",\"ok\":false}\n"},
        {"not json at all\n", "{\"error\":\"the request is not valid JSON: "},
        {"[1,2,3]\n", "{\"error\":\"the request must be a JSON object\",\"ok\":false}\n"},
        {"{\"params\":{}}\n", "{\"error\":\"the request has no \\\"op\\\"\",\"ok\":false}\n"},
        {"{\"op\":5}\n", "{\"error\":\"\\\"op\\\" must be a string\",\"ok\":false}\n"},
        {"{\"op\":\"status\",\"params\":[]}\n", "{\"error\":\"\\\"params\\\" must be an object\",\"ok\":false}\n"},
        {"{\"op\":\"status\"\n", "{\"error\":\"the request is not valid JSON: "},
        {std::string(100, '[') + "\n", "{\"error\":\"the request nests deeper than 32 levels\",\"ok\":false}\n"},
        {"{\"op\":\"speaker_reset\",\"id\":\"1\",\"params\":{}}\nleftover", "{\"ok\":true}\n"},
        {"{\"op\":\"\xc3\x28\"}\n", "{\"error\":\"the request is not valid JSON: "},
    };
    for (const Frame &f : frames) {
        // Cut to 40 bytes so that the long run of brackets does not fill the failure message.
        SCOPED_TRACE(f.bytes.substr(0, 40));
        const std::string reply = helper_->raw(f.bytes);
        // A reply shorter than the expected start fails too, as substr then returns only what
        // there is.
        EXPECT_EQ(reply.substr(0, f.replyStart.size()), f.replyStart);
        EXPECT_EQ(reply.back(), '\n');
    }
    // The same process, after all the bad frames, must still serve a normal request.
    EXPECT_EQ(helper_->request("status")["ok"], true);
}

// A raw connection of the test's own, for clients that misbehave.
int connectTo(const std::string &path)
{
    // The caller owns the descriptor that is returned and has to close it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and the last byte of sun_path is never written, so the path is
    // always terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // An EXPECT, since a fatal ASSERT can only be used in a function that returns void. The
    // descriptor is returned even if connecting failed.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    return fd;
}

// Reads until the other side closes, so it returns only if the engine ends the connection after
// its reply. An error ends the loop as well, with whatever had arrived by then.
std::string readAll(int fd)
{
    std::string reply;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        reply.append(chunk, static_cast<std::size_t>(got));
    return reply;
}

// A request normally ends at its line feed. Here the end of the stream has to serve instead: only
// the sending direction is shut, so the engine sees the end of input while the client can still
// receive the answer.
TEST_F(ProtocolTest, AnswersARequestWhoseClientHalfClosesWithoutALineFeed)
{
    const int fd = connectTo(helper_->socketPath());
    const std::string request = R"({"op":"speaker_reset","id":"1","params":{}})";
    // The whole request must be out before the sending side is shut, or the engine would see a
    // truncated one.
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    EXPECT_EQ(readAll(fd), "{\"ok\":true}\n");
    ::close(fd);
}

TEST_F(ProtocolTest, SurvivesClientsThatStallOrLeaveMidRequest)
{
    // Two clients that stall without a line feed and two that leave half-way hold no worker
    // long enough to stop the others.
    std::vector<int> stalled;
    // These connections stay open until after the requests below, so the engine has to serve those
    // while both are still waiting for the rest of their line.
    for (int i = 0; i < 2; ++i) {
        stalled.push_back(connectTo(helper_->socketPath()));
        // The six bytes are {"op": and nothing more, the beginning of a request that never gets
        // its end.
        ASSERT_EQ(::send(stalled.back(), "{\"op\":", 6, 0), 6);
    }
    for (int i = 0; i < 2; ++i) {
        const int fd = connectTo(helper_->socketPath());
        // The string, the object and the line are all left open, so the engine is in the middle of
        // a large request when the client goes.
        const std::string part = "{\"op\":\"transcribe\",\"params\":{\"audio\":\"" + std::string(100000, 'A');
        ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    // Ordinary requests made one after another, more of them than there are misbehaving clients,
    // so a worker lost to each of those would be likely to show.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(helper_->request("history")["ok"], true);
    // Closed only now; closing them earlier would free whatever they hold and the requests above
    // would prove nothing.
    for (const int fd : stalled)
        ::close(fd);
    EXPECT_EQ(helper_->request("status")["ok"], true);
}

TEST_F(ProtocolTest, RefusesARequestOverTheSizeLimit)
{
    // 33u << 20 is 34603008 characters, while the limit is 33554432, or 32 << 20. The audio alone
    // is over it, whatever the rest of the request adds.
    const std::string huge = "{\"op\":\"transcribe\",\"params\":{\"audio\":\"" + std::string(33u << 20, 'A') + "\"}}\n";
    // The reply names the size, so the request is refused for its length before its JSON or its
    // audio is judged.
    EXPECT_EQ(helper_->raw(huge), "{\"error\":\"the request is larger than 33554432 bytes\",\"ok\":false}\n");
    EXPECT_EQ(helper_->request("status")["ok"], true);
}

// Follows one dictation through its life: kept, listed, edited, learned from and discarded. It
// expects its dictation to be the first entry of the history, and the history to be empty after
// the discard, so no earlier test may leave an entry behind.
TEST_F(ProtocolTest, RecordsAndForgetsADictation)
{
    // retain is true here, which is what makes the engine keep the dictation and return an id for
    // it.
    const nlohmann::json kept = helper_->request("transcribe", {{"audio", audio(16000)},
                                                                {"sample_rate", 16000},
                                                                {"retain", true},
                                                                {"speech_seconds", 1},
                                                                {"text", "i met jon"},
                                                                {"asr_latency_s", 0.1}});
    const std::string id = kept["utterance_id"];
    // An empty id would mean that nothing was kept, and then none of the steps below could work.
    ASSERT_EQ(id.size(), 16u);
    run({
        {"record_utterance", {{"utterance_id", id}}, ""},
        {"history", {}, "", {{"/entries/0/id", id}, {"/entries/0/text", "I met Jon."}, {"/entries/0/edited", false}}},
        {"record_edit",
         {{"utterance_id", id},
          {"before", "I met jon."},
          {"after", "I met John."},
          {"source", "in_place"},
          {"english", {{"jon", false}}}},
         "",
         {{"/learned/0/heard", "jon"}, {"/learned/0/meant", "John"}, {"/noted", nlohmann::json::array()}}},
        {"history", {}, "", {{"/entries/0/text", "I met John."}, {"/entries/0/edited", true}}},
        {"record_discard", {{"utterance_id", id}}, ""},
        {"history", {}, "", {{"/entries", nlohmann::json::array()}}},
        {"remove_term", {{"heard", "jon"}}, ""},
    });
}

// Every file under `root` with its bytes ("socket" for a socket), except those `skipped` (and,
// for a folder, what it holds).
std::map<std::string, std::string> filesUnder(const std::filesystem::path &root,
                                              const std::function<bool(const std::filesystem::path &)> &skipped)
{
    // Keyed by path, so two snapshots compare equal only if they have the same files with the same
    // bytes. Folders are not recorded themselves.
    std::map<std::string, std::string> files;
    // Written with the iterator in hand, not as a range-for, because skipping a folder's contents
    // has to be told to the iterator.
    for (auto entry = std::filesystem::recursive_directory_iterator(root);
         entry != std::filesystem::recursive_directory_iterator(); ++entry) {
        if (skipped(entry->path())) {
            // Must come before the loop advances, as it only affects the next step. For a plain
            // file it changes nothing.
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_socket()) {
            // A socket cannot be opened and read like a file, so its presence alone is recorded.
            files[entry->path().string()] = "socket";
        } else if (entry->is_regular_file()) {
            std::ifstream in(entry->path(), std::ios::binary);
            files[entry->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

// An id is only ever looked up in the store, never made into a path or a statement: hostile
// ids are refused as unknown, and no file is touched, inside the engine's folder or outside.
TEST(HostileIdTest, RefusesHostileIdsAndTouchesNoFile)
{
    // This test has an engine of its own rather than the fixture's, so no other test's requests
    // can change the files between the two snapshots.
    TempFolder folder;
    const std::filesystem::path data = folder.path() / "data";
    const std::filesystem::path engine = data / "engine";
    HelperProcess helper(RAVLO_HELPER_EXE, data);
    helper.start();
    // A real kept dictation gives the hostile requests something to damage, and its genuine id
    // goes into several of the hostile ones.
    const nlohmann::json kept =
        helper.request("transcribe", {{"audio", AudioDecoder::encode(std::vector<float>(16000))},
                                      {"sample_rate", 16000},
                                      {"retain", true},
                                      {"speech_seconds", 1},
                                      {"text", "keep me"},
                                      {"asr_latency_s", 0.1}});
    const std::string id = kept.value("utterance_id", "");
    ASSERT_EQ(id.size(), 16u) << kept.dump();
    const std::filesystem::path recording = engine / "recordings" / (id + ".f32");
    // Also confirms where recordings lie and how they are named, on which the places of the decoys
    // depend.
    ASSERT_TRUE(std::filesystem::exists(recording));
    // Where a hostile id would lead if it were made into a path.
    const std::vector<std::filesystem::path> decoys = {folder.path() / "x", data / "x", engine / "x",
                                                       engine / "recordings" / "x", engine / "recordings" / "b"};
    // Seen from the recordings folder, "../x" leads to engine / "x" and "../../x" to data / "x".
    // Each temporary stream is closed at the end of its statement, so the bytes are on file before
    // the first snapshot.
    for (const auto &decoy : decoys)
        std::ofstream(decoy) << "decoy";
    // The folder "a" has to exist for the id "a/b" to lead to a real file.
    std::filesystem::create_directories(engine / "recordings" / "a");
    std::ofstream(engine / "recordings" / "a" / "b") << "decoy";
    // Outside the engine's folder (the test's copy of the engine's log aside), and inside it
    // every file but the store, which the look-ups read.
    const std::filesystem::path log = folder.path() / (data.filename().string() + ".log");
    // The log is left out because the engine may write to it while it answers, which would make
    // the snapshots differ for no fault.
    const auto outside = [&] {
        return filesUnder(folder.path(), [&](const std::filesystem::path &p) { return p == engine || p == log; });
    };
    const auto inside = [&] {
        // Matching by prefix also leaves out the side files that SQLite keeps next to a database,
        // such as those ending in -wal and -shm.
        return filesUnder(
            engine, [](const std::filesystem::path &p) { return p.filename().string().starts_with("store.sqlite3"); });
    };
    // Both snapshots are taken after the decoys are in place and before the first hostile request,
    // so any difference later comes from what happens in between.
    const auto outsideBefore = outside();
    const auto insideBefore = inside();

    // Each id, and how the refusal quotes it (as a JSON string).
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"../x", R"("../x")"},
        {"../../x", R"("../../x")"},
        {"../recordings/" + id, "\"../recordings/" + id + "\""},
        {"/etc/passwd", R"("/etc/passwd")"},
        {"a/b", R"("a/b")"},
        {"x\"y", R"("x\"y")"},
        {"\" OR \"1\"=\"1", R"("\" OR \"1\"=\"1")"},
        {"' OR '1'='1", R"("' OR '1'='1")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {id + std::string("\0", 1), "\"" + id + R"(\u0000")"},
        {id + "/../" + id, "\"" + id + "/../" + id + "\""},
        {"x\ny", R"("x\ny")"},
    };
    // The ids with an embedded NUL are built with an explicit length, or they would be cut short.
    // The real id followed by a NUL matters most: it would find the kept dictation if the id were
    // handled as a C string. The ids with OR would match if they were pasted into a statement, and
    // the real id with "/../" in it if it were resolved as a path.
    for (const auto &[bad, quoted] : hostile) {
        const std::string refusal = "no kept dictation has the id " + quoted;
        // The same id goes through three operations that take one. The other parameters are in
        // order, so the id is all there is to refuse.
        const std::vector<std::pair<std::string, nlohmann::json>> requests = {
            {"record_utterance", {{"utterance_id", bad}}},
            {"record_edit",
             {{"utterance_id", bad},
              {"before", "keep me"},
              {"after", "kept"},
              {"source", "history"},
              {"english", nlohmann::json::object()}}},
            {"record_discard", {{"utterance_id", bad}}},
        };
        for (const auto &[op, params] : requests) {
            // The id is dumped as JSON so that a NUL or a line feed in it shows up readably in a
            // failure message.
            SCOPED_TRACE(op + " " + nlohmann::json(bad).dump());
            const nlohmann::json reply = helper.request(op, params);
            EXPECT_EQ(reply["ok"], false);
            // The exact text shows that the id got as far as the look-up and came back whole, with
            // its special characters escaped.
            EXPECT_EQ(reply.value("error", ""), refusal);
        }
    }

    EXPECT_EQ(outside(), outsideBefore);
    EXPECT_EQ(inside(), insideBefore);
    // Guards the comparisons above against being empty: if the snapshots had missed the decoys,
    // they would be equal without proving anything. A missing path makes at() throw.
    EXPECT_EQ(outsideBefore.at((folder.path() / "x").string()), "decoy");
    EXPECT_EQ(insideBefore.at((engine / "recordings" / "a" / "b").string()), "decoy");
    // The kept dictation is still kept, unedited, with its recording.
    const nlohmann::json history = helper.request("history");
    // An ASSERT, because the lines below read the first entry.
    ASSERT_EQ(history["entries"].size(), 1u) << history.dump();
    EXPECT_EQ(history["entries"][0]["id"], id);
    EXPECT_EQ(history["entries"][0]["text"], "Keep me.");
    // record_edit was sent with each hostile id, so a near match to the real one would have shown
    // up here.
    EXPECT_EQ(history["entries"][0]["edited"], false);
    EXPECT_TRUE(std::filesystem::exists(recording));
}

TEST(SocketLifeTest, ListensWithAPrivateSocketAndRemovesItOnStop)
{
    TempFolder folder;
    // The path of the socket is known before start(), which lets the test put something there
    // first.
    HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    // A stale socket file from an engine that died is replaced.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, helper.socketPath().c_str(), sizeof address.sun_path - 1);
        // bind() creates the socket file, and closing the descriptor does not remove it. What
        // stays is a file that nobody answers on, as after a crash.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    helper.start();
    struct stat info {};
    ASSERT_EQ(::stat(helper.socketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Read and write for the owner only, on the socket as on the store below; the folder adds the
    // owner's search permission, 0700.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder.path() / "data" / "engine").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder.path() / "data" / "engine" / "store.sqlite3").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second engine does not take a socket another one answers on.
    HelperProcess second(RAVLO_HELPER_EXE, folder.path() / "data");
    EXPECT_EQ(second.runToExit(), 1);
    EXPECT_NE(second.log().find("ERROR another engine already answers on"), std::string::npos) << second.log();
    // The first engine must still be reachable, so the second may not have removed or rebound the
    // socket on its way out.
    EXPECT_EQ(helper.request("status")["ok"], true);

    // An orderly stop ends with 0 and takes the socket file away, so the next start finds nothing
    // stale.
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(helper.socketPath()));
    EXPECT_NE(helper.log().find("INFO stopping"), std::string::npos);
}

TEST(SocketLifeTest, ServesTheApplicationsConnectionsFromItsHandover)
{
    TempFolder folder;
    HandoverPair handover;
    HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    // Has to be set before start(), since the engine receives its end of the handover when it is
    // launched.
    helper.setHandover(handover.engineEnd());
    helper.start();
    ::close(handover.releaseEngineEnd()); // as the supervisor does once the engine holds its copy

    const int fd = handover.connect();
    // The line feed is part of the request here, as this connection is driven by hand.
    ASSERT_TRUE(SocketClient::sendAll(fd, "{\"op\":\"status\",\"id\":\"1\",\"params\":{}}\n"));
    // Parsing without exceptions turns an empty or broken reply into a discarded value, which the
    // is_object() test below rejects before "ok" is read.
    const nlohmann::json reply = nlohmann::json::parse(SocketClient::readReply(fd, 60), nullptr, false);
    ::close(fd);
    EXPECT_TRUE(reply.is_object() && reply["ok"] == true) << reply.dump();
    // The handover does not replace the usual way in: requests through the helper are served as
    // well.
    EXPECT_EQ(helper.request("status")["ok"], true);
    EXPECT_EQ(helper.stop(), 0);
}

TEST(SocketLifeTest, RefusesAHandoverThatIsNotOne)
{
    TempFolder folder;
    int pipe[2] = {-1, -1};
    // A pipe gives a descriptor that is open and valid but is no socket at all. O_CLOEXEC keeps
    // the write end from passing to the new program across exec.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.setHandover(pipe[0]);
    EXPECT_EQ(helper.runToExit(), 1);
    // The message carries the number of the test's own descriptor, so the engine has to know it by
    // that same number.
    const std::string said =
        "ERROR the handover descriptor " + std::to_string(pipe[0]) + " is not a Unix SOCK_SEQPACKET socket";
    EXPECT_NE(helper.log().find(said), std::string::npos) << helper.log();
    // The check comes before any set-up, so a refused start leaves no engine folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / "engine"))
        << "nothing is made before the handover is checked";
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST(SocketLifeTest, NeverReplacesAFileThatIsNotASocket)
{
    TempFolder folder;
    HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    // A plain file where the socket should go. Only a stale socket may be replaced, so the engine
    // has to exit with 1 and keep its hands off.
    std::ofstream(helper.socketPath()) << "precious";
    EXPECT_EQ(helper.runToExit(), 1);
    EXPECT_NE(helper.log().find("ERROR refusing to replace"), std::string::npos) << helper.log();
    std::ifstream in(helper.socketPath());
    std::string kept;
    in >> kept;
    // Reading one word is enough, as the content has no blanks. An emptied, removed or replaced
    // file would not give it back.
    EXPECT_EQ(kept, "precious");
}

TEST(SocketLifeTest, RefusesABadCommandLineAndASocketPathTooLong)
{
    TempFolder folder;
    // The inner quotes keep a path with blanks in one piece for the shell, and the error output is
    // dropped to keep the test's own output readable.
    const std::string command = std::string("\"") + RAVLO_HELPER_EXE + "\" -m rv serve 2>/dev/null";
    // system() returns a wait status, not the exit code, so the code has to be taken out of it. A
    // bad command line has its own code, 64, apart from the 1 of a failed start.
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 64);

    // The two folder names with their separators come to 122 characters, more than the 107
    // allowed, however short the temporary folder's path is.
    const auto deep = folder.path() / std::string(60, 'd') / std::string(60, 'e');
    HelperProcess helper(RAVLO_HELPER_EXE, deep);
    // Makes sure the path really is too long; otherwise the refusal below would have another
    // cause. On Linux sun_path has 108 bytes, one of them for the terminator.
    ASSERT_GT(helper.socketPath().size(), 107u);
    EXPECT_EQ(helper.runToExit(), 1);
    EXPECT_NE(helper.log().find("ERROR the socket path is empty or longer than 107 bytes"), std::string::npos)
        << helper.log();
    EXPECT_FALSE(std::filesystem::exists(deep / "engine")) << "nothing is made before the socket path is checked";
}

} // namespace
} // namespace ravlo::helper
