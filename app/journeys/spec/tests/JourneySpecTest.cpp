/*
 * Checks decodeSpec() and millisecondsOf() with one table each. A row of the decoding table pairs
 * the bytes of a file with either the spec they must give or the exact text of the error, and a
 * single loop runs both kinds. The JSON and the expected values are built by separate helpers,
 * file() on one side and spec() with the step builders on the other, so a change to one side needs
 * the same change on the other.
 */
#include "journeys/spec/JourneySpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace ravlo::journeys {
namespace {

using namespace std::chrono_literals;

// A file with the four paths, `steps` as the steps' JSON text and `more` as further top-level
// members (with their leading comma).
QByteArray file(const char *steps, const char *more = "")
{
    // The closing brace comes last, which is why `more` brings its own leading comma. The text
    // before the steps is 116 bytes long and the offsets expected in the table count on it:
    // file("[]") without its brace is 118 bytes and ends at offset 118, and in a step that starts
    // with a wait of 1e400 the number ends at 116 + 9 + 5 = 130. Another path here shifts them
    // all.
    return QByteArray(R"({"target":"/apps/Pad","padLog":"/tmp/pad.log","padCommands":"/tmp/pad.commands",)"
                      R"("report":"/tmp/report.json","steps":)") +
           steps + more + '}';
}

// The expected counterpart of file(). The four paths must equal those in its JSON, because whole
// specs are compared.
Spec spec(std::vector<Step> steps = {})
{
    Spec spec;
    spec.target = QStringLiteral("/apps/Pad");
    spec.padLog = QStringLiteral("/tmp/pad.log");
    spec.padCommands = QStringLiteral("/tmp/pad.commands");
    spec.report = QStringLiteral("/tmp/report.json");
    spec.steps = std::move(steps);
    return spec;
}

// Left out, `mods` and `after` are none, which is what an event without these keys must decode to;
// an empty list or 0.0 would not compare equal.
KeyEvent keyEvent(const char *key, bool down, std::optional<QStringList> mods = {}, std::optional<double> after = {})
{
    return KeyEvent{QString::fromLatin1(key), down, std::move(mods), after};
}

// A short form of a spec for failure messages. It gives only the number of steps and not their
// content, so equal texts do not mean equal specs.
std::string text(const Spec &spec)
{
    std::string out = spec.target.toStdString() + " steps=" + std::to_string(spec.steps.size());
    // An absent webTitle prints nothing, which keeps none apart from false in the message.
    if (spec.webTitle)
        out += *spec.webTitle ? " webTitle=true" : " webTitle=false";
    if (spec.targetArgs)
        out += " targetArgs=" + spec.targetArgs->join(u',').toStdString();
    return out;
}

struct Case {
    const char *name;
    QByteArray json;
    std::variant<Spec, std::string> expected; // the decoded spec, or the error's text
};

Spec withWebTitle(std::optional<bool> webTitle, std::optional<QStringList> targetArgs = {})
{
    // Named `s` because a local called `spec` would hide the function that initialises it.
    Spec s = spec();
    s.webTitle = webTitle;
    s.targetArgs = std::move(targetArgs);
    return s;
}

// The fields it leaves alone stay none, so the comparison also fails when the decoder fills a
// field whose key the file does not have.
Step dictation()
{
    Step step;
    step.dictate = QStringLiteral("/audio/one.wav");
    step.tail = 0.5;
    step.via = QStringLiteral("key");
    return step;
}

// Sets all sixteen fields. The JSON of its row lists the keys in the reverse order, and "to"
// before "from" in the correction, which shows that keys are found by name and not by position. A
// new field of Step belongs both here and in that row.
Step everyField()
{
    Step step;
    step.note = QStringLiteral("all of them");
    step.dictate = QStringLiteral("/audio/one.wav");
    step.tail = 1.25;
    // Less than a millisecond: the decoder must keep the seconds as the file gives them, though
    // they convert to 0 ms.
    step.wait = 0.0004;
    step.correct = Correction{QStringLiteral("there"), QStringLiteral("their")};
    step.press = QStringLiteral("return");
    step.snapshot = QStringLiteral("after");
    step.trigger = QStringLiteral("ctrl_opt_d");
    step.via = QStringLiteral("key");
    // The first event has neither mods nor after and the second has both, so one list covers both
    // forms.
    step.keys = std::vector{keyEvent("lcmd", true), keyEvent("d", true, QStringList{"ctrl", "opt"}, 0.25)};
    step.probe = QStringLiteral("field");
    // A false that is present must not turn into none; the idle of 0.0 below checks the same for a
    // number.
    step.free = false;
    step.freeDuring = 1.5;
    step.idle = 0.0;
    step.memory = QStringLiteral("end");
    step.panes = QStringList{QStringLiteral("General"), QStringLiteral("History")};
    return step;
}

// Callers put the value in braces, as in {1.0}. A braced list takes no part in deduction, so Field
// comes from the member pointer alone, here std::optional<double>, and the braces then build it. A
// bare 1.0 would be deduced as double and conflict with the member's type.
template <typename Field> Step stepWith(Field Step::*field, Field value)
{
    Step step;
    step.*field = std::move(value);
    return step;
}

// The table is built on the first call and kept, so the reference stays valid for the loop that
// walks it. Rows whose step has several fields build it in a lambda called on the spot, since
// stepWith() sets just one.
const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        // Complete files.
        {"the four paths and no steps", file("[]"), spec()},
        {"an empty step does nothing", file("[{}]"), spec({Step{}})},
        {"webTitle null is webTitle absent", file("[]", R"(,"webTitle":null,"targetArgs":null)"), spec()},
        {"webTitle and the target's arguments", file("[]", R"(,"webTitle":true,"targetArgs":["-a","two words"])"),
         withWebTitle(true, QStringList{"-a", "two words"})},
        {"an integer tail reads as seconds", file(R"([{"tail":1}])"), spec({stepWith(&Step::tail, {1.0})})},
        {"dictate, tail and via together", file(R"([{"dictate":"/audio/one.wav","tail":0.5,"via":"key"}])"),
         spec({dictation()})},
        {"via alone", file(R"([{"via":"key"}])"), spec({stepWith(&Step::via, {QStringLiteral("key")})})},
        {"every step key, in any order",
         file(R"([{"panes":["General","History"],"memory":"end","idle":0,"freeDuring":1.5,"free":false,)"
              R"("probe":"field","keys":[{"key":"lcmd","down":true},)"
              R"({"after":0.25,"mods":["ctrl","opt"],"down":true,"key":"d"}],"via":"key","trigger":"ctrl_opt_d",)"
              R"("snapshot":"after","press":"return","correct":{"to":"their","from":"there"},"wait":0.0004,)"
              R"("tail":1.25,"dictate":"/audio/one.wav","note":"all of them"}])"),
         spec({everyField()})},
        {"a key event's after of zero or below posts without waiting",
         file(R"([{"keys":[{"key":"a","down":true,"after":0},{"key":"a","down":false,"after":-2}]}])"),
         spec({stepWith(&Step::keys, {std::vector{keyEvent("a", true, {}, 0.0), keyEvent("a", false, {}, -2.0)}})})},
        {"an empty keys array", file(R"([{"keys":[]}])"), spec({stepWith(&Step::keys, {std::vector<KeyEvent>{}})})},
        {"keys the format does not name are ignored, at every level",
         file(
             R"([{"colour":"red","keys":[{"key":"x","down":false,"extra":[1]}],"correct":{"from":"a","to":"b","why":0}}])",
             R"(,"version":3,"Target":5)"),
         spec({[] {
             // None of the extra keys may leave a trace in this step. The row also has a top-level
             // "Target" with a number: were names matched without regard to case, it would clash
             // with the required string "target".
             Step step;
             step.keys = std::vector{keyEvent("x", false)};
             step.correct = Correction{QStringLiteral("a"), QStringLiteral("b")};
             return step;
         }()})},
        {"an integer beyond 2^53 reads as the nearest double", file(R"([{"wait":9007199254740993}])"),
         spec({stepWith(&Step::wait, {9007199254740992.0})})},
        {"the largest durations whose milliseconds fit 64 bits", file(R"([{"idle":9.2e15,"wait":-9.2e15}])"), spec({[] {
             // 9.2e15 s is 9.2e18 ms, just inside the limit of about 9.22e18, and the row tries it
             // with both signs. The row with 9.3e15 further down lies just outside.
             Step step;
             step.wait = -9.2e15;
             step.idle = 9.2e15;
             return step;
         }()})},

        // Not one JSON object.
        {"no bytes", "", std::string("the journey file is not valid JSON (illegal value at offset 0)")},
        {"an array", "[]", std::string("the journey file is not a JSON object")},
        {"a cut object", file("[]").chopped(1),
         std::string("the journey file is not valid JSON (unterminated object at offset 118)")},
        {"a number beyond the doubles", file(R"([{"wait":1e400}])"),
         std::string("the journey file is not valid JSON (illegal number at offset 130)")},
        {"a negative number beyond the doubles", file(R"([{"tail":-1e400}])"),
         std::string("the journey file is not valid JSON (illegal number at offset 131)")},

        // Required keys.
        {"a required key missing", R"({"target":"/apps/Pad","padLog":"/l","padCommands":"/c","steps":[]})",
         std::string(R"(the required key "report" is missing)")},
        {"a required key null", file("[]", R"(,"target":null)"), std::string(R"(the required key "target" is null)")},
        {"steps missing", R"({"target":"/apps/Pad","padLog":"/l","padCommands":"/c","report":"/r"})",
         std::string(R"(the required key "steps" is missing)")},
        {"the first problem in the order of the keys", R"({"report":1,"target":2})",
         std::string(R"(the key "target" must be a string, found the number 2)")},
        {"a key event without down", file(R"([{},{"keys":[{"key":"a","down":true},{"key":"a"}]}])"),
         std::string(R"(the required key "steps[1].keys[1].down" is missing)")},
        {"a key event without key", file(R"([{"keys":[{"down":true}]}])"),
         std::string(R"(the required key "steps[0].keys[0].key" is missing)")},
        {"a correction with only from", file(R"([{"correct":{"from":"there"}}])"),
         std::string(R"(the required key "steps[0].correct.to" is missing)")},

        // Wrong types, optional keys included.
        {"webTitle as a number", file("[]", R"(,"webTitle":1)"),
         std::string(R"(the key "webTitle" must be a Boolean, found the number 1)")},
        {"steps as an object", file("{}"), std::string(R"(the key "steps" must be an array, found an object)")},
        {"tail as a string", file(R"([{"tail":"2"}])"),
         std::string(R"(the key "steps[0].tail" must be a number, found a string)")},
        {"free as a number", file(R"([{"free":1}])"),
         std::string(R"(the key "steps[0].free" must be a Boolean, found the number 1)")},
        {"keys as an object", file(R"([{"keys":{}}])"),
         std::string(R"(the key "steps[0].keys" must be an array, found an object)")},
        {"correct as a string", file(R"([{"correct":"their"}])"),
         std::string(R"(the key "steps[0].correct" must be an object, found a string)")},
        {"down as a string", file(R"([{"keys":[{"key":"a","down":"true"}]}])"),
         std::string(R"(the key "steps[0].keys[0].down" must be a Boolean, found a string)")},
        {"after as a Boolean", file(R"([{"keys":[{"key":"a","down":true,"after":true}]}])"),
         std::string(R"(the key "steps[0].keys[0].after" must be a number, found a Boolean)")},

        // Wrong element types.
        {"a step that is not an object", file(R"([{},1])"),
         std::string(R"(the element "steps[1]" must be an object, found the number 1)")},
        {"a key event that is not an object", file(R"([{"keys":["a"]}])"),
         std::string(R"(the element "steps[0].keys[0]" must be an object, found a string)")},
        {"a pane that is not a string", file(R"([{"panes":["General",2]}])"),
         std::string(R"(the element "steps[0].panes[1]" must be a string, found the number 2)")},
        {"a target argument that is not a string", file("[]", R"(,"targetArgs":[true])"),
         std::string(R"(the element "targetArgs[0]" must be a string, found a Boolean)")},
        {"a modifier word that is null", file(R"([{"keys":[{"key":"a","down":true,"mods":["ctrl",null]}]}])"),
         std::string(R"(the element "steps[0].keys[0].mods[1]" must be a string, found null)")},

        // Durations whose milliseconds do not fit a signed 64-bit count.
        {"a huge wait", file(R"([{"wait":1e300}])"),
         std::string(
             R"(the key "steps[0].wait" must be a duration whose milliseconds fit 64 bits, found the number 1e+300)")},
        {"a tail just too long", file(R"([{},{"tail":9.3e15}])"),
         std::string(
             R"(the key "steps[1].tail" must be a duration whose milliseconds fit 64 bits, found the number 9.3e+15)")},
        {"an idle of 2^64 seconds written as an integer", file(R"([{"idle":18446744073709551616}])"),
         std::string(
             R"(the key "steps[0].idle" must be a duration whose milliseconds fit 64 bits, found the number 18446744073709552000)")},
        {"a huge negative freeDuring", file(R"([{"freeDuring":-1e16}])"),
         std::string(
             R"(the key "steps[0].freeDuring" must be a duration whose milliseconds fit 64 bits, found the number -1e+16)")},
        {"a key event's huge after",
         file(R"([{"keys":[{"key":"a","down":true},{"key":"a","down":false,"after":1e19}]}])"),
         std::string(
             R"(the key "steps[0].keys[1].after" must be a duration whose milliseconds fit 64 bits, found the number 1e+19)")},
        {"the first bad duration in the order of the keys", file(R"([{"idle":1e300,"wait":2e300,"tail":1}])"),
         std::string(
             R"(the key "steps[0].wait" must be a duration whose milliseconds fit 64 bits, found the number 2e+300)")},
    };
    return all;
}

// The assertions that check ok() end the whole test when they fail, so later rows do not run then.
// They have to, because the lines after them read the value or the error, and only one of the two
// is there.
TEST(JourneySpecTest, DecodesStrictly)
{
    for (const Case &c : cases()) {
        // Adds the row's name to every failure reported inside the loop body; without it all rows
        // would fail at the same few lines.
        SCOPED_TRACE(c.name);
        const Result<Spec, QString> decoded = decodeSpec(c.json);
        if (const auto *expected = std::get_if<Spec>(&c.expected)) {
            // The streamed error is evaluated only when the assertion fails, that is, when there
            // is an error to read.
            ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
            // Compared ahead of the full check because it prints readable text. The == that
            // follows covers every field but can only say that it was false.
            EXPECT_EQ(text(decoded.value()), text(*expected));
            EXPECT_TRUE(decoded.value() == *expected);
        } else {
            ASSERT_FALSE(decoded.ok()) << text(decoded.value());
            // The text is compared whole, so the wording, the path of the key and the way the
            // number is printed are all part of what is tested.
            EXPECT_EQ(decoded.error().toStdString(), std::get<std::string>(c.expected));
        }
    }
}

// The rows tell truncation from rounding: 0.0019 s is 1.9 ms and must give 1, and -0.0015 s is
// -1.5 ms and must give -1, where rounding down would give -2. The largest double is finite
// itself, but its product with 1000 is not, which is another way to none than that of the
// infinities and the NaN.
TEST(JourneySpecTest, MillisecondsAreTruncatedTowardZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::optional<std::chrono::milliseconds>>> table = {
        {0.0, 0ms},
        {1.0, 1000ms},
        {2.0, 2000ms},
        {0.5, 500ms},
        {0.0004, 0ms},
        {-0.0004, 0ms},
        {0.0019, 1ms},
        {-0.0015, -1ms},
        {-3.0, -3000ms},
        {9.2e15, std::chrono::milliseconds(9'200'000'000'000'000'000)},
        {-9.2e15, std::chrono::milliseconds(-9'200'000'000'000'000'000)},
        {9.3e15, std::nullopt},
        {-9.3e15, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::max(), std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto &[seconds, expected] : table) {
        SCOPED_TRACE(seconds);
        const auto milliseconds = millisecondsOf(seconds);
        // Stops here on a mismatch, so that the dereference below happens only when both sides
        // hold a value.
        ASSERT_EQ(milliseconds.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(milliseconds->count(), expected->count());
        }
    }
}

} // namespace
} // namespace ravlo::journeys
