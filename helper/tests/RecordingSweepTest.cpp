// The start-up sweep of the recordings folder: after an engine was killed, no recording stays
// without the dictation that holds it, a draft is completed only when its dictation was
// written, and nothing but the engine's own names is touched.

#include "AudioDecoder.h"
#include "DataFolder.h"
#include "Database.h"
#include "Engine.h"
#include "RecordingFolder.h"
#include "Schema.h"
#include "StorageOps.h"
#include "TempFolder.h"
#include "UtteranceTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace ravlo::helper {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Brings the store and the recordings folder out of step, runs the sweep, and compares both sides
// with what should remain. The fixture keeps a real database and folder under one temporary
// folder; keep() and file() set up the two sides, contents() and heldRecordings() read them back.
// A second test follows a draft that is dropped and one that is placed. The race test builds a
// whole engine instead and uses the sweep as its checker: when it finds nothing to repair, files
// and rows agree.
class RecordingSweepTest : public ::testing::Test {
protected:
    // The members, db_ among them, are built before this body runs, so the tables exist before a
    // test inserts its first row.
    RecordingSweepTest() { Schema::prepare(db_); }

    // A kept dictation whose row holds `audioFile` (or no recording).
    void keep(const std::string &id, std::optional<std::string> audioFile)
    {
        Utterance u;
        u.id = id;
        u.rawText = u.finalText = u.text = "hello";
        u.audioFile = std::move(audioFile);
        utterances_.insert(u);
    }
    // The stream is a temporary, so the bytes are flushed and the file is closed before the call
    // returns and a sweep can look at it.
    void file(const std::string &name, const std::string &bytes) const { std::ofstream(folder() / name) << bytes; }
    fs::path folder() const { return data_.recordingsFolder(); }

    // Every entry of the folder with the bytes of the regular files ("<folder>" or "<link>").
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> found;
        for (const auto &entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            // Links are tested first because is_directory() and reading both follow them: a link
            // would otherwise be reported as its target.
            if (entry.is_symlink())
                found[name] = "<link>";
            else if (entry.is_directory())
                found[name] = "<folder>";
            else
                found[name] = (std::ostringstream() << std::ifstream(entry.path()).rdbuf()).str();
        }
        return found;
    }
    std::map<std::string, std::optional<std::string>> heldRecordings()
    {
        std::map<std::string, std::optional<std::string>> held;
        for (const Utterance &u : utterances_.newest(100))
            held[u.id] = u.audioFile;
        return held;
    }

    // The order of these members matters. Each one is built from those above it, and destruction
    // runs backwards, so the database closes before its folder is removed.
    TempFolder temp_;
    DataFolder data_{temp_.path()};
    Database db_{data_.storeFile().string()};
    UtteranceTable utterances_{db_};
    RecordingFolder recordings_{data_.recordingsFolder()};
};

TEST_F(RecordingSweepTest, KeepsOnlyRecordingsThatADictationHoldsAndLeavesOtherFilesAlone)
{
    // The dictations: held recordings, a completed draft, a draft beside its recording, a
    // recording that went missing, and one dictation kept without a recording.
    keep("00000000000000a1", "00000000000000a1.f32");
    // This row has only a draft on disk, so the draft must be placed. The next row has both draft
    // and recording, so its draft is stale; the one after has neither, so its name must be
    // forgotten.
    keep("00000000000000c3", "00000000000000c3.f32");
    keep("00000000000000e5", "00000000000000e5.f32");
    keep("00000000000000f6", "00000000000000f6.f32");
    keep("0000000000000007", std::nullopt);
    file("00000000000000a1.f32", "held");
    file("00000000000000b2.f32", "orphan");
    file("00000000000000c3.f32.part", "draft of a written dictation");
    file("00000000000000d4.f32.part", "draft of a dictation never written");
    file("00000000000000e5.f32", "placed");
    file("00000000000000e5.f32.part", "stale draft");
    // The dictation with this id exists, but its row names no recording. A matching id is not
    // enough to hold a file, so this one counts as an orphan.
    file("0000000000000007.f32", "a dictation that holds no recording");
    // Not the engine's names: left as they are.
    const fs::path outside = temp_.path() / "outside.f32";
    std::ofstream(outside) << "outside";
    file("notes.txt", "notes");
    // Differs from a recording's name only in the case of its letters, which is enough to make it
    // foreign to the sweep.
    file("0000000000000ABC.f32", "upper-case id");
    file("00000000000000a1.f32.tmp", "other suffix");
    // A folder and two links under names that fit the pattern: the name alone must not get an
    // entry removed or placed, it has to be a regular file too.
    fs::create_directory(folder() / "0000000000000088.f32");
    fs::create_symlink(outside, folder() / "0000000000000099.f32");
    fs::create_symlink(outside, folder() / "00000000000000aa.f32.part");

    const StorageOps::Sweep sweep = StorageOps::sweepRecordings(utterances_, recordings_);

    // The orphans are b2, which has no row, and 07, whose row holds no name. The draft placed is
    // c3, the drafts removed are d4 and the stale one of e5, and the name forgotten is f6.
    EXPECT_EQ(sweep.orphansRemoved, 2U);
    EXPECT_EQ(sweep.draftsPlaced, 1U);
    EXPECT_EQ(sweep.draftsRemoved, 2U);
    EXPECT_EQ(sweep.namesForgotten, 1U);
    const std::map<std::string, std::string> expected = {
        {"00000000000000a1.f32", "held"},          {"00000000000000c3.f32", "draft of a written dictation"},
        {"00000000000000e5.f32", "placed"},        {"notes.txt", "notes"},
        {"0000000000000ABC.f32", "upper-case id"}, {"00000000000000a1.f32.tmp", "other suffix"},
        {"0000000000000088.f32", "<folder>"},      {"0000000000000099.f32", "<link>"},
        {"00000000000000aa.f32.part", "<link>"},
    };
    EXPECT_EQ(contents(), expected);
    const std::map<std::string, std::optional<std::string>> held = {
        {"00000000000000a1", "00000000000000a1.f32"}, {"00000000000000c3", "00000000000000c3.f32"},
        {"00000000000000e5", "00000000000000e5.f32"}, {"00000000000000f6", std::nullopt},
        {"0000000000000007", std::nullopt},
    };
    EXPECT_EQ(heldRecordings(), held);
    // The links in the folder lead here, so unchanged bytes show that the sweep did not write
    // through them.
    EXPECT_EQ((std::ostringstream() << std::ifstream(outside).rdbuf()).str(), "outside");

    // A second start finds nothing to do.
    const StorageOps::Sweep again = StorageOps::sweepRecordings(utterances_, recordings_);
    EXPECT_EQ(again.orphansRemoved + again.draftsPlaced + again.draftsRemoved + again.namesForgotten, 0U);
    EXPECT_EQ(contents(), expected);
}

TEST_F(RecordingSweepTest, ADraftGoesWhenItIsNotPlacedAndItsRowIsNeverWritten)
{
    const std::vector<float> samples(160, 0.5F);
    {
        // The draft reports the name it will have once placed, and draftNames() lists it the same
        // way, without ".part". Until then recordingNames() must not show it.
        RecordingFolder::Draft draft = recordings_.draft("00000000000000a1", samples);
        EXPECT_EQ(draft.fileName(), "00000000000000a1.f32");
        EXPECT_EQ(recordings_.draftNames(), std::vector<std::string>{"00000000000000a1.f32"});
        EXPECT_TRUE(recordings_.recordingNames().empty());
    }
    // Leaving the scope without place() has removed the draft from the disk.
    EXPECT_TRUE(contents().empty());

    RecordingFolder::Draft draft = recordings_.draft("00000000000000b2", samples);
    draft.place();
    EXPECT_EQ(recordings_.recordingNames(), std::vector<std::string>{"00000000000000b2.f32"});
    // 160 samples of 4 bytes make 640 bytes: the file holds the bare floats, with no header.
    EXPECT_EQ(fs::file_size(folder() / "00000000000000b2.f32"), samples.size() * 4);
    EXPECT_EQ(fs::status(folder() / "00000000000000b2.f32").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Lets the engine be built without a model. It hears nothing, so the dictations' words come from
// the "text" in the request.
class SilentDecoder : public SpeechDecoder {
public:
    std::string decode(const std::vector<float> &) override { return ""; }
};

// "prune_audio" while dictations are kept on other workers: whenever both are done, every
// recording has its dictation and every dictation's recording is there.
TEST(RecordingRaceTest, RemovingEveryRecordingWhileDictationsAreKeptLeavesThemInAgreement)
{
    // Declared before the engine so that the folder is still there while the engine shuts down.
    TempFolder temp;
    Engine::Options options;
    options.dataFolder = temp.path();
    options.restCheckSeconds = 3600;
    options.decoderFactory = [] { return std::make_unique<SilentDecoder>(); };
    Engine engine(options);
    const std::string transcribe = nlohmann::json{
        {"op", "transcribe"},
        {"id", "12345678"},
        {"params",
         {{"audio", AudioDecoder::encode(std::vector<float>(16000, 0.1F))},
          {"sample_rate", 16000},
          {"retain", true},
          {"speech_seconds", 1},
          {"text", "keep me"},
          {"asr_latency_s", 0.1}}}}.dump();
    const std::string prune = R"({"op":"prune_audio","id":"12345678","params":{}})";
    // Each round runs 30 dictations against 10 removals on four threads, 1200 against 400 over the
    // whole test, to give their steps many chances to interleave.
    for (int round = 0; round < 40; ++round) {
        std::vector<std::thread> workers;
        for (int worker = 0; worker < 3; ++worker) {
            // A failed ASSERT inside the lambda ends only this worker. The others run on and are
            // still joined below.
            workers.emplace_back([&] {
                for (int i = 0; i < 10; ++i)
                    ASSERT_NE(engine.respond(transcribe).find(R"("ok":true)"), std::string::npos);
            });
        }
        workers.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                ASSERT_NE(engine.respond(prune).find(R"("ok":true)"), std::string::npos);
        });
        // All workers must be done before the sweep: a dictation still being kept may rightly have
        // a draft or a recording without its row. A thread left unjoined would also end the
        // program when the vector is destroyed.
        for (std::thread &worker : workers)
            worker.join();
        // The sweep repairs what it finds, so its counts are the only trace of a disagreement;
        // looking at the folder afterwards would show nothing wrong.
        const StorageOps::Sweep sweep =
            StorageOps::sweepRecordings(engine.services().utterances, engine.services().recordings);
        ASSERT_EQ(sweep.orphansRemoved, 0U) << "round " << round;
        ASSERT_EQ(sweep.namesForgotten, 0U) << "round " << round;
        ASSERT_EQ(sweep.draftsPlaced + sweep.draftsRemoved, 0U) << "round " << round;
    }
}

} // namespace
} // namespace ravlo::helper
