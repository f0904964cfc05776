/*
 * Drives dictations from start to stop on the fake world and checks what each step leaves behind:
 * the visible state, the sounds played, the requests sent to the engine and the clip handed to
 * transcription. Tests call the state object or emit hot key signals, push samples through the
 * fake microphone and read the results from the recording engine. The reaction to a start or stop
 * is checked at once, while the hand-over to transcription is a queued task and is seen only after
 * the event loop has run. Announcements expire on a manual clock, so no test sleeps through them.
 */
#include "DictationRig.h"

#include "base/Preferences.h"
#include "core/audio/AudioCapture.h"
#include "core/keys/HotkeyManager.h"

#include "activity/fake/FakeProcessActivity.h"
#include "audio/fake/FakeMicrophone.h"
#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/ScriptedSocketServer.h"
#include "engine/supervisor/EngineIdentity.h"
#include "keys/fake/FakeKeys.h"
#include "sound/fake/FakeSoundPlayer.h"

#include "core/audio/tests/Clips.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <unistd.h>

namespace ravlo {

// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stand in the
// namespace of the type it prints. Without them a failed comparison would not show the values in
// this readable form.
inline void PrintTo(const StrellState &state, std::ostream *out)
{
    *out << state.describe().toStdString();
}

// A QJsonDocument holds only an array or an object at its root, so the value is wrapped in an
// array of one and a failure message shows it in square brackets.
inline void PrintTo(const Param &param, std::ostream *out)
{
    *out << QJsonDocument(QJsonArray{param.jsonObject()}).toJson(QJsonDocument::Compact).toStdString();
}

namespace testing {

inline void PrintTo(const RecordingEngine::Sent &sent, std::ostream *out)
{
    *out << sent.op.toStdString() << " ";
    // The PrintTo of this inner namespace hides the outer ones from ordinary lookup; the overload
    // for Param is found through its argument's own namespace.
    PrintTo(Param(sent.params), out);
}

} // namespace testing

} // namespace ravlo

using namespace std::chrono_literals;
using namespace ravlo;
using Played = FakeSoundPlayer::Played;

namespace {

using ravlo::testing::joined;
using ravlo::testing::silence;
using ravlo::testing::voiced;

using Sent = ravlo::testing::RecordingEngine::Sent;

// The world of a dictation on fakes with the microphone granted. Engine requests are recorded
// and "transcribe" is held, so that what the start and the stop do is seen alone.
class DictationStartStopTest : public ::testing::Test {
protected:
    // The lambda given to the world runs during the world's construction and captures this, so the
    // members it and the world use must be declared before `world`. Passing &engine keeps the
    // world from building its own link to a socket.
    DictationStartStopTest()
        : world(
              clock, Telemetry::logOnly(), folder, preferences,
              [this](AppState::Components &components) {
                  // Answers inside the call, so a grant is known as soon as refreshPermissions()
                  // returns. Each query is counted, which lets a test tell that a start asked
                  // again.
                  components.permissions.queryMicrophone = [this](std::function<void(bool)> answer) {
                      ++microphoneQueries;
                      answer(microphoneGranted);
                  };
              },
              &engine),
          state(world.state), sounds(world.sounds), microphone(world.microphone), sent(engine.sent)
    {
        // Gets the first answer in before the test body, so each test begins with the microphone
        // granted and at least one query already counted.
        state->refreshPermissions();
    }

    // What the last dictation handed to its transcription, once its task has run.
    const Dictation &handed() const { return world.dictation(); }

    // The stored settings and the hot key manager are told separately, and both must agree on the
    // mode. The rejection messages call this key right Ctrl.
    void useTrigger(Trigger::Mode mode)
    {
        Settings settings = state->settings();
        settings.trigger = Trigger{Modifier::fn, mode};
        state->setSettings(settings);
        state->hotkeys().setTrigger(settings.trigger);
    }

    // Changes a copy of the current settings and stores it whole, so the trigger and the other
    // settings keep their values.
    void setSounds(bool on)
    {
        Settings settings = state->settings();
        settings.playSounds = on;
        state->setSettings(settings);
    }

    // Begins a dictation and forgets what the start sent and played.
    void begin()
    {
        // Must be called from a state that allows a start. The ASSERT leaves only this helper, not
        // the calling test. The live stage's calls and the engine's `transcribed` list are not
        // cleared, so they add up over several dictations in one test.
        state->beginDictation();
        ASSERT_EQ(state->strellState(), StrellState::listening());
        sent.clear();
        sounds->clear();
    }

    // Picks the capture reports out of everything sent, so a count is not disturbed by other
    // requests such as "warm_up".
    std::vector<Sent> reportsSent() const
    {
        std::vector<Sent> reports;
        for (const Sent &one : sent)
            if (one.op == "report_capture")
                reports.push_back(one);
        return reports;
    }

    // One pass over the events already waiting. The stop queues its hand-over to transcription, so
    // handed() has its diagnostics only after this.
    static void runQueuedTasks() { QCoreApplication::processEvents(); }

    // The order of these members matters: the preferences take their path from the folder, and the
    // world holds on to the clock, preferences and engine. Being declared later, the world is also
    // destroyed first, while all of these still exist.
    QTemporaryDir folder;
    ManualClock clock;
    Preferences preferences{folder.filePath("config/preferences.json")};
    bool microphoneGranted = true;
    int microphoneQueries = 0;
    ravlo::testing::RecordingEngine engine;
    ravlo::testing::DictationWorld world;
    // Refers to the world's own pointer, and `sent` below to the engine's own list: clearing
    // `sent` clears what the engine recorded.
    std::unique_ptr<AppState> &state;
    // Borrowed from the world, like the microphone below; the fixture does not delete them.
    FakeSoundPlayer *sounds;
    FakeMicrophone *microphone;
    std::vector<Sent> &sent;
};

} // namespace

TEST_F(DictationStartStopTest, AStartBeginsOnlyFromIdleOrAnAnnouncement)
{
    struct Row {
        StrellState from;
        bool starts;
    };
    // Both states that allow a start come first and end in listening. The other six must come out
    // unchanged, with no request and no sound.
    const std::vector<Row> rows{
        {StrellState::idle(), true},       {StrellState::announcing("Ready"), true},
        {StrellState::listening(), false}, {StrellState::speaking(), false},
        {StrellState::preparing(), false}, {StrellState::transcribing(), false},
        {StrellState::inserting(), false}, {StrellState::error("Couldn't start"), false},
    };
    for (const Row &row : rows) {
        // A row that starts leaves its capture running. It is stopped here so that isRunning()
        // below tells only what this row's own start did.
        SCOPED_TRACE(row.from.describe().toStdString());
        (void)state->capture().stop();
        state->setStrellState(row.from);
        sent.clear();
        sounds->clear();
        state->beginDictation();
        EXPECT_EQ(state->strellState(), row.starts ? StrellState::listening() : row.from);
        EXPECT_EQ(state->capture().isRunning(), row.starts);
        const std::vector<Sent> warmUp{{"warm_up", {}}};
        EXPECT_EQ(sent, row.starts ? warmUp : std::vector<Sent>{});
        const std::vector<Played> tink{{"Tink", 0.3}};
        EXPECT_EQ(sounds->played(), row.starts ? tink : std::vector<Played>{});
    }
}

TEST_F(DictationStartStopTest, AStartResetsTheDictationFieldsAndReadsTheContext)
{
    // Leaves a preview with three settled characters from an earlier dictation, so that the empty
    // text and the zero below prove a reset.
    state->setLivePreview("old words", 3);
    world.target->frontName = [] { return std::optional<QString>("Text Editor"); };
    world.target->context = [] {
        AppContext context;
        context.appName = "Text Editor";
        return context;
    };
    state->beginDictation();
    EXPECT_EQ(state->livePreview(), "");
    EXPECT_EQ(state->livePreviewSettled(), 0);
    EXPECT_EQ(state->dictatingInto(), "Text Editor");
    EXPECT_FALSE(state->dictatingIntoPractice()); // no practice page
    EXPECT_FALSE(world.dictation().modelWasResident());
    ASSERT_TRUE(world.dictation().contextTask());
    // result() blocks until the read on the pool has finished, so the event loop need not run
    // first.
    EXPECT_EQ(world.dictation().contextTask()->result().appName, "Text Editor");
}

// The last answer was no. A start asks again, and tries the microphone itself: one that is
// still missing fails with why, one that came back since the answer (a source added again) records.
TEST_F(DictationStartStopTest, AfterANoTheStartAsksAgainAndTriesTheMicrophone)
{
    microphoneGranted = false;
    // Stores the no as the last known answer before the start. The flag alone changes nothing
    // until the next query.
    state->refreshPermissions();
    ASSERT_FALSE(state->permissionsGranted().microphone);
    microphone->setAuthorised(false);
    // The fixture and the refresh above have already asked, so queries are counted from here: one
    // more after the first start, two after the second.
    const int queries = microphoneQueries;
    sounds->clear();
    state->beginDictation();
    EXPECT_EQ(
        state->strellState(),
        StrellState::error("No microphone could be opened: the sound server does not answer or has no input device."));
    EXPECT_EQ(microphoneQueries, queries + 1);
    EXPECT_FALSE(state->capture().isRunning());
    // The capture never ran, so the engine is not warmed up, and the failure sound is played in
    // place of the start's "Tink".
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Funk", 0.3}}));

    // The microphone is back, though the grant still reads no until its answer arrives.
    state->setStrellState(StrellState::idle());
    microphone->setAuthorised(true);
    microphoneGranted = true;
    state->beginDictation();
    EXPECT_EQ(state->strellState(), StrellState::listening());
    EXPECT_TRUE(state->capture().isRunning());
    EXPECT_EQ(microphoneQueries, queries + 2);
    state->cancelDictation();

    // Replay samples need no microphone.
    state->setStrellState(StrellState::idle());
    microphone->setAuthorised(false);
    // The microphone is refused again as in the first part, so only the replay samples can make
    // this start succeed.
    state->capture().setReplay(voiced(16000));
    state->beginDictation();
    EXPECT_EQ(state->strellState(), StrellState::listening());
    EXPECT_TRUE(state->capture().isReplaying());
}

TEST_F(DictationStartStopTest, AMicrophoneThatDoesNotStartShowsItsReason)
{
    // Unlike a missing microphone, which has a fixed message, a device that fails to start has its
    // own reason appended to the text.
    microphone->failStarts(QStringLiteral("no source"));
    state->beginDictation();
    EXPECT_EQ(state->strellState(), StrellState::error("Could not start the microphone: no source"));
    EXPECT_TRUE(sent.empty()); // no "warm_up": the capture never ran
}

TEST_F(DictationStartStopTest, AnAcceptedClipIsReportedAndHandedToTranscription)
{
    begin();
    // Silence alone keeps the state at listening; the voiced buffers that follow move it to
    // speaking.
    ASSERT_TRUE(microphone->push(silence(1600)));
    EXPECT_EQ(state->strellState(), StrellState::listening());
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    EXPECT_EQ(state->strellState(), StrellState::speaking());
    microphone->push(silence(1600));

    state->endDictation();
    EXPECT_EQ(state->strellState(), StrellState::preparing()); // no status: the model is not known to be loaded
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Pop", 0.25}}));
    // The peak and the speech length depend on the signal and the detector, so the expected report
    // takes them from the capture itself. The other values are fixed by what was pushed.
    const AudioCapture::Diagnostics &d = state->capture().lastCapture();
    ASSERT_EQ(d.rejection, std::nullopt);
    // Twelve buffers of 1600 samples went in, one silent, ten voiced and one silent: 19200
    // samples, which at 16000 a second is 1.2 s. The 120 frames are therefore 160 samples, or 10
    // ms, each.
    const std::vector<Sent> expected{{"report_capture",
                                      {{"outcome", "transcribing"},
                                       {"samples", 19200},
                                       {"seconds", 1.2},
                                       {"peak_db", double(d.peakDb)},
                                       {"speech_seconds", d.speechSeconds},
                                       {"frames", 120},
                                       {"detected_speech", true},
                                       {"reason", ""}}}};
    EXPECT_EQ(sent, expected);

    EXPECT_FALSE(handed().handedDiagnostics()); // its own task
    runQueuedTasks();
    ASSERT_TRUE(handed().handedDiagnostics());
    EXPECT_EQ(handed().samplesSent(), 19200);
    EXPECT_EQ(*handed().handedDiagnostics(), d);
    // The unheard tail belongs to the in-app build. Here there is none at all, which is not the
    // same as an empty one.
    EXPECT_EQ(handed().unheard(), std::nullopt);
}

TEST_F(DictationStartStopTest, ARejectedClipSaysWhyAndClearsAfterTwoAndAHalfSeconds)
{
    struct Row {
        const char *name;
        Trigger::Mode mode;
        std::vector<float> audio;
        QString message;
        QString reason;
    };
    // The second clip has 3200 voiced samples, 0.2 s, of which the detector counts 0.15 s as
    // speech. The last two rows push the same 0.1 s tap: the reported reason is equal, but only
    // hold mode turns the message into advice to hold the key.
    const std::vector<Row> rows{
        {"silent", Trigger::Mode::hold, silence(16000), "Didn't catch that, no sound reached the microphone",
         "no sound reached the microphone"},
        {"too short", Trigger::Mode::hold, joined({silence(8000), voiced(3200), silence(8000)}),
         "Didn't catch that, too short, only 0.15s of speech", "too short, only 0.15s of speech"},
        {"tap on hold", Trigger::Mode::hold, voiced(1600), "Hold right Ctrl while you speak", "released too quickly"},
        {"tap on double-tap", Trigger::Mode::doubleTap, voiced(1600), "Didn't catch that, released too quickly",
         "released too quickly"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        useTrigger(row.mode);
        begin();
        // Feeds the clip in buffers of 1600 samples, as a microphone would deliver it. The min
        // keeps a last, shorter buffer inside the clip; with the lengths used here each buffer is
        // full.
        for (std::size_t at = 0; at < row.audio.size(); at += 1600)
            microphone->push(
                std::vector<float>(row.audio.begin() + std::ptrdiff_t(at),
                                   row.audio.begin() + std::ptrdiff_t(std::min(at + 1600, row.audio.size()))));
        state->endDictation();
        EXPECT_EQ(state->strellState(), StrellState::announcing(row.message));
        EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Bottle", 0.2}}));
        const std::vector<Sent> reports = reportsSent();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].params.at("outcome"), Param("discarded"));
        EXPECT_EQ(reports[0].params.at("reason"), Param(row.reason));
        EXPECT_EQ(reports[0].params.at("samples"), Param(qint64(row.audio.size())));
        // A wrongly queued hand-over would show only after the event loop has run, so the check
        // for no transcription comes after it.
        runQueuedTasks();
        EXPECT_TRUE(engine.transcribed.empty());

        // Checks both sides of the limit: still shown at 2499 ms, gone at 2500 ms. Time moves only
        // through the manual clock.
        clock.advance(2499ms);
        EXPECT_TRUE(state->strellState().isAnnouncement());
        clock.advance(1ms);
        EXPECT_EQ(state->strellState(), StrellState::idle());
    }
}

// A stop while the model loads finds the capture already stopped.
TEST_F(DictationStartStopTest, AStopWithNothingCapturedReportsAnEmptyReason)
{
    // The state is set by hand with no start before it, so the capture has no samples. The stop is
    // still accepted from preparing and still sends a report.
    state->setStrellState(StrellState::preparing());
    state->endDictation();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Didn't catch that, nothing to transcribe"));
    // With no samples the peak is reported as -100 dB and the counts as zero. The reason stays
    // empty although the user is shown "nothing to transcribe".
    const std::vector<Sent> expected{{"report_capture",
                                      {{"outcome", "discarded"},
                                       {"samples", 0},
                                       {"seconds", 0.0},
                                       {"peak_db", -100.0},
                                       {"speech_seconds", 0.0},
                                       {"frames", 0},
                                       {"detected_speech", false},
                                       {"reason", ""}}}};
    EXPECT_EQ(sent, expected);
}

TEST_F(DictationStartStopTest, AStopAtRestOrWhileTranscribingDoesNothing)
{
    // Nothing is being recorded or prepared in these states, so the stop must not send a report,
    // play a sound or replace an announcement that is showing.
    for (const StrellState &from :
         {StrellState::idle(), StrellState::announcing("Ready"), StrellState::transcribing()}) {
        SCOPED_TRACE(from.describe().toStdString());
        state->setStrellState(from);
        sounds->clear();
        state->endDictation();
        EXPECT_EQ(state->strellState(), from);
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(sounds->played().empty());
    }
}

TEST_F(DictationStartStopTest, TheInAppBuildTranscribesAtOnceAndHandsOverTheUnheardTail)
{
    // Set before the start, because the start already depends on it: it sends no "warm_up".
    world.live.inApp = true;
    begin();
    EXPECT_TRUE(sent.empty()); // no "warm_up" when the model is in-process
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    // Pretends the live typer has heard 12000 of the 16000 samples so far. The silent buffer below
    // brings the clip to 17600, so 17600 - 12000 = 5600 samples are left unheard.
    world.dictation().setLiveFed(12000);
    microphone->push(silence(1600));
    state->endDictation();
    EXPECT_EQ(state->strellState(), StrellState::transcribing());
    // The stop counts the whole clip as fed straight away, before the queued task hands over the
    // tail.
    EXPECT_EQ(world.dictation().liveFed(), 17600u);
    runQueuedTasks();
    ASSERT_TRUE(handed().unheard());
    EXPECT_EQ(handed().unheard()->size(), 5600u);
    EXPECT_EQ(world.live.calls, (std::vector<std::string>{"start typing", "cancel typing"}));

    // Everything already fed: an empty tail, not none.
    state->setStrellState(StrellState::idle());
    begin();
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    // All 16000 samples count as fed, so the tail has no samples but is still present, unlike in
    // the build that sends clips to the engine.
    world.dictation().setLiveFed(16000);
    state->endDictation();
    runQueuedTasks();
    EXPECT_EQ(handed().unheard(), std::vector<float>{});
}

TEST_F(DictationStartStopTest, ReleasedTooSoonAsksToHoldTheKeyForTwoSeconds)
{
    begin();
    microphone->push(voiced(1600));
    // Ends the dictation in place of endDictation(): the clip is dropped unjudged and the advice
    // appears whatever was recorded.
    state->releasedTooSoon();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Hold right Ctrl while you speak"));
    EXPECT_FALSE(state->capture().isRunning());
    // The detector is reset too, so speech heard in the dropped clip does not count for the next
    // dictation.
    EXPECT_FALSE(state->capture().vad().hasEverSpoken());
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Bottle", 0.2}}));
    EXPECT_TRUE(sent.empty()); // no report
    // This advice is cleared after 2000 ms, sooner than the 2500 ms of a rejected clip.
    clock.advance(1999ms);
    EXPECT_TRUE(state->strellState().isAnnouncement());
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

TEST_F(DictationStartStopTest, CancelDropsTheCaptureSilently)
{
    begin();
    microphone->push(voiced(3200));
    // Goes straight to idle with no message and no report. The "Bottle" sound is the only sign of
    // it.
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::idle());
    EXPECT_FALSE(state->capture().isRunning());
    EXPECT_FALSE(state->capture().vad().hasEverSpoken());
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Bottle", 0.2}}));
    EXPECT_TRUE(sent.empty());

    sounds->clear();
    // An announcement is not a dictation, so a cancel leaves it up and plays nothing.
    state->setStrellState(StrellState::announcing("Ready"));
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Ready"));
    EXPECT_TRUE(sounds->played().empty());

    state->setStrellState(StrellState::transcribing()); // the transcription itself is not stopped
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

TEST_F(DictationStartStopTest, HandsFreeOnlyWhileRecording)
{
    begin();
    state->goHandsFree();
    EXPECT_TRUE(state->isHandsFree());
    // begin() has cleared the sound of the start, so this "Tink" comes from going hands-free.
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Tink", 0.3}}));

    // The cancel also clears the hands-free flag, so it does not carry over into the next
    // dictation. At idle a further request is ignored without a sound.
    state->cancelDictation();
    EXPECT_FALSE(state->isHandsFree());
    sounds->clear();
    state->goHandsFree();
    EXPECT_FALSE(state->isHandsFree());
    EXPECT_TRUE(sounds->played().empty());
}

TEST_F(DictationStartStopTest, SilenceAfterSpeechStopsOnlyADictationNotHeldDown)
{
    struct Row {
        Trigger::Mode mode;
        bool autoStop;
        bool stops;
    };
    // Stopping on silence needs both double-tap mode and the setting. In hold mode the setting is
    // on but has no effect, since releasing the key ends the dictation.
    const std::vector<Row> rows{{Trigger::Mode::doubleTap, true, true},
                                {Trigger::Mode::doubleTap, false, false},
                                {Trigger::Mode::hold, true, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.mode));
        SCOPED_TRACE(row.autoStop);
        useTrigger(row.mode);
        Settings settings = state->settings();
        settings.autoStopOnSilence = row.autoStop;
        state->setSettings(settings);
        begin();
        for (int i = 0; i < 10; ++i)
            microphone->push(voiced(1600));
        // Pushes up to 15 buffers of 0.1 s, so the automatic stop has 1.5 s of silence to act in.
        // The loop ends as soon as recording does, so no more samples are pushed after the stop.
        for (int i = 0; i < 15 && state->strellState().isRecording(); ++i)
            microphone->push(silence(1600));
        // Silence without a stop leaves the state at speaking; it does not fall back to listening.
        EXPECT_EQ(state->strellState(), row.stops ? StrellState::preparing() : StrellState::speaking());
        EXPECT_EQ(reportsSent().size(), row.stops ? 1u : 0u);
        // Returns to idle from either outcome, which the next row's begin() needs.
        state->cancelDictation();
    }
}

TEST_F(DictationStartStopTest, ReachingTheCaptureCapEndsTheDictation)
{
    begin();
    // One buffer of exactly the cap ends the dictation by itself, with no call to endDictation().
    // All its samples are counted, and being silent it is rejected like any other silent clip.
    microphone->push(silence(AudioCapture::kSampleCap));
    EXPECT_EQ(state->strellState(), StrellState::announcing("Didn't catch that, no sound reached the microphone"));
    EXPECT_FALSE(state->capture().isRunning());
    ASSERT_EQ(reportsSent().size(), 1u);
    EXPECT_EQ(reportsSent()[0].params.at("samples"), Param(qint64(AudioCapture::kSampleCap)));
}

// A microphone that stops mid-dictation loses nothing: what it recorded is transcribed; with
// nothing recorded its reason is shown.
TEST_F(DictationStartStopTest, AMicrophoneThatStopsWhileRecording)
{
    begin();
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    // The failure acts like a stop here: the ten voiced buffers, 16000 samples, pass the usual
    // checks and are handed on.
    ASSERT_TRUE(microphone->fail(QStringLiteral("the source was removed")));
    EXPECT_EQ(state->strellState(), StrellState::preparing());
    EXPECT_FALSE(state->capture().isRunning());
    runQueuedTasks();
    ASSERT_TRUE(handed().handedDiagnostics());
    EXPECT_EQ(handed().samplesSent(), 16000);
    // The first half may have sent its own transcription, so the second is compared with this
    // count rather than with zero.
    const std::size_t transcriptions = engine.transcribed.size();

    state->setStrellState(StrellState::idle());
    begin();
    ASSERT_TRUE(microphone->fail(QStringLiteral("the source was removed")));
    EXPECT_EQ(state->strellState(), StrellState::error("Could not start the microphone: the source was removed"));
    EXPECT_FALSE(state->capture().isRunning());
    runQueuedTasks();
    EXPECT_EQ(engine.transcribed.size(), transcriptions);
}

TEST_F(DictationStartStopTest, WithSoundsOffNoPathPlaysASound)
{
    setSounds(false);
    useTrigger(Trigger::Mode::doubleTap);
    sounds->clear();

    // Emitting the signals tests the connections made by wireDictation() as well. The slots run
    // during the emit, so each result can be checked on the next line.
    emit state->hotkeys().dictationStart(); // the wiring of the hot keys
    EXPECT_EQ(state->strellState(), StrellState::listening());
    emit state->hotkeys().handsFree();
    EXPECT_TRUE(state->isHandsFree());
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    emit state->hotkeys().dictationStop();
    EXPECT_EQ(state->strellState(), StrellState::preparing());

    state->setStrellState(StrellState::idle());
    emit state->hotkeys().dictationStart();
    // No sample was pushed since the start, so the stop is rejected and announces it. The next
    // start is allowed from that announcement.
    emit state->hotkeys().dictationStop(); // rejected
    EXPECT_TRUE(state->strellState().isAnnouncement());
    emit state->hotkeys().dictationStart();
    emit state->hotkeys().dictationCancel();
    EXPECT_EQ(state->strellState(), StrellState::idle());
    // Arrives at idle, after the cancel, and still shows the advice: this signal does not need a
    // running dictation.
    emit state->hotkeys().releasedTooSoon();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Hold right Ctrl while you speak"));
    EXPECT_TRUE(sounds->played().empty());
}

// The application's link to the engine really reaches it: the report's parameters as they arrive.
TEST_F(DictationStartStopTest, TheReportReachesTheEngineWithItsParameters)
{
    // Keeps the event loop turning for at most 10 s, because the replies are delivered through it,
    // and returns the condition's last value so that a timeout fails the ASSERT.
    const auto waitUntil = [](const std::function<bool()> &finished) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!finished() && elapsed.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return finished();
    };
    // The scripted server runs inside the test process, so the engine's pid is set to the test's
    // own. The identity is shared by the whole process and is cleared again once the server has
    // finished.
    EngineIdentity::shared().setPid(::getpid());
    // A failed round trip first: the record it leaves is cleared by the next finished one.
    (void)state->requests().rawRequest("status", {}, 1);
    // No server is listening yet, so this request must fail. Its record gives the later wait
    // something to watch: once it is gone, the report has made its round trip.
    ASSERT_TRUE(waitUntil([&] { return state->requests().lastIPCFailure().has_value(); }));

    // The world was built on the recording engine and has no link of its own, so this test makes a
    // real one and a second controller that uses it.
    EngineRequestsLink link(state->requests(), state->supervisor(), clock);
    DictationController controller(DictationParts{*state, state->clock(), state->capture(), state->hotkeys(),
                                                  state->sounds(), Telemetry::logOnly(), link, *world.target,
                                                  world.live});
    // Listens where the supervisor expects the engine and has one reply ready. It must be up
    // before the controller sends its report.
    ravlo::testing::ScriptedSocketServer engine(state->supervisor().socketPath().toStdString(),
                                                {ravlo::testing::PeerScript{{"{\"ok\":true}\n"}}});
    state->setStrellState(StrellState::preparing());
    // Called on the local controller directly, because state->endDictation() would go to the
    // world's controller and its recording engine.
    controller.end();
    ASSERT_TRUE(waitUntil([&] { return !state->requests().lastIPCFailure().has_value(); }));
    const std::vector<std::string> received = engine.finish();
    EngineIdentity::shared().setPid(std::nullopt);

    // Only the report arrived; the earlier "status" request was made before the server existed.
    ASSERT_EQ(received.size(), 1u);
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(received[0])).object();
    EXPECT_EQ(request.value("op").toString(), "report_capture");
    // The same empty capture as in AStopWithNothingCapturedReportsAnEmptyReason, this time read
    // back from the JSON that came over the socket.
    const QJsonObject expected{{"outcome", "discarded"},   {"samples", 0},        {"seconds", 0},
                               {"peak_db", -100},          {"speech_seconds", 0}, {"frames", 0},
                               {"detected_speech", false}, {"reason", ""}};
    EXPECT_EQ(request.value("params").toObject(), expected);
}
