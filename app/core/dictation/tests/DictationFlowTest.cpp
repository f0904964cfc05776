/*
 * Drives dictations from start to stop on fake parts and checks the state shown, the sounds
 * played, the requests sent and what is handed on for transcription. The fixture gives each test a
 * fresh state object and a manual clock; samples go in through the fake microphone or as a replay
 * clip, and the replaced steps write what they were given into lists. The state changes within the
 * call under test, while the hand-over waits in the event loop, so tests run the queued tasks
 * before looking for it. The last test uses the default request step and a real socket instead.
 */
#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"

#include "core/audio/AudioCapture.h"
#include "core/base/Preferences.h"
#include "core/dictation/DictationFlow.h"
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

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StrellState; a failed comparison then prints the state's description.
inline void PrintTo(const StrellState &state, std::ostream *out)
{
    *out << state.describe().toStdString();
}

// A QJsonDocument holds only an object or an array at its top level, so the value is wrapped in a
// one-element array and appears in square brackets in a failure message.
inline void PrintTo(const Param &param, std::ostream *out)
{
    *out << QJsonDocument(QJsonArray{param.jsonObject()}).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace ravlo

using namespace std::chrono_literals;
using namespace ravlo;
using Played = FakeSoundPlayer::Played;

namespace {

using ravlo::testing::joined;
using ravlo::testing::silence;
using ravlo::testing::voiced;

// One recorded engine request. Equality covers the operation and its parameters; the time limit
// passed along with them is not kept, so comparisons here say nothing about it.
struct Sent {
    QString op;
    Param::Object params;
    friend bool operator==(const Sent &, const Sent &) = default;
};

void PrintTo(const Sent &sent, std::ostream *out)
{
    *out << sent.op.toStdString() << " ";
    PrintTo(Param(sent.params), out);
}

// One recorded hand-over. `unheard` tells two cases apart that must not be merged: no value when
// the tail is not tracked, and an empty list when live typing was already fed everything.
struct Handed {
    AudioCapture::Capture capture;
    DictationFlow::Unheard unheard;
};

// A state object on fakes with the microphone granted. Engine requests and the hand-over to
// transcription are recorded instead of being carried out.
class DictationFlowTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because the event loop that runQueuedTasks()
    // turns needs an application object.
    static void SetUpTestSuite() { testApplication(); }

    // Takes the raw pointers to the fakes before their components are moved into the state object,
    // since the tests steer the fakes through these pointers afterwards.
    DictationFlowTest()
    {
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        sounds = fakes.sounds;
        microphone = fakes.microphone;
        AppState::Components &components = fakes.components;
        // Answers within the query itself, so the grant is settled as soon as refreshPermissions()
        // returns. The flag is read at each query: a test flips `microphoneGranted` and the next
        // query gives the new answer.
        components.permissions.queryMicrophone = [this](std::function<void(bool)> answer) {
            ++microphoneQueries;
            answer(microphoneGranted);
        };
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(components));
        state->refreshPermissions();
        // These replacements belong to the state's own flow only. A test that builds another
        // DictationFlow starts with default steps and must set whatever it wants replaced.
        DictationFlow::Seams &seams = state->dictation().seams();
        seams.sendRequest = [this](const QString &op, const Param::Object &params, double) {
            sent.push_back({op, params});
        };
        seams.transcribeAndInsert = [this](AudioCapture::Capture capture, DictationFlow::Unheard unheard) {
            handed.push_back({std::move(capture), std::move(unheard)});
        };
    }

    // Puts the trigger both in the settings and in the hot key manager, so the two agree.
    // Modifier::fn is the key that the expected messages call right Ctrl.
    void useTrigger(Trigger::Mode mode)
    {
        Settings settings = state->settings();
        settings.trigger = Trigger(Modifier::fn, mode);
        state->setSettings(settings);
        state->hotkeys().setTrigger(settings.trigger);
    }

    void setSounds(bool on)
    {
        Settings settings = state->settings();
        settings.playSounds = on;
        state->setSettings(settings);
    }

    // Begins a dictation and forgets what the start sent and played.
    void begin()
    {
        // A failed ASSERT in a helper leaves only the helper, not the test that called it. The
        // lists would then keep their old content, and later checks in the test fail as well. The
        // state must be idle or an announcement beforehand, or the start is refused.
        state->beginDictation();
        ASSERT_EQ(state->strellState(), StrellState::listening());
        sent.clear();
        sounds->clear();
    }

    // Picks out the capture reports, so a test can count them whatever other requests were
    // recorded since the last clear.
    std::vector<Sent> reportsSent() const
    {
        std::vector<Sent> reports;
        for (const Sent &one : sent)
            if (one.op == "report_capture")
                reports.push_back(one);
        return reports;
    }

    // Lets tasks posted to the event loop run. It does not move the manual clock, so timed
    // announcements stay until a test advances `clock`.
    static void runQueuedTasks() { QCoreApplication::processEvents(); }

    QTemporaryDir folder;
    ManualClock clock;
    // Filled in the constructor's body, as its path depends on `folder`. The state object is
    // declared after the folder, the clock and the preferences, so it is destroyed before them;
    // keep that order, because it works on all three.
    std::unique_ptr<Preferences> preferences;
    FakeSoundPlayer *sounds = nullptr;
    FakeMicrophone *microphone = nullptr;
    bool microphoneGranted = true;
    // Counts every query, including those of the constructor, so a test compares against a value
    // taken just before the step it examines.
    int microphoneQueries = 0;
    std::unique_ptr<AppState> state;
    std::vector<Sent> sent;
    std::vector<Handed> handed;
};

} // namespace

TEST_F(DictationFlowTest, AStartBeginsOnlyFromIdleOrAnAnnouncement)
{
    struct Row {
        StrellState from;
        bool starts;
    };
    const std::vector<Row> rows{
        {StrellState::idle(), true},       {StrellState::announcing("Ready"), true},
        {StrellState::listening(), false}, {StrellState::speaking(), false},
        {StrellState::preparing(), false}, {StrellState::transcribing(), false},
        {StrellState::inserting(), false}, {StrellState::error("Couldn't start"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.from.describe().toStdString());
        (void)state->capture().stop();
        // Ends the capture that a starting row leaves running. With the capture at rest in every
        // row, a refused start is owed to the state alone, and isRunning() afterwards tells
        // whether this row started it. The row's state is set after the stop so that it is the one
        // in force.
        state->setStrellState(row.from);
        sent.clear();
        sounds->clear();
        state->beginDictation();
        // A refused start has to leave the state exactly as it was: no request, no sound, and an
        // error stays on display.
        EXPECT_EQ(state->strellState(), row.starts ? StrellState::listening() : row.from);
        EXPECT_EQ(state->capture().isRunning(), row.starts);
        const std::vector<Sent> warmUp{{"warm_up", {}}};
        EXPECT_EQ(sent, row.starts ? warmUp : std::vector<Sent>{});
        const std::vector<Played> tink{{"Tink", 0.3}};
        EXPECT_EQ(sounds->played(), row.starts ? tink : std::vector<Played>{});
    }
}

TEST_F(DictationFlowTest, AStartResetsTheDictationFieldsAndReadsTheContext)
{
    // Gives the preview a text and a settled length first; otherwise the checks for empty and 0
    // would pass even if the start reset nothing.
    state->setLivePreview("old words", 3);
    state->dictation().seams().frontApplicationName = [] { return std::optional<QString>("Text Editor"); };
    state->dictation().seams().readContext = [] {
        AppContext context;
        context.appName = "Text Editor";
        return context;
    };
    state->beginDictation();
    EXPECT_EQ(state->livePreview(), "");
    EXPECT_EQ(state->livePreviewSettled(), 0);
    EXPECT_EQ(state->dictatingInto(), "Text Editor");
    EXPECT_FALSE(state->dictatingIntoPractice()); // no practice page
    EXPECT_FALSE(state->dictation().modelWasResident());
    ASSERT_TRUE(state->dictation().contextTask());
    EXPECT_EQ(state->dictation().contextTask()->result().appName, "Text Editor");
}

// The last answer was no. A start asks again, and tries the microphone itself: one that is
// still missing fails with why, one that came back since the answer (a source added again) records.
TEST_F(DictationFlowTest, AfterANoTheStartAsksAgainAndTriesTheMicrophone)
{
    // Two separate switches: `microphoneGranted` is what the permission query answers, while
    // setAuthorised() decides whether the fake can be opened. Turning both off gives a denied
    // answer and a microphone that really fails.
    microphoneGranted = false;
    state->refreshPermissions();
    ASSERT_FALSE(state->permissionsGranted().microphone);
    microphone->setAuthorised(false);
    // Taken after the refresh above, so the increase by 1 belongs to the first start and the
    // increase by 2 to both starts together.
    const int queries = microphoneQueries;
    sounds->clear();
    state->beginDictation();
    EXPECT_EQ(
        state->strellState(),
        StrellState::error("No microphone could be opened: the sound server does not answer or has no input device."));
    EXPECT_EQ(microphoneQueries, queries + 1);
    EXPECT_FALSE(state->capture().isRunning());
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
    state->capture().setReplay(voiced(16000));
    state->beginDictation();
    EXPECT_EQ(state->strellState(), StrellState::listening());
    EXPECT_TRUE(state->capture().isReplaying());
}

TEST_F(DictationFlowTest, AMicrophoneThatDoesNotStartShowsItsReason)
{
    // The microphone is granted here and fails only when started, so the message carries the
    // device's own reason, unlike the one for a microphone that cannot be opened.
    microphone->failStarts(QStringLiteral("no source"));
    state->beginDictation();
    EXPECT_EQ(state->strellState(), StrellState::error("Could not start the microphone: no source"));
    EXPECT_TRUE(sent.empty()); // no "warm_up": the capture never ran
}

TEST_F(DictationFlowTest, AnAcceptedClipIsReportedAndHandedToTranscription)
{
    begin();
    ASSERT_TRUE(microphone->push(silence(1600)));
    EXPECT_EQ(state->strellState(), StrellState::listening());
    // Ten pushes of 1600 samples are 1 s of voice, enough for the state to move from listening to
    // speaking and for the clip to be accepted at the stop.
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    EXPECT_EQ(state->strellState(), StrellState::speaking());
    microphone->push(silence(1600));

    state->endDictation();
    EXPECT_EQ(state->strellState(), StrellState::preparing()); // no status: the model is not known to be loaded
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Pop", 0.25}}));
    const AudioCapture::Diagnostics &d = state->capture().lastCapture();
    ASSERT_EQ(d.rejection, std::nullopt);
    // Twelve pushes of 1600 samples make 19200, which is 1.2 s at 16 kHz, and 120 frames are 160
    // samples each. The peak and the speech length are measured from the audio, so they are taken
    // from the capture's diagnostics instead of being written out. begin() cleared the "warm_up",
    // hence the single entry.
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

    EXPECT_TRUE(handed.empty()); // its own task
    runQueuedTasks();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_FALSE(handed[0].capture.audio.empty());
    EXPECT_EQ(handed[0].capture.diagnostics, d);
    EXPECT_EQ(handed[0].unheard, std::nullopt);
}

TEST_F(DictationFlowTest, WithoutTranscriptionConnectedAnAcceptedClipReturnsToIdle)
{
    // A second flow on the same state, with the request step silenced but the transcription step
    // left at its default. The fixture's own flow would record the hand-over instead.
    DictationFlow fresh(*state, clock, state->capture(), state->hotkeys(), state->sounds());
    fresh.seams().sendRequest = [](const QString &, const Param::Object &, double) {};
    state->capture().setReplay(joined({voiced(16000), silence(1600)}));
    fresh.begin();
    // The replay clip has 17600 samples, or 1.1 s, so 2 s on the manual clock cover its whole
    // length before the stop.
    clock.advance(2s);
    fresh.end();
    EXPECT_EQ(state->strellState(), StrellState::preparing());
    runQueuedTasks();
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

TEST_F(DictationFlowTest, ARejectedClipSaysWhyAndClearsAfterTwoAndAHalfSeconds)
{
    struct Row {
        const char *name;
        Trigger::Mode mode;
        std::vector<float> audio;
        QString message;
        QString reason;
    };
    // The second clip holds 3200 voiced samples, 0.2 s, of which 0.15 s are counted as speech. The
    // last two rows play the same 1600 samples under different triggers: only the message on
    // screen changes, while the reason reported to the engine stays the same.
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
        // Feeds the clip in pieces of 1600 samples, as the other tests do. The std::min keeps the
        // last piece inside the clip when its length is no multiple of 1600.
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
        // Without this turn of the event loop the empty list would prove nothing, since even an
        // accepted clip is handed over only from a queued task.
        runQueuedTasks();
        EXPECT_TRUE(handed.empty());

        // The two steps pin the limit from both sides: still announced at 2499 ms, idle at exactly
        // 2500 ms. Returning to idle also lets the next row begin.
        clock.advance(2499ms);
        EXPECT_TRUE(state->strellState().isAnnouncement());
        clock.advance(1ms);
        EXPECT_EQ(state->strellState(), StrellState::idle());
    }
}

// A stop while the model loads finds the capture already stopped.
TEST_F(DictationFlowTest, AStopWithNothingCapturedReportsAnEmptyReason)
{
    // Sets the state directly, so no capture ever ran. The report then carries the values of an
    // empty capture, with -100 dB as its peak, and the reason stays empty although the
    // announcement does give one.
    state->setStrellState(StrellState::preparing());
    state->endDictation();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Didn't catch that, nothing to transcribe"));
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

TEST_F(DictationFlowTest, AStopAtRestOrWhileTranscribingDoesNothing)
{
    // `sent` is not cleared between the rows: it must be empty throughout, which also shows that
    // building the fixture sends nothing.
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

TEST_F(DictationFlowTest, TheInAppBuildTranscribesAtOnceAndHandsOverTheUnheardTail)
{
    state->dictation().seams().transcribesInAppBuild = true;
    begin();
    EXPECT_TRUE(sent.empty()); // no "warm_up" when the model is in-process
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    // Pretends live typing has heard the first 12000 samples. The clip ends at 16000 + 1600 =
    // 17600, so 17600 - 12000 = 5600 samples remain unheard, and the stop moves the fed position
    // on to 17600.
    state->dictation().setLiveFed(12000);
    microphone->push(silence(1600));
    state->endDictation();
    EXPECT_EQ(state->strellState(), StrellState::transcribing());
    EXPECT_EQ(state->dictation().liveFed(), 17600u);
    runQueuedTasks();
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_TRUE(handed[0].unheard);
    EXPECT_EQ(handed[0].unheard->size(), 5600u);

    // Everything already fed: an empty tail, not none.
    handed.clear();
    // The stop left the state at transcribing, from which a start is refused; it has to be idle
    // before begin().
    state->setStrellState(StrellState::idle());
    begin();
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    state->dictation().setLiveFed(16000);
    state->endDictation();
    runQueuedTasks();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].unheard, std::vector<float>{});
}

TEST_F(DictationFlowTest, ReleasedTooSoonAsksToHoldTheKeyForTwoSeconds)
{
    // Unlike a short clip ended by endDictation(), this path sends no report and shows its hint
    // for 2 s rather than 2.5 s. The capture is dropped, and the speech detector must have
    // forgotten the voiced push.
    begin();
    microphone->push(voiced(1600));
    state->releasedTooSoon();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Hold right Ctrl while you speak"));
    EXPECT_FALSE(state->capture().isRunning());
    EXPECT_FALSE(state->capture().vad().hasEverSpoken());
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Bottle", 0.2}}));
    EXPECT_TRUE(sent.empty()); // no report
    clock.advance(1999ms);
    EXPECT_TRUE(state->strellState().isAnnouncement());
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

TEST_F(DictationFlowTest, CancelDropsTheCaptureSilently)
{
    begin();
    microphone->push(voiced(3200));
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::idle());
    EXPECT_FALSE(state->capture().isRunning());
    EXPECT_FALSE(state->capture().vad().hasEverSpoken());
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Bottle", 0.2}}));
    EXPECT_TRUE(sent.empty());

    sounds->clear();
    // Cancelling without a recording leaves an announcement in place and plays nothing, so a stray
    // cancel cannot wipe a message.
    state->setStrellState(StrellState::announcing("Ready"));
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Ready"));
    EXPECT_TRUE(sounds->played().empty());

    state->setStrellState(StrellState::transcribing()); // the transcription itself is not stopped
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

TEST_F(DictationFlowTest, HandsFreeOnlyWhileRecording)
{
    begin();
    // begin() cleared the sounds, so the single "Tink" below comes from going hands-free and not
    // from the start.
    state->goHandsFree();
    EXPECT_TRUE(state->isHandsFree());
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Tink", 0.3}}));

    // Cancelling clears the hands-free flag; if it survived, the next dictation would begin
    // hands-free. The call after it finds nothing recording and must change nothing.
    state->cancelDictation();
    EXPECT_FALSE(state->isHandsFree());
    sounds->clear();
    state->goHandsFree();
    EXPECT_FALSE(state->isHandsFree());
    EXPECT_TRUE(sounds->played().empty());
}

TEST_F(DictationFlowTest, SilenceAfterSpeechStopsOnlyADictationNotHeldDown)
{
    struct Row {
        Trigger::Mode mode;
        bool autoStop;
        bool stops;
    };
    // Stopping on silence takes both the setting and a trigger that is not held down: with a held
    // key, the release marks the end even when the setting is on.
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
        // Gives up to 1.5 s of silence after 1 s of voice, and leaves off as soon as the recording
        // has stopped by itself. In the rows that must not stop, all 15 pieces go in.
        for (int i = 0; i < 15 && state->strellState().isRecording(); ++i)
            microphone->push(silence(1600));
        EXPECT_EQ(state->strellState(), row.stops ? StrellState::preparing() : StrellState::speaking());
        EXPECT_EQ(reportsSent().size(), row.stops ? 1u : 0u);
        // Drops the capture still running in the last two rows and brings the state back to one
        // from which the next begin() is accepted.
        state->cancelDictation();
    }
}

TEST_F(DictationFlowTest, ReachingTheCaptureCapEndsTheDictation)
{
    begin();
    // One push fills the capture to its cap, and the dictation ends with no call to
    // endDictation(). Silence makes the outcome a rejection, so the message and the report can
    // both be checked; the reported length is exactly the cap.
    microphone->push(silence(AudioCapture::kSampleCap));
    EXPECT_EQ(state->strellState(), StrellState::announcing("Didn't catch that, no sound reached the microphone"));
    EXPECT_FALSE(state->capture().isRunning());
    ASSERT_EQ(reportsSent().size(), 1u);
    EXPECT_EQ(reportsSent()[0].params.at("samples"), Param(qint64(AudioCapture::kSampleCap)));
}

// A microphone that stops mid-dictation loses nothing: what it recorded is transcribed; with
// nothing recorded its reason is shown.
TEST_F(DictationFlowTest, AMicrophoneThatStopsWhileRecording)
{
    begin();
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    // The failure ends the dictation as a stop would: one second of voice is accepted, and all
    // 16000 samples reach the hand-over.
    ASSERT_TRUE(microphone->fail(QStringLiteral("the source was removed")));
    EXPECT_EQ(state->strellState(), StrellState::preparing());
    EXPECT_FALSE(state->capture().isRunning());
    runQueuedTasks();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].capture.audio.size(), 16000u);

    state->setStrellState(StrellState::idle());
    begin();
    ASSERT_TRUE(microphone->fail(QStringLiteral("the source was removed")));
    EXPECT_EQ(state->strellState(), StrellState::error("Could not start the microphone: the source was removed"));
    EXPECT_FALSE(state->capture().isRunning());
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(DictationFlowTest, WithSoundsOffNoPathPlaysASound)
{
    setSounds(false);
    useTrigger(Trigger::Mode::doubleTap);
    // Forgets anything played while setting up. From here on the list is never cleared again, so
    // the final check covers every path in the test.
    sounds->clear();

    // Emits the hot key signals instead of calling the state's methods, so the connections between
    // the two are tested too.
    emit state->hotkeys().dictationStart(); // the wiring of the hot keys
    EXPECT_EQ(state->strellState(), StrellState::listening());
    emit state->hotkeys().handsFree();
    EXPECT_TRUE(state->isHandsFree());
    for (int i = 0; i < 10; ++i)
        microphone->push(voiced(1600));
    emit state->hotkeys().dictationStop();
    EXPECT_EQ(state->strellState(), StrellState::preparing());

    state->setStrellState(StrellState::idle());
    // Nothing is pushed between this start and its stop, so the clip is rejected. The following
    // start then begins from the announcement, without a reset to idle.
    emit state->hotkeys().dictationStart();
    emit state->hotkeys().dictationStop(); // rejected
    EXPECT_TRUE(state->strellState().isAnnouncement());
    emit state->hotkeys().dictationStart();
    emit state->hotkeys().dictationCancel();
    EXPECT_EQ(state->strellState(), StrellState::idle());
    emit state->hotkeys().releasedTooSoon();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Hold right Ctrl while you speak"));
    EXPECT_TRUE(sounds->played().empty());
}

// The default request step really reaches the engine: the report's parameters as they arrive.
TEST_F(DictationFlowTest, TheReportReachesTheEngineWithItsParameters)
{
    // Waits in real time, at most 10 s, because the socket does not follow the manual clock.
    // Events are processed meanwhile, since replies are handled on this thread.
    const auto waitUntil = [](const std::function<bool()> &finished) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!finished() && elapsed.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return finished();
    };
    // Names the test process as the engine, as the scripted server is created within it. The
    // identity is shared by the whole process, so it is set back to none once the exchange is
    // over.
    EngineIdentity::shared().setPid(::getpid());
    // A failed round trip first: the record it leaves is cleared by the next finished one.
    (void)state->rawRequest("status", {}, 1);
    // No server exists yet, so the request fails and leaves a record. That record serves as the
    // marker: once it disappears, the report's round trip has finished.
    ASSERT_TRUE(waitUntil([&] { return state->lastIPCFailure().has_value(); }));

    // A flow of its own, because the one in the state object has its request step replaced by the
    // fixture.
    DictationFlow flow(*state, clock, state->capture(), state->hotkeys(), state->sounds()); // default steps
    ravlo::testing::ScriptedSocketServer engine(state->supervisor().socketPath().toStdString(),
                                                {ravlo::testing::PeerScript{{"{\"ok\":true}\n"}}});
    // A stop at rest is ignored, so the state is set to one in which it counts. With nothing
    // captured, the report has fixed values that can be written out below.
    state->setStrellState(StrellState::preparing());
    flow.end();
    ASSERT_TRUE(waitUntil([&] { return !state->lastIPCFailure().has_value(); }));
    const std::vector<std::string> received = engine.finish();
    EngineIdentity::shared().setPid(std::nullopt);

    ASSERT_EQ(received.size(), 1u);
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(received[0])).object();
    EXPECT_EQ(request.value("op").toString(), "report_capture");
    // JSON has a single number type, so 0 and -100 here match the 0.0 and -100.0 the report was
    // built from.
    const QJsonObject expected{{"outcome", "discarded"},   {"samples", 0},        {"seconds", 0},
                               {"peak_db", -100},          {"speech_seconds", 0}, {"frames", 0},
                               {"detected_speech", false}, {"reason", ""}};
    EXPECT_EQ(request.value("params").toObject(), expected);
}
