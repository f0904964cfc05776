/*
 * Decodes sample JSON replies through JsonReader::decode and checks either the record that results
 * or the exact error text. Each test fills a table of DecodeCase entries for one record type and
 * hands it to runCases, which appends a newline, decodes, and branches on whether an error is
 * expected. Together the tables pin down shared decoding rules: unknown keys are ignored, null
 * counts as absent for an optional key but is an error for a required one, and an error about a
 * nested value names its full path.
 */
#include "engine/protocol/CandidatesReply.h"
#include "engine/protocol/DictionaryReply.h"
#include "engine/protocol/EngineStatus.h"
#include "engine/protocol/HistoryReply.h"
#include "engine/protocol/JsonReader.h"
#include "engine/protocol/ReplyEnvelope.h"
#include "engine/protocol/TranscriptionReply.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ravlo;

namespace {

// One reply and what its decoding must give: the error text, or a check of the record.
template <typename Record> struct DecodeCase {
    // Both pointers are borrowed, not copied, so a reply text built at run time must stay alive
    // until runCases returns.
    const char *name;
    const char *reply;
    QString error;                              // empty: the reply decodes
    std::function<void(const Record &)> expect; // may be empty
};

// The record type is named at each call because it cannot be deduced from a braced list. The
// function returns void, which GoogleTest's ASSERT macros need; a failed ASSERT in it leaves the
// function, so the remaining cases of that table do not run, while a failed EXPECT lets them go
// on.
template <typename Record> void runCases(const std::vector<DecodeCase<Record>> &cases)
{
    for (const DecodeCase<Record> &c : cases) {
        SCOPED_TRACE(c.name);
        // The table texts carry no line end, so one is added here; decoding has to accept it after
        // the closing brace.
        const Result<Record, QString> decoded = JsonReader::decode<Record>(QByteArray(c.reply) + '\n');
        if (c.error.isEmpty()) {
            ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
            if (c.expect)
                c.expect(decoded.value());
        } else {
            ASSERT_FALSE(decoded.ok());
            // The whole text must match, path and found value included, so a rewording in the
            // decoder has to be repeated in the tables.
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
}

} // namespace

// "ok" is the one required key here: missing and null give two different errors, and neither the
// string "true" nor the number 1 is converted to a Boolean. A valid JSON array is refused as a
// whole, with a message that has no key path.
TEST(ReplyRecords, ReplyEnvelope)
{
    runCases<ReplyEnvelope>({
        {"ok alone",
         R"({"ok":true})",
         {},
         [](const ReplyEnvelope &e) {
             // The extra parentheses keep the comma inside the braces from splitting the macro's
             // arguments, since the preprocessor groups by parentheses and not by braces.
             EXPECT_EQ(e, (ReplyEnvelope{true, {}}));
         }},
        {"error text and unknown members",
         R"({"ok":false,"error":"busy","text":"x"})",
         {},
         [](const ReplyEnvelope &e) {
             EXPECT_EQ(e, (ReplyEnvelope{false, QString("busy")}));
         }},
        {"error null is absent",
         R"({"ok":false,"error":null})",
         {},
         [](const ReplyEnvelope &e) { EXPECT_EQ(e.error, std::nullopt); }},
        {"ok missing", R"({"error":"x"})", R"(the required key "ok" is missing)"},
        {"ok null", R"({"ok":null})", R"(the required key "ok" is null)"},
        {"ok a string", R"({"ok":"true"})", R"(the key "ok" must be a Boolean, found a string)"},
        {"ok a number", R"({"ok":1})", R"(the key "ok" must be a Boolean, found the number 1)"},
        {"error a number", R"({"ok":false,"error":5})", R"(the key "error" must be a string, found the number 5)"},
        {"not an object", R"(["ok"])", "the reply is not a JSON object"},
    });
}

// No key is required for this record: several replies below leave out even "ok" and still decode,
// and whatever is missing keeps its default. A key that is present must still have the right kind.
TEST(ReplyRecords, EngineStatus)
{
    // An integer key goes by the number's value, not its spelling: 3.0 reads as 3, while 1.5 has a
    // fraction and 1e19 lies above 2^63 (about 9.22e18), so both are refused with the same
    // message.
    runCases<EngineStatus>({
        {"only ok: every default",
         R"({"ok":true})",
         {},
         [](const EngineStatus &s) {
             // Comparing with a default-built record alone would follow any change of a default,
             // so the literal values below fix what the defaults are.
             EXPECT_EQ(s, EngineStatus{});
             EXPECT_FALSE(s.ready);
             EXPECT_EQ(s.engine.precision, "-");
             EXPECT_EQ(s.job.state, "idle");
             EXPECT_EQ(s.job.message, "");
             EXPECT_EQ(s.corpus.utterances, 0);
             EXPECT_EQ(s.lifecycle.loads, 0);
             EXPECT_EQ(s.lifecycle.unloadsInSeconds, std::nullopt);
         }},
        {"every key",
         R"({"ok":true,"ready":true,"load_error":"disk","uptime_s":12,
            "engine":{"loaded":true,"precision":"int8","adapter":"a1","adapter_detail":"d",
                      "load_time_s":1.5,"peak_memory_gb":2.25,"active_memory_gb":1.75,"extra":[1]},
            "job":{"kind":"train","state":"running","message":"half","started":100.5},
            "corpus":{"utterances":7,"minutes":3.5,"edited":2,"labelled_pairs":4,"pending_labelling":1},
            "lifecycle":{"resident":true,"loads":3,"unloads":2,"last_load_seconds":0.5,"idle_seconds":30,
                         "unloads_in_seconds":270,"on_battery":true}})",
         {},
         [](const EngineStatus &s) {
             // The braced values are positional, in the member order of each struct: engine takes
             // peak memory (2.25) before active memory (1.75). The numbers within a part differ,
             // so two swapped ones show up as a mismatch.
             EngineStatus expected;
             expected.ready = true;
             expected.loadError = "disk";
             expected.uptimeS = 12;
             expected.engine = {true, "int8", QString("a1"), QString("d"), 1.5, 2.25, 1.75};
             expected.job = {QString("train"), "running", "half", 100.5};
             expected.corpus = {7, 3.5, 2, 4, 1};
             expected.lifecycle = {true, 3, 2, 0.5, 30, 270.0, true};
             EXPECT_EQ(s, expected);
         }},
        {"engine null is absent",
         R"({"ok":true,"engine":null})",
         {},
         [](const EngineStatus &s) { EXPECT_EQ(s.engine, EngineDetail{}); }},
        {"a part with some keys keeps the other defaults",
         R"({"job":{"message":"m","state":null}})",
         {},
         [](const EngineStatus &s) {
             // The null state falls back to "idle" while the message from the same object is kept,
             // so defaults apply key by key and not to the part as a whole.
             EXPECT_EQ(s.job, (JobStatus{std::nullopt, "idle", "m", 0}));
         }},
        {"an integer written with a fraction of zero",
         R"({"corpus":{"utterances":3.0}})",
         {},
         [](const EngineStatus &s) { EXPECT_EQ(s.corpus.utterances, 3); }},
        {"engine a string", R"({"ok":true,"engine":"loaded"})",
         R"(the key "engine" must be an object, found a string)"},
        {"ready a number", R"({"ready":1})", R"(the key "ready" must be a Boolean, found the number 1)"},
        {"nested Boolean a string", R"({"engine":{"loaded":"yes"}})",
         R"(the key "engine.loaded" must be a Boolean, found a string)"},
        {"integer with a fraction", R"({"lifecycle":{"loads":1.5}})",
         R"(the key "lifecycle.loads" must be an integer, found the number 1.5)"},
        {"integer out of range", R"({"corpus":{"edited":1e19}})",
         R"(the key "corpus.edited" must be an integer, found the number 1e+19)"},
        {"number a string", R"({"uptime_s":"12"})", R"(the key "uptime_s" must be a number, found a string)"},
        {"optional text an object", R"({"load_error":{}})",
         R"(the key "load_error" must be a string, found an object)"},
        {"optional number a Boolean", R"({"lifecycle":{"unloads_in_seconds":false}})",
         R"(the key "lifecycle.unloads_in_seconds" must be a number, found a Boolean)"},
    });
}

// Only one problem is reported per reply: {"text":null} also lacks the other required keys, yet
// the error speaks of text alone. speaker and post may be absent or null, but once given they must
// be complete; a speaker without a reason is an error and is not treated as absent.
TEST(ReplyRecords, TranscriptionReply)
{
    // The members stand without their braces so that more can be added after them.
    // delete_backwards and clear_last_insertion belong here although 0 and false look like
    // defaults: the cases that leave one out expect an error.
    const std::string required = R"("ok":true,"text":"hello","utterance_id":"u1","latency_s":0.25,"duration_s":2,)"
                                 R"("rtf":0.125,"delete_backwards":0,"clear_last_insertion":false)";
    // The added text has to begin with its own comma, because required ends without one.
    const auto reply = [&](const std::string &more) { return "{" + required + more + "}"; };
    // The strings live as long as the cases.
    const std::string minimal = reply("");
    const std::string full = reply(R"(,"adapter":"ad","rejected_reason":"quiet",
        "speaker":{"verdict":"reject","score":0.5,"threshold":0.75,"reason":"other voice"},
        "post":{"commands":[{"action":"delete","count":2,"describe":"deleted two words","phrase":"scratch that"}],
                "overflow":[{"action":"newline","count":1,"describe":"new line"}],"terms_applied":["Anna"]})");
    const std::string speakerNull = reply(R"(,"speaker":null,"post":null)");
    const std::string noOverflow = reply(R"(,"post":{"commands":[],"terms_applied":[]})");
    // The bad count sits in the first command, so the expected path is post.commands[0].count: a
    // dot enters an object, a zero-based index in brackets enters an array. A bad array item is
    // called an "element" in the message, a bad object member a "key".
    const std::string badCount = reply(R"(,"post":{"commands":[{"action":"a","count":1.5,"describe":"d"}],)"
                                       R"("overflow":[],"terms_applied":[]})");
    const std::string badTerm = reply(R"(,"post":{"commands":[],"overflow":[],"terms_applied":[1]})");
    const std::string speakerNoReason = reply(R"(,"speaker":{"verdict":"accept","score":1,"threshold":0.5})");
    const std::string commandNotObject = reply(R"(,"post":{"commands":["x"],"overflow":[],"terms_applied":[]})");
    runCases<TranscriptionReply>({
        {"required keys only",
         minimal.c_str(),
         {},
         [](const TranscriptionReply &r) {
             EXPECT_EQ(r.text, "hello");
             EXPECT_EQ(r.utteranceID, "u1");
             EXPECT_EQ(r.latencyS, 0.25);
             EXPECT_EQ(r.durationS, 2.0);
             EXPECT_EQ(r.rtf, 0.125);
             EXPECT_EQ(r.adapter, std::nullopt);
             EXPECT_EQ(r.rejectedReason, std::nullopt);
             EXPECT_EQ(r.speaker, std::nullopt);
             EXPECT_EQ(r.post, std::nullopt);
             EXPECT_EQ(r.deleteBackwards, 0);
             EXPECT_FALSE(r.clearLastInsertion);
         }},
        {"every key",
         full.c_str(),
         {},
         [](const TranscriptionReply &r) {
             EXPECT_EQ(r.adapter, "ad");
             EXPECT_EQ(r.rejectedReason, "quiet");
             EXPECT_EQ(r.speaker, (SpeakerDecision{"reject", 0.5, 0.75, "other voice"}));
             PostProcessing post;
             post.commands = {{"delete", 2, "deleted two words", QString("scratch that")}};
             post.overflow = {{"newline", 1, "new line", std::nullopt}};
             post.termsApplied = {"Anna"};
             EXPECT_EQ(r.post, post);
         }},
        {"speaker and post null",
         speakerNull.c_str(),
         {},
         [](const TranscriptionReply &r) {
             EXPECT_EQ(r.speaker, std::nullopt);
             EXPECT_EQ(r.post, std::nullopt);
         }},
        {"without delete_backwards",
         R"({"text":"t","utterance_id":"u","latency_s":1,"duration_s":1,"rtf":1,"clear_last_insertion":true})",
         R"(the required key "delete_backwards" is missing)"},
        {"without clear_last_insertion",
         R"({"text":"t","utterance_id":"u","latency_s":1,"duration_s":1,"rtf":1,"delete_backwards":2})",
         R"(the required key "clear_last_insertion" is missing)"},
        {"text null", R"({"text":null})", R"(the required key "text" is null)"},
        {"post without overflow", noOverflow.c_str(), R"(the required key "post.overflow" is missing)"},
        {"a command's count with a fraction", badCount.c_str(),
         R"(the key "post.commands[0].count" must be an integer, found the number 1.5)"},
        {"a command that is not an object", commandNotObject.c_str(),
         R"(the element "post.commands[0]" must be an object, found a string)"},
        {"a term that is not a string", badTerm.c_str(),
         R"(the element "post.terms_applied[0]" must be a string, found the number 1)"},
        {"speaker without reason", speakerNoReason.c_str(), R"(the required key "speaker.reason" is missing)"},
    });
}

// One bad row fails the whole reply rather than shortening the list, and the index in the path,
// such as entries[1].edited, tells which row it was. An empty array is a valid history, while a
// missing entries key is an error.
TEST(ReplyRecords, HistoryReply)
{
    runCases<HistoryReply>({
        {"rows in order, app name optional",
         R"({"ok":true,"entries":[
            {"id":"a","created_at":1700000000.5,"text":"one","duration_s":2,"latency_s":0.5,"app_name":"Mail","edited":true},
            {"id":"b","created_at":1700000100,"text":"two","duration_s":1,"latency_s":0.25,"app_name":null,"edited":false}]})",
         {},
         [](const HistoryReply &h) {
             const std::vector<HistoryReply::Row> expected = {
                 {"a", 1700000000.5, "one", 2, 0.5, QString("Mail"), true},
                 {"b", 1700000100, "two", 1, 0.25, std::nullopt, false},
             };
             EXPECT_EQ(h.entries, expected);
         }},
        {"no rows", R"({"entries":[]})", {}, [](const HistoryReply &h) { EXPECT_TRUE(h.entries.empty()); }},
        {"unknown keys in the reply and the rows are ignored",
         R"({"ok":true,"total":1,"entries":[{"id":"a","created_at":1,"text":"t","duration_s":1,"latency_s":1,
            "edited":false,"words":[1,2],"app":{"x":1}}]})",
         {},
         [](const HistoryReply &h) {
             // A failed ASSERT leaves only this callback, which is enough to keep entries[0] from
             // being read out of an empty vector; runCases then goes on to its next case.
             ASSERT_EQ(h.entries.size(), 1u);
             EXPECT_EQ(h.entries[0], (HistoryReply::Row{"a", 1, "t", 1, 1, std::nullopt, false}));
         }},
        {"created_at a string",
         R"({"entries":[{"id":"a","created_at":"today","text":"t","duration_s":1,"latency_s":1,"edited":true}]})",
         R"(the key "entries[0].created_at" must be a number, found a string)"},
        {"app_name a number",
         R"({"entries":[{"id":"a","created_at":1,"text":"t","duration_s":1,"latency_s":1,"app_name":3,"edited":true}]})",
         R"(the key "entries[0].app_name" must be a string, found the number 3)"},
        {"a row without edited fails the whole history",
         R"({"entries":[{"id":"a","created_at":1,"text":"t","duration_s":1,"latency_s":1,"edited":true},
                        {"id":"b","created_at":1,"text":"t","duration_s":1,"latency_s":1}]})",
         R"(the required key "entries[1].edited" is missing)"},
        {"entries missing", R"({"ok":true})", R"(the required key "entries" is missing)"},
        {"entries an object", R"({"entries":{}})", R"(the key "entries" must be an array, found an object)"},
    });
}

// live, gated, context and capitals are optional, and absent and null give the same empty
// optional. That leniency stops at array items: the null in ["a",null] is an error at index 1.
TEST(ReplyRecords, DictionaryReply)
{
    runCases<DictionaryReply>({
        {"every key",
         R"({"terms":[{"heard":"anna","meant":"Anna","count":3,"pinned":false,"enabled":true,
            "reason":"edit","live":true,"gated":true,"context":["meeting","agenda"],"capitals":false,"x":1}],"active":1})",
         {},
         [](const DictionaryReply &d) {
             ASSERT_EQ(d.terms.size(), 1u);
             const DictionaryTerm expected{
                 "anna", "Anna", 3, false, true, "edit", true, true, std::vector<QString>{"meeting", "agenda"}, false};
             EXPECT_EQ(d.terms[0], expected);
             EXPECT_EQ(d.terms[0].id(), "anna");
             EXPECT_EQ(d.active, 1);
         }},
        {"optional keys absent or null",
         R"({"terms":[{"heard":"h","meant":"m","count":1,"pinned":true,"enabled":true,"reason":"r","context":null}],"active":0})",
         {},
         [](const DictionaryReply &d) {
             ASSERT_EQ(d.terms.size(), 1u);
             // live has three states: DictionaryTerm::description() words false as a change back
             // by the user, so a missing key must stay empty and not read as false.
             EXPECT_EQ(d.terms[0].live, std::nullopt);
             EXPECT_EQ(d.terms[0].gated, std::nullopt);
             EXPECT_EQ(d.terms[0].context, std::nullopt);
             EXPECT_EQ(d.terms[0].capitals, std::nullopt);
         }},
        {"active missing", R"({"terms":[]})", R"(the required key "active" is missing)"},
        {"a context word that is not a string",
         R"({"terms":[{"heard":"h","meant":"m","count":1,"pinned":true,"enabled":true,"reason":"r","context":["a",null]}],"active":0})",
         R"(the element "terms[0].context[1]" must be a string, found null)"},
        {"live a string",
         R"({"terms":[{"heard":"h","meant":"m","count":1,"pinned":true,"enabled":true,"reason":"r","live":"no"}],"active":0})",
         R"(the key "terms[0].live" must be a Boolean, found a string)"},
    });
}

// The error cases cover each level of a path: the reply's own key, an item of the array and a key
// inside that item. A quoted "2" is not converted to a count, and a single string given as context
// is not wrapped into a list.
TEST(ReplyRecords, CandidatesReply)
{
    runCases<CandidatesReply>({
        {"with and without context",
         R"({"candidates":[{"heard":"kube","meant":"Kube","count":2,"reason":"seen","context":["cluster"]},
                           {"heard":"ok","meant":"OK","count":1,"reason":"seen"}]})",
         {},
         [](const CandidatesReply &c) {
             const std::vector<TermCandidate> expected = {
                 {"kube", "Kube", 2, "seen", std::vector<QString>{"cluster"}},
                 {"ok", "OK", 1, "seen", std::nullopt},
             };
             EXPECT_EQ(c.candidates, expected);
             // heard and meant differ only in the case of one letter here, which shows that id()
             // gives the heard form.
             EXPECT_EQ(c.candidates[0].id(), "kube");
         }},
        {"count missing", R"({"candidates":[{"heard":"h","meant":"m","reason":"r"}]})",
         R"(the required key "candidates[0].count" is missing)"},
        {"candidates missing", R"({"ok":true})", R"(the required key "candidates" is missing)"},
        {"count a string", R"({"candidates":[{"heard":"h","meant":"m","count":"2","reason":"r"}]})",
         R"(the key "candidates[0].count" must be an integer, found a string)"},
        {"context a string", R"({"candidates":[{"heard":"h","meant":"m","count":2,"reason":"r","context":"x"}]})",
         R"(the key "candidates[0].context" must be an array, found a string)"},
        {"a candidate that is not an object", R"({"candidates":[null]})",
         R"(the element "candidates[0]" must be an object, found null)"},
    });
}
