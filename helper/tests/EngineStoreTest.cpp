// The engine in process, with a scripted recogniser and the manual clock: what is kept, what
// is learned and applied, and what survives a restart.

#include "AudioDecoder.h"
#include "Engine.h"
#include "ManualClock.h"
#include "ReportTable.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace ravlo::helper {
namespace {

using testing::ManualClock;
using testing::TempFolder;

// Answers the words it was given for the next decode.
class ScriptedDecoder : public SpeechDecoder {
public:
    // The string is shared with the fixture, so the words can change after the engine has loaded
    // the decoder and the next decode sees them without a reload.
    explicit ScriptedDecoder(std::shared_ptr<std::string> words) : words_(std::move(words)) {}
    // More than 8000 samples are needed before the script answers. The 16000 that the fixture's
    // transcribe sends pass; a clip of 8000 or fewer is heard as silence.
    std::string decode(const std::vector<float> &samples) override { return samples.size() > 8000 ? *words_ : ""; }

private:
    std::shared_ptr<std::string> words_;
};

// A fresh data folder, clock and engine for each test. The folder, the clock, the words and the
// failure flag outlive the engine, which is what lets start() stand in for a restart.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() { start(); }

    // Ends the running engine and opens another on the same folder and clock, so whatever the new
    // one knows it has read back from disk. Constructor and restart tests share it.
    void start()
    {
        // The old engine must be gone before the new one opens the folder. The assignment below
        // would otherwise build the second engine first and destroy the first one afterwards, with
        // both on the same files for a while.
        engine_.reset();
        Engine::Options options;
        options.dataFolder = folder_.path();
        options.clock = &clock_;
        options.restCheckSeconds = 3600;
        // Runs at each load of the model, not once per engine, and reads failLoad_ at that moment.
        // A test can therefore make a load fail and let a later one succeed on the same engine.
        // The text thrown here is what the replies are expected to carry.
        options.decoderFactory = [this]() -> std::unique_ptr<SpeechDecoder> {
            if (failLoad_)
                throw std::runtime_error("the speech model is missing /nowhere/en-us/mdef");
            return std::make_unique<ScriptedDecoder>(words_);
        };
        engine_ = std::make_unique<Engine>(options);
    }

    // Sends one operation through respond() as JSON text and parses the text that comes back, so
    // the tests cover the envelope and the serialising as well as the operation. A reply that is
    // not valid JSON throws and fails the test.
    nlohmann::json call(const std::string &op, const nlohmann::json &params = nlohmann::json::object())
    {
        const nlohmann::json envelope{{"op", op}, {"id", "12345678"}, {"params", params}};
        return nlohmann::json::parse(engine_->respond(envelope.dump()));
    }

    // Scripts the words, then sends one second of audio (16000 samples at 16000 Hz), long enough
    // for ScriptedDecoder to answer. The words must be set before the call, because the decoder
    // reads them while it runs.
    nlohmann::json transcribe(const std::string &words, bool retain, nlohmann::json extra = nlohmann::json::object())
    {
        *words_ = words;
        nlohmann::json params{{"audio", AudioDecoder::encode(std::vector<float>(16000, 0.01F))},
                              {"sample_rate", 16000},
                              {"retain", retain},
                              {"speech_seconds", 0.8}};
        // Keys in extra replace the defaults above as well as add to them.
        params.update(extra);
        return call("transcribe", params);
    }

    // The engine keeps its files in this subfolder of the data folder, not directly in it.
    std::filesystem::path engineFolder() const { return folder_.path() / "engine"; }

    // Declared before the engine, so destroyed after it: members go in reverse order, and the
    // engine holds the clock's address and a factory that uses this fixture.
    TempFolder folder_;
    ManualClock clock_;
    std::shared_ptr<std::string> words_ = std::make_shared<std::string>();
    std::atomic<bool> failLoad_{false}; // read by the engine's loading thread
    // Must stay the last member, so that the engine is destroyed while the folder, clock, words
    // and flag are still there.
    std::unique_ptr<Engine> engine_;
};

TEST_F(EngineTest, ServesEveryOperationOfTheCatalogue)
{
    // Compared element by element, so order counts: a new operation goes in at its alphabetical
    // place, and one that is added or dropped without changing this list fails the test.
    const std::vector<std::string> catalogue = {"accuracy",
                                                "add_term",
                                                "aes_status",
                                                "config_set",
                                                "dictionary",
                                                "history",
                                                "live",
                                                "precision",
                                                "preview",
                                                "prune_audio",
                                                "prune_models",
                                                "record_discard",
                                                "record_edit",
                                                "record_utterance",
                                                "release_model",
                                                "remove_term",
                                                "report_capture",
                                                "report_client_state",
                                                "report_insertion",
                                                "set_term_enabled",
                                                "speaker_reset",
                                                "speaker_status",
                                                "status",
                                                "storage",
                                                "term_candidates",
                                                "transcribe",
                                                "voice_prepare",
                                                "warm_up"};
    EXPECT_EQ(engine_->dispatcher().operations(), catalogue);
}

TEST_F(EngineTest, StoresTheApplicationsReports)
{
    const nlohmann::json capture{
        {"outcome", "discarded"}, {"samples", 800}, {"seconds", 0.05},          {"peak_db", -60.0},
        {"speech_seconds", 0.0},  {"frames", 5},    {"detected_speech", false}, {"reason", "released too quickly"}};
    EXPECT_EQ(call("report_capture", capture)["ok"], true);
    // The same report a second time. Identical reports are counted separately, hence the 2 below.
    EXPECT_EQ(call("report_capture", capture)["ok"], true);
    EXPECT_EQ(call("report_insertion",
                   {{"inserted", false}, {"characters", 3}, {"app", "unknown"}, {"strategy", "automatic"}})["ok"],
              true);
    EXPECT_EQ(engine_->services().reports.captureCount(), 2);
    EXPECT_EQ(engine_->services().reports.insertionCount(), 1);
}

TEST_F(EngineTest, KeepsADictationAndItsRecordingOnlyWhenAskedTo)
{
    const nlohmann::json unkept = transcribe("hello world", false, {{"app_name", "Editor"}});
    EXPECT_EQ(unkept["ok"], true);
    // The script has neither capital nor full stop; the engine's own formatting adds both.
    EXPECT_EQ(unkept["text"], "Hello world.");
    // An empty id is how a reply says that nothing was kept.
    EXPECT_EQ(unkept["utterance_id"], "");
    EXPECT_TRUE(call("history")["entries"].empty());

    const nlohmann::json kept = transcribe("hello world", true, {{"app_name", "Editor"}});
    const std::string id = kept["utterance_id"];
    // Stops the test here if the id is malformed, since the file name below is built from it.
    ASSERT_EQ(id.size(), 16u);
    // The length of the audio, 16000 / 16000, and not the 0.8 seconds of speech sent along with
    // it.
    EXPECT_EQ(kept["duration_s"], 1.0);
    const nlohmann::json history = call("history");
    ASSERT_EQ(history["entries"].size(), 1u);
    EXPECT_EQ(history["entries"][0]["id"], id);
    EXPECT_EQ(history["entries"][0]["text"], "Hello world.");
    EXPECT_EQ(history["entries"][0]["app_name"], "Editor");
    EXPECT_EQ(history["entries"][0]["edited"], false);
    // Exact equality works because the manual clock has not been advanced.
    EXPECT_EQ(history["entries"][0]["created_at"], ManualClock::kWallStart);

    const auto recording = engineFolder() / "recordings" / (id + ".f32");
    ASSERT_TRUE(std::filesystem::exists(recording));
    // The file holds the bare samples with no header: 16000 floats of 4 bytes each.
    EXPECT_EQ(std::filesystem::file_size(recording), 64000u);
    struct stat info {};
    ::stat(recording.c_str(), &info);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // nobody else may do anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(call("record_utterance", {{"utterance_id", id}})["ok"], true);
    // Well formed, 16 characters long, but never handed out, so this is the answer for an unknown
    // id and not for a badly written one.
    EXPECT_EQ(call("record_utterance", {{"utterance_id", "ffffffffffffffff"}})["error"],
              "no kept dictation has the id \"ffffffffffffffff\"");
}

TEST_F(EngineTest, TakesBackFieldLinesThroughTheDeleteCount)
{
    // The spoken command asks for one line back, and the text before the cursor ends in a line
    // that this engine did not write. The engine cannot remove it itself, so it tells the
    // application how much to delete.
    const nlohmann::json reply =
        transcribe("rv minus one", true, {{"context_before", "Dear Sam,\nThanks for the files."}});
    EXPECT_EQ(reply["text"], "");
    // A command on its own leaves no dictation behind, even though retain is true.
    EXPECT_EQ(reply["utterance_id"], "");
    // "Thanks for the files." is 21 characters, and the line break before it makes 22, so the
    // cursor ends up right after "Dear Sam,".
    EXPECT_EQ(reply["delete_backwards"], 22);
    EXPECT_EQ(reply["clear_last_insertion"], false);
    ASSERT_EQ(reply["post"]["overflow"].size(), 1u);
    EXPECT_EQ(reply["post"]["overflow"][0]["action"], "remove_lines");
    EXPECT_EQ(reply["post"]["commands"][0]["describe"], "took back the last line");

    // No context is sent this time, so there is nothing to count; the reply sets a flag instead of
    // relying on a number of characters.
    const nlohmann::json clear = transcribe("rv clear", true);
    EXPECT_EQ(clear["clear_last_insertion"], true);
    EXPECT_EQ(clear["post"]["overflow"][0]["action"], "remove_all");
    // A command that was carried out is not a rejected recording, so no reason may appear.
    EXPECT_FALSE(clear.contains("rejected_reason"));
}

TEST_F(EngineTest, UsesTheApplicationsTranscriptWhenItSendsOne)
{
    *words_ = "never used";
    // Were the recogniser asked, the reply would hold the scripted words. The text sent is still
    // formatted like a recognised one: it gains its capital and full stop.
    const nlohmann::json reply = call("transcribe", {{"audio", AudioDecoder::encode(std::vector<float>(16000, 0.0F))},
                                                     {"sample_rate", 16000},
                                                     {"retain", true},
                                                     {"speech_seconds", 1.0},
                                                     {"text", "from the app"},
                                                     {"asr_latency_s", 0.5}});
    EXPECT_EQ(reply["text"], "From the app.");
    // The application's own recognition time is part of the latency (the engine adds its time to it).
    EXPECT_GE(reply["latency_s"].get<double>(), 0.5);
    // With no samples and no text the reply has empty text and a reason, which tells this case
    // apart from a command that yields no text.
    const nlohmann::json empty =
        call("transcribe", {{"audio", ""}, {"sample_rate", 16000}, {"retain", true}, {"speech_seconds", 0}});
    EXPECT_EQ(empty["text"], "");
    EXPECT_EQ(empty["rejected_reason"], "the recording is empty");
}

TEST_F(EngineTest, AnEditThatIsLearnedChangesTheNextTranscription)
{
    const std::string id = transcribe("i met jon today", true)["utterance_id"];
    // The two texts differ in one word, which gives the pair jon and John. Here the english map
    // marks jon false and john true, and the pair is learned at once; the restart test sends an
    // empty map and its pair ends up as a candidate instead.
    const nlohmann::json edit = call("record_edit", {{"utterance_id", id},
                                                     {"before", "I met jon today."},
                                                     {"after", "I met John today."},
                                                     {"source", "in_place"},
                                                     {"english", {{"jon", false}, {"john", true}}}});
    EXPECT_EQ(edit["learned"], nlohmann::json::parse(R"([{"heard":"jon","meant":"John"}])"));
    EXPECT_EQ(edit["noted"], nlohmann::json::array());
    // The history shows the corrected text from now on, not the one first returned.
    EXPECT_EQ(call("history")["entries"][0]["text"], "I met John today.");
    EXPECT_EQ(call("history")["entries"][0]["edited"], true);

    // The same scripted words as before, so the different result comes from the learned term
    // alone.
    const nlohmann::json next = transcribe("i met jon today", true);
    EXPECT_EQ(next["text"], "I met John today.");
    // Terms are reported by what was heard, not by what replaced it.
    EXPECT_EQ(next["post"]["terms_applied"], nlohmann::json::array({"jon"}));

    // Switching a term off keeps it in the dictionary: it no longer counts as active or changes
    // text, and switching it on again needs no new correction.
    EXPECT_EQ(call("set_term_enabled", {{"heard", "jon"}, {"enabled", false}})["ok"], true);
    EXPECT_EQ(call("dictionary")["active"], 0);
    EXPECT_EQ(transcribe("i met jon today", false)["text"], "I met Jon today.");
    EXPECT_EQ(call("set_term_enabled", {{"heard", "jon"}, {"enabled", true}})["ok"], true);
    EXPECT_EQ(transcribe("i met jon today", false)["text"], "I met John today.");

    // Unlike switching off, removal deletes the entry, so removing it a second time is an error.
    EXPECT_EQ(call("remove_term", {{"heard", "jon"}})["ok"], true);
    EXPECT_TRUE(call("dictionary")["terms"].empty());
    EXPECT_EQ(transcribe("i met jon today", false)["text"], "I met Jon today.");
    EXPECT_EQ(call("remove_term", {{"heard", "jon"}})["error"], "no learned word is written \"jon\"");
}

TEST_F(EngineTest, KeepsDictationsTermsAndSettingsAcrossARestart)
{
    // One change of each kind before the restart: a dictation with its edit, an added term, a
    // setting and the chosen precision.
    const std::string id = transcribe("we meet their", true)["utterance_id"];
    call("record_edit", {{"utterance_id", id},
                         {"before", "We meet their."},
                         {"after", "We meet there."},
                         {"source", "history"},
                         {"english", nlohmann::json::object()}});
    call("add_term", {{"heard", "ravo"}, {"meant", "Ravlo"}});
    call("config_set",
         {{"config", {{"lifecycle", {{"idle_seconds_plugged_in", 60}, {"idle_seconds_on_battery", 30}}}}}});
    call("precision", {{"selection", "en-us"}});

    // From here on a different engine answers, with nothing but the folder to go by.
    start();
    const nlohmann::json history = call("history");
    ASSERT_EQ(history["entries"].size(), 1u);
    EXPECT_EQ(history["entries"][0]["text"], "We meet there.");
    const nlohmann::json dictionary = call("dictionary");
    // One term, not two: the correction of "their" to "there" was noted as a candidate and did not
    // enter the dictionary. The term added by hand is pinned.
    ASSERT_EQ(dictionary["terms"].size(), 1u);
    EXPECT_EQ(dictionary["terms"][0]["meant"], "Ravlo");
    EXPECT_EQ(dictionary["terms"][0]["pinned"], true);
    // The pair has been seen once, so the minimum is lowered to 1 to list it.
    const nlohmann::json candidates = call("term_candidates", {{"minimum", 1}});
    ASSERT_EQ(candidates["candidates"].size(), 1u);
    EXPECT_EQ(candidates["candidates"][0]["heard"], "their");
    EXPECT_EQ(candidates["candidates"][0]["context"], nlohmann::json::array({"meet"}));
    EXPECT_EQ(call("precision")["selection"], "en-us");

    // The countdown to unloading needs a loaded model, so the model is loaded first.
    call("warm_up");
    const nlohmann::json status = call("status");
    EXPECT_EQ(status["ready"], true);
    // The two idle times differ so that the figure shows which one applies: 60 is the plugged-in
    // value, 30 the battery one. The clock stands still, so the full time is left.
    EXPECT_EQ(status["lifecycle"]["unloads_in_seconds"], 60.0);
    EXPECT_EQ(status["corpus"]["utterances"], 1);
    EXPECT_EQ(status["corpus"]["edited"], 1);
    EXPECT_EQ(status["corpus"]["pending_labelling"], 1);
    EXPECT_EQ(transcribe("ask ravo", false)["text"], "Ask Ravlo.");
}

TEST_F(EngineTest, ForgetsADictationItsRecordingAndWhatItNoted)
{
    const std::string id = transcribe("we meet their", true)["utterance_id"];
    call("record_edit", {{"utterance_id", id},
                         {"before", "We meet their."},
                         {"after", "We meet there."},
                         {"source", "in_place"},
                         {"english", nlohmann::json::object()}});
    // Proves that the candidate was there, or the empty list after the discard would show nothing.
    EXPECT_EQ(call("term_candidates", {{"minimum", 1}})["candidates"].size(), 1u);
    EXPECT_EQ(call("record_discard", {{"utterance_id", id}})["ok"], true);
    EXPECT_TRUE(call("history")["entries"].empty());
    // What the discarded dictation noted goes with it, so its words do not live on as a candidate.
    EXPECT_TRUE(call("term_candidates", {{"minimum", 1}})["candidates"].empty());
    EXPECT_FALSE(std::filesystem::exists(engineFolder() / "recordings" / (id + ".f32")));
    EXPECT_EQ(call("record_discard", {{"utterance_id", id}})["ok"], false);
    // The id is unknown again after the discard, so a late edit is refused and cannot bring the
    // dictation back.
    EXPECT_EQ(call("record_edit", {{"utterance_id", id},
                                   {"before", "a"},
                                   {"after", "b"},
                                   {"source", "history"},
                                   {"english", nlohmann::json::object()}})["error"],
              "no kept dictation has the id \"" + id + "\"");
}

TEST_F(EngineTest, RemovesRecordingsAndUnusedModels)
{
    transcribe("one", true);
    transcribe("two", true);
    EXPECT_EQ(call("prune_audio")["removed"], 2);
    EXPECT_EQ(call("history")["entries"].size(), 2u) << "the dictations stay";
    // A second run finds nothing left and succeeds with 0; it is not an error.
    EXPECT_EQ(call("prune_audio")["removed"], 0);

    const auto models = engineFolder() / "models";
    std::filesystem::create_directories(models / "old");
    // Each unnamed stream closes at the end of its statement, so the bytes are on disk before the
    // engine measures the folder.
    std::ofstream(models / "old" / "weights.bin") << std::string(1500, 'w');
    std::ofstream(models / "notes.txt") << std::string(500, 'n');
    const auto outside = folder_.path() / "precious.bin";
    std::ofstream(outside) << std::string(4000, 'p');
    // A link out of the folder to a file of 4000 bytes. Following it would show up both in the
    // sizes and in the loss of the file.
    std::filesystem::create_symlink(outside, models / "link");
    // 1500 in the subfolder and 500 beside it make 2000 bytes; the target of the link is not
    // counted. A gigabyte is 1e9 bytes here.
    EXPECT_DOUBLE_EQ(call("storage")["reclaimable_gb"].get<double>(), 2000 / 1e9);

    // The refusal must remove nothing; the full 2000 bytes freed by the confirmed call show that
    // it did not.
    EXPECT_EQ(call("prune_models", {{"confirm", false}})["error"], "\"params.confirm\" must be true to remove models");
    EXPECT_DOUBLE_EQ(call("prune_models", {{"confirm", true}})["freed_gb"].get<double>(), 2000 / 1e9);
    EXPECT_TRUE(std::filesystem::is_empty(models));
    EXPECT_EQ(std::filesystem::file_size(outside), 4000u) << "a link is removed, never followed";
    EXPECT_DOUBLE_EQ(call("storage")["reclaimable_gb"].get<double>(), 0.0);
}

// The retention period: recordings of dictations older than it go when it is set, on the
// hourly sweep and at the next start; the dictations stay. 3650 days keeps every recording.
TEST_F(EngineTest, RemovesRecordingsOlderThanTheRetentionPeriod)
{
    constexpr double day = 86400;
    // The ages that follow when the period is set: the oldest 25 days, the middle one 5, the
    // newest 0.
    const std::string oldest = transcribe("one", true)["utterance_id"];
    clock_.advance(20 * day);
    const std::string middle = transcribe("two", true)["utterance_id"];
    clock_.advance(5 * day);
    const std::string newest = transcribe("three", true)["utterance_id"];
    // Goes through engine_ at each call, so it reads the new engine after start(). Both sides of
    // the comparisons are sorted, because the order of the names carries no meaning.
    const auto recordings = [this] {
        std::vector<std::string> names = engine_->services().recordings.recordingNames();
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto named = [](std::vector<std::string> ids) {
        for (std::string &id : ids)
            id += ".f32";
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto dictations = [this] {
        std::vector<std::string> ids;
        // Kept in a variable for the loop: iterating over an element of the temporary reply would
        // leave the loop with a reference into a destroyed object.
        const nlohmann::json history = call("history");
        for (const nlohmann::json &entry : history["entries"])
            ids.push_back(entry["id"]);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    std::vector<std::string> all{oldest, middle, newest};
    std::sort(all.begin(), all.end());
    // All three recordings must exist first, or their later absence would prove nothing.
    ASSERT_EQ(recordings(), named({oldest, middle, newest}));

    // A period of 7 days takes the recording of 25 days and leaves the one of 5, within the call
    // itself.
    EXPECT_EQ(call("config_set", {{"config", {{"storage", {{"retention_days", 7}}}}}})["ok"], true);
    EXPECT_EQ(recordings(), named({middle, newest})) << "at the change";
    EXPECT_EQ(dictations(), all) << "the dictations stay";

    clock_.advance(3 * day); // the middle one is 8 days old
    // Called directly, so the test does not wait for the engine's own schedule.
    engine_->sweepExpiredRecordings();
    EXPECT_EQ(recordings(), named({newest})) << "on the sweep";

    // The newest is now 3 + 8 = 11 days old. The period is not sent again, so the new engine must
    // have read it from disk.
    clock_.advance(8 * day);
    start();
    EXPECT_TRUE(recordings().empty()) << "at start, with the period kept across the restart";
    EXPECT_EQ(dictations(), all);
}

TEST_F(EngineTest, ARetentionOfNeverKeepsEveryRecording)
{
    const std::string old = transcribe("one", true)["utterance_id"];
    // 4000 days is more than 3650, so a plain comparison of ages would remove the first recording.
    // The setting, the sweep and the start below must all spare it.
    clock_.advance(4000 * 86400.0);
    const std::string recent = transcribe("two", true)["utterance_id"];
    EXPECT_EQ(call("config_set", {{"config", {{"storage", {{"retention_days", 3650}}}}}})["ok"], true);
    engine_->sweepExpiredRecordings();
    start();
    std::vector<std::string> kept = engine_->services().recordings.recordingNames();
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> both{old + ".f32", recent + ".f32"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(kept, both);
    // One above the highest value, which is itself accepted above.
    EXPECT_EQ(call("config_set", {{"config", {{"storage", {{"retention_days", 3651}}}}}})["error"],
              "\"params.config.storage.retention_days\" must be between 1 and 3650");
    EXPECT_EQ(call("config_set", {{"config", {{"storage", nlohmann::json::object()}}}})["error"],
              "\"params.config.storage\" must hold \"remove_unused_models\" or \"retention_days\"");
}

TEST_F(EngineTest, ChecksTheWholeConfigurationBeforeApplyingAnyOfIt)
{
    // The lifecycle half is valid and the speaker half is refused, so the call as a whole must
    // change nothing.
    const nlohmann::json refused =
        call("config_set", {{"config",
                             {{"lifecycle", {{"idle_seconds_plugged_in", 60}, {"idle_seconds_on_battery", 60}}},
                              {"speaker", {{"enabled", true}}}}}});
    EXPECT_EQ(refused["error"], "the voice check is not built into this engine");
    call("warm_up");
    // Still the 300 seconds that applied before, not the 60 of the refused call.
    EXPECT_EQ(call("status")["lifecycle"]["unloads_in_seconds"], 300.0);
    // Switching off what is not there is accepted; it is enabling that is refused.
    EXPECT_EQ(call("config_set", {{"config", {{"speaker", {{"enabled", false}}}}}})["ok"], true);
    EXPECT_EQ(call("config_set", {{"config", nlohmann::json::object()}})["error"],
              "\"params.config\" must hold \"lifecycle\", \"storage\" or \"speaker\"");
    EXPECT_EQ(call("speaker_status")["enabled"], false);
}

TEST_F(EngineTest, ReportsALoadFailureInTheStatus)
{
    failLoad_ = true;
    // A new engine, started after the flag is set, so that all its loads meet the failure.
    start();
    EXPECT_EQ(call("warm_up")["error"], "the speech model is missing /nowhere/en-us/mdef");
    const nlohmann::json status = call("status");
    EXPECT_EQ(status["ready"], false);
    EXPECT_EQ(status["load_error"], "the speech model is missing /nowhere/en-us/mdef");
    EXPECT_EQ(status["job"]["state"], "failed");
    // The same cause, with a prefix that says which request it spoiled.
    EXPECT_EQ(transcribe("hello", true)["error"],
              "the recording could not be recognised: the speech model is missing /nowhere/en-us/mdef");
    // No restart here: a failed load must not be final, and the next warm_up calls the factory
    // again.
    failLoad_ = false;
    EXPECT_EQ(call("warm_up")["ok"], true);
    EXPECT_EQ(call("status")["ready"], true);
    // The key itself goes after a successful load, so its presence alone tells that loading
    // failed.
    EXPECT_FALSE(call("status").contains("load_error"));
}

TEST_F(EngineTest, FiguresFollowTheCorrections)
{
    const std::string id = transcribe("a b c d e", true)["utterance_id"];
    call("record_edit", {{"utterance_id", id},
                         {"before", "A b c d e."},
                         {"after", "A x c d."},
                         {"source", "history"},
                         {"english", nlohmann::json::object()}});
    const nlohmann::json accuracy = call("accuracy");
    EXPECT_EQ(accuracy["words"], 5);
    // "b" became "x" and "e" was deleted: 2 changes in 5 words, so 60 percent kept and 40 per
    // hundred changed.
    EXPECT_EQ(accuracy["changed_words"], 2);
    EXPECT_DOUBLE_EQ(accuracy["kept_percent"].get<double>(), 60.0);
    ASSERT_EQ(accuracy["weeks"].size(), 1u);
    EXPECT_DOUBLE_EQ(accuracy["weeks"][0]["per_hundred"].get<double>(), 40.0);

    // The application wrote the next one with its own formatting (a continuation word lowered);
    // only the user's change counts.
    const std::string next = transcribe("and then we left", true)["utterance_id"];
    call("record_edit", {{"utterance_id", next},
                         {"before", " and then we left."},
                         {"after", " and then we stayed."},
                         {"source", "in_place"},
                         {"english", nlohmann::json::object()}});
    // One more change, left to stayed, makes 2 + 1 = 3, and the words returned are now 5 + 4 = 9.
    EXPECT_EQ(call("accuracy")["changed_words"], 3);
    EXPECT_EQ(call("accuracy")["words"], 9);

    const nlohmann::json check = call("aes_status");
    ASSERT_TRUE(check.contains("latest"));
    // The check counts the words of the corrected texts, 4 + 4 = 8, where the accuracy figures
    // count those first returned, 9.
    EXPECT_EQ(check["latest"]["result"]["corrected_held_out"]["model_alone"]["words"], 8);
    EXPECT_EQ(check["latest"]["result"]["corrected_held_out"]["dictations"], 2);
}

} // namespace
} // namespace ravlo::helper
