/*
 * Drives a dictation from the key press to the text being typed, copied, kept or dropped, mostly
 * through StepRig, which puts the application state on fakes and plays the engine on the state's
 * own socket. A test usually sets the engine's answer, speaks, releases, waits until the state is
 * no longer busy and then reads field, clipboard, journal, history, sounds, log and received
 * requests. Timeouts run on a manual clock, while sockets and thread pools run in real time, so
 * tests wait for conditions and call barrier() before they claim that a request was not sent.
 */
#include "DictationRig.h"
#include "tasks/Tasks.h"

#include "base/AppContext.h"
#include "base/DictationLog.h"
#include "base/Preferences.h"
#include "core/audio/AudioCapture.h"
#include "core/dictation/Dictation.h"
#include "core/dictation/DictationServices.h"
#include "core/dictation/RecordingRetry.h"
#include "core/state/AppState.h"
#include "core/state/KeptRecording.h"
#include "engine/supervisor/DaemonSupervisor.h"

#include "access/FocusedField.h"
#include "access/fake/FakeAccessibility.h"
#include "activity/fake/FakeProcessActivity.h"
#include "audio/fake/FakeMicrophone.h"
#include "clipboard/fake/FakeClipboard.h"
#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "engine/supervisor/EngineIdentity.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "keys/fake/FakeKeys.h"
#include "sound/fake/FakeSoundPlayer.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"
#include "typing/insertion/AccessibilityContext.h"
#include "typing/insertion/TextInjector.h"
#include "typing/text/InsertionJournal.h"

#include "core/audio/tests/Clips.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <unistd.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to sit in the
// namespace of QJsonObject, which is the global one. A failed comparison of request parameters
// then prints as one line of compact JSON.
inline void PrintTo(const QJsonObject &object, std::ostream *out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace ravlo {

// Has to stand in ravlo, the namespace of StrellState, for the same lookup to find it. In the
// anonymous namespace below it would be passed over, and a failure would not show the state's
// description.
inline void PrintTo(const StrellState &state, std::ostream *out)
{
    *out << state.describe().toStdString();
}

} // namespace ravlo

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::FakeEngine;
using ravlo::testing::FakeLiveTyper;
using ravlo::testing::LiveTyperRecord;
using ravlo::testing::ReadGate;
using ravlo::testing::RecordingSessions;
using ravlo::testing::RecordingTelemetry;
using ravlo::testing::SilentToast;
using Played = FakeSoundPlayer::Played;
using Strategy = TextInjector::Strategy;

namespace {

using ravlo::testing::silence;
using ravlo::testing::voiced;

// The process ids only link the fakes: the accessibility tree and FrontApplication must be given
// the same number, or the two disagree about which application is in front. The engine is not one
// of them, it runs under this process's real id.
constexpr qint64 kEditorPid = 42;
constexpr qint64 kVaultPid = 43;
// Two code points outside the basic plane, so four UTF-16 units for what a reader sees as one
// character. That makes a count of characters differ from QString::size().
const QString kThumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone: one character

const QJsonObject kOk{{"ok", true}};

// The samples as the engine must receive them, encoded here without the code under test.
QString base64Of(const std::vector<float> &samples)
{
    static_assert(std::endian::native == std::endian::little, "the expected bytes are written in machine order");
    // Each float takes 4 bytes, so the 19840 samples of spokenClip() make 79360 bytes. The buffer
    // has its full size before the copy, since memcpy does not grow it.
    QByteArray bytes(qsizetype(samples.size() * sizeof(float)), '\0');
    std::memcpy(bytes.data(), samples.data(), std::size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64());
}

// A "transcribe" reply with every required key.
QJsonObject transcribed(const QString &text, const QString &utteranceID = "u1")
{
    // The numbers are the same in each reply, so tests can compare a whole history entry: 1.25
    // becomes durationS and 0.42 latencyS. There is no "post" part, withPost() adds it. An empty
    // utteranceID stands for an engine that kept nothing of the dictation.
    return {{"ok", true},         {"text", text}, {"utterance_id", utteranceID}, {"latency_s", 0.42},
            {"duration_s", 1.25}, {"rtf", 0.1},   {"delete_backwards", 0},       {"clear_last_insertion", false}};
}

QJsonObject command(const char *action, const char *describe)
{
    return {{"action", action}, {"count", 1}, {"describe", describe}};
}

QJsonObject withPost(QJsonObject reply, const QJsonArray &commands, const QJsonArray &overflow,
                     qint64 deleteBackwards = 0)
{
    // The two lists have different effects in these tests: an entry in commands supplies the
    // summary to announce, while a delete in overflow makes the dictation act on the field.
    // delete_backwards belongs at the top level of the reply, not in "post", and replaces the 0
    // from transcribed().
    reply["post"] = QJsonObject{{"commands", commands}, {"overflow", overflow}, {"terms_applied", QJsonArray{}}};
    reply["delete_backwards"] = deleteBackwards;
    return reply;
}

// The state object on fakes with the microphone and Accessibility granted, the dictation
// services on a scripted accessibility bus, clipboard and front application, and an engine
// on the state's socket that answers the reports at once and "transcribe" as each test
// sets. In front: "Notes" (identifier "editor") with its one-line field "Dear team,", the
// caret at the end.
struct StepRig {
    // Members are initialised in the order of their declaration, not of this list. The folder,
    // preferences, clock, telemetry and accessibilityRefused are declared before world because
    // world is handed them or a lambda that reads them, and the references after world bind to its
    // parts. Moving a declaration can break the rig even though this list stays as it is.
    StepRig()
        : world(
              clock, telemetry, folder, preferences,
              [](AppState::Components &components) {
                  components.permissions.accessibilityTrusted = [] { return true; };
                  components.permissions.queryMicrophone = [](std::function<void(bool)> answer) { answer(true); };
              },
              nullptr, std::make_unique<RecordingSessions>(), [this] { return accessibilityRefused; }),
          accessibility(world.accessibility), clipboard(world.clipboard), frontApp(world.frontApp), keys(world.keys),
          sounds(world.sounds), microphone(world.microphone), state(world.state), services(world.services)
    {
        // The cast holds because the object handed to world above is a RecordingSessions; passing
        // another type there would make it undefined. Ownership went to world with the unique_ptr,
        // so this pointer only observes.
        sessions = static_cast<RecordingSessions *>(&services->corrections());
        state->refreshPermissions();

        // The engine is this process: the transport's peer check compares with our own pid.
        EngineIdentity::shared().setPid(::getpid());
        // The log's location and the engine's process id are process-wide, not part of one rig.
        // When a test has two rigs alive, both log to the file of the one built last, so the log
        // of the first has to be read before the second is built.
        DictationLog::setLocationForTesting(logFile());
        startEngine();

        accessibility.addApplication(kEditorPid, "Notes", "Draft — Notes");
        accessibility.setFocusedApplication(kEditorPid);
        frontApp.setCurrent(FrontApplication{kEditorPid, "editor", "Notes", {}});
        editorField = focusField(kEditorPid, field("Dear team,"));
    }

    ~StepRig()
    {
        // The order matters. A context read held by the gate would keep waitForPools() from
        // returning, so the gate opens first. Once the engine is gone as well, the pools can run
        // dry, and processEvents() delivers what they posted while the members it may touch still
        // exist. The process-wide settings are cleared after that work, so that the next test
        // starts without them.
        gate.release();
        engine.reset(); // held requests end with an error
        waitForPools();
        QCoreApplication::processEvents();
        EngineIdentity::shared().setPid(std::nullopt);
        DictationLog::setLocationForTesting(std::nullopt);
    }

    // A copy would hold references into the other rig's world, and a lambda given to that world
    // captures this. The rig therefore has to stay where it was built.
    StepRig(const StepRig &) = delete;
    StepRig &operator=(const StepRig &) = delete;

    // An engine on the state's socket that answers the reports at once (and "ping").
    void startEngine()
    {
        // The path comes from the state's supervisor, so the state has to exist before this call.
        // "transcribe" and "status" get no standing answer: each test sets the first as it needs,
        // and the retry tests count on the second staying unanswered.
        engine = std::make_unique<FakeEngine>(state->supervisor().socketPath().toStdString());
        for (const char *op :
             {"warm_up", "report_capture", "report_insertion", "record_utterance", "record_discard", "ping"})
            engine->answerAlways(op, kOk);
    }

    // Until the dictation waits for its engine to come back (its mark is in the log).
    bool waitsForTheEngine() const
    {
        // Reads the log because the state cannot tell: it is busy both while the engine
        // transcribes and while the dictation waits for an engine. A test needs this sign before
        // it advances the clock or brings an engine back, otherwise it might act before the
        // failure has arrived.
        return waitUntil([this] { return logTexts().join('\n').contains("engine lost"); });
    }

    // A dictation whose engine is killed while it transcribes (its connection ends without a
    // reply), until the dictation waits for the engine to come back.
    void dictateAndLoseTheEngine()
    {
        // The request has to be at the engine before the engine is destroyed, or the failure would
        // be "not running" instead of a connection lost on the way. A failed ASSERT leaves only
        // this function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        engine->hold("transcribe");
        dictate();
        ASSERT_TRUE(waitUntil([&] { return engine->count("transcribe") == 1; }));
        engine.reset();
        ASSERT_TRUE(waitsForTheEngine());
    }

    // A new engine on the socket, answering "transcribe" with `reply`, and the supervisor saying
    // that the engine it restarted listens ("status" is held: only that signal says so).
    void engineComesBack(const QJsonObject &reply)
    {
        // The old engine is destroyed explicitly: startEngine() constructs the new one before its
        // assignment drops the old, so both would be on the same socket path for a moment. The
        // answer to "transcribe" is set before the signal, because the signal makes the dictation
        // send its recording again.
        engine.reset();
        startEngine();
        engine->answerAlways("transcribe", reply);
        emit state->supervisor().engineListening();
    }

    static FakeAccessibility::Element field(const QString &text)
    {
        // The caret is given in the units of QString::size(), and at the end of the text it leaves
        // nothing after the cursor. Tests change single members, such as editable or insertError,
        // before they pass the element to focusField().
        FakeAccessibility::Element element;
        element.text = text;
        element.caret = text.size();
        return element;
    }

    int focusField(qint64 pid, FakeAccessibility::Element element)
    {
        // Adds a new element on each call and moves the focus to it; the earlier one can still be
        // read by its id. fieldText() looks at editorField, so a caller that wants to see the new
        // field has to store the returned id there.
        element.focused = true;
        const int id = accessibility.addElement(std::move(element));
        accessibility.setFocus(pid, id);
        return id;
    }

    // A password field of "Notes" takes the focus.
    void focusPasswordField()
    {
        FakeAccessibility::Element secret = field("");
        secret.role = "password text";
        secret.secure = true;
        editorField = focusField(kEditorPid, secret);
    }

    // A password manager comes to the front with an ordinary field focused.
    void frontVault()
    {
        // The field is not marked secure, so a dictation that treats this target as sensitive has
        // to go by the application and not by the field. Retry tests also use it simply to move
        // the focus away from the editor.
        accessibility.addApplication(kVaultPid, "KeePassXC", "Passwords — KeePassXC");
        accessibility.setFocusedApplication(kVaultPid);
        frontApp.setCurrent(FrontApplication{kVaultPid, "keepassxc", "KeePassXC", {}});
        editorField = focusField(kVaultPid, field("notes"));
    }

    // Every later context read of this rig waits for gate.release().
    void holdContextReads() { world.target->gate = &gate; }

    void changeSettings(const std::function<void(Settings &)> &change)
    {
        // The debounce timer runs on the manual clock. It has to be over before a test calls
        // timerRuns(), which takes any running timer as the sign of the wait the test is about.
        Settings settings = state->settings();
        change(settings);
        state->setSettings(settings);
        clock.advance(250ms); // the debounced save is written, its timer no longer runs
    }

    // Starts a dictation and speaks into it: 0.2 s of silence, one second of voice, 0.2 s of
    // silence (longer than the margin the trim keeps around the voice).
    void speak()
    {
        // At 16000 samples a second, 3200 samples are 0.2 s and ten chunks of 1600 are one second,
        // 22400 samples in all. The trim leaves 19840 of them; spokenClip() rebuilds exactly
        // those, so the two functions have to change together.
        state->beginDictation();
        ASSERT_EQ(state->strellState(), StrellState::listening());
        microphone->push(silence(3200));
        for (int i = 0; i < 10; ++i)
            microphone->push(voiced(1600));
        microphone->push(silence(3200));
    }

    // Releases the trigger: the clip is accepted and handed over.
    void release()
    {
        // Returns while the dictation is still busy; the context, the encoding and the reply come
        // later. What the transcription is meant to find, such as a preview or a live typer, must
        // be in place before this call.
        state->endDictation();
        ASSERT_TRUE(state->strellState().isBusy()) << state->strellState().describe().toStdString();
    }

    void dictate()
    {
        // An ASSERT ends only the function it stands in. After a failed start release() therefore
        // still runs and may add a failure of its own; the first message is the one to read.
        speak();
        release();
    }

    // Until the machine rests again.
    bool settle() const
    {
        // An announcement or an error ends the busy phase just as idle does, so a test has to
        // check which of them it got. The end of the wait does not mean that the log lines or the
        // last reports have arrived.
        return waitUntil([this] { return !state->strellState().isBusy(); });
    }

    // A dictation of `reply` from the key press to the state at rest.
    void dictateReply(const QJsonObject &reply)
    {
        engine->answerAlways("transcribe", reply);
        dictate();
        ASSERT_TRUE(settle());
    }

    // The parameters of the `index`-th request of `op`, once it has arrived.
    QJsonObject paramsOf(const QString &op, std::size_t index = 0) const
    {
        // The index counts from 0, so request number index is there once the count exceeds it.
        // ASSERT cannot be used in a function that returns a value; after a timeout the failure is
        // recorded and an empty object returned, which avoids reading past the end of the list.
        if (!waitUntil([&] { return engine->count(op) > index; })) {
            ADD_FAILURE() << "no request " << op.toStdString() << " #" << index;
            return {};
        }
        return engine->received(op)[index].second.params;
    }

    // A round trip started after everything sent so far and waited for: requests started
    // before it are at the engine by the time it ends.
    void barrier()
    {
        // The flag is shared with the continuation because an answer may come after a timed-out
        // wait has left this function. Tests call barrier() before they check for a count of 0:
        // without it an unwanted request might merely be on its way. It promises nothing about
        // replies, which may still be unhandled.
        const auto done = std::make_shared<bool>(false);
        state->requests().rawRequest("ping", {}, 10).then(state.get(), [done](const auto &) { *done = true; });
        ASSERT_TRUE(waitUntil([done] { return *done; }));
    }

    // Until a timer of the clock runs: a clearing wait, or the 0.4 s watch of a context read
    // (the rig has no other timer while it rests).
    bool timerRuns() const
    {
        return waitUntil([this] { return clock.activeTimerCount() > 0; });
    }

    // Answers the last request of `op` received, which the engine holds.
    void answerHeld(const QString &op, const QJsonObject &reply)
    {
        // Takes the newest request of that kind, so earlier ones that are held stay open. The
        // function returns once the answer is given, before the dictation has necessarily dealt
        // with it.
        ASSERT_TRUE(waitUntil([&] { return engine->count(op) > 0; }));
        const auto requests = engine->received(op);
        engine->answer(requests.back().first, reply);
    }

    QString logFile() const { return folder.filePath("dictation.log"); }

    // What the stale-grant check finds: the bus refuses although it is trusted.
    bool accessibilityRefused = false;

    // Each line of the dictation log without its timestamp.
    QStringList logTexts() const
    {
        QFile file(logFile());
        // A file that cannot be opened gives an empty list and no failure, so that waitUntil() can
        // poll before the first line is written.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        // section() from 1 keeps everything after the first pair of blanks. A mark that contains
        // such a pair itself, as "context read  +0ms" does, therefore stays whole.
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            texts.append(line.section(QStringLiteral("  "), 1));
        return texts;
    }

    // How often the sound `name` was played.
    int played(const QString &name) const
    {
        return int(std::count_if(sounds->played().begin(), sounds->played().end(),
                                 [&name](const Played &one) { return one.name == name; }));
    }

    int backspaces() const
    {
        // Counts the down events alone, so a press with its release counts once: 12 deleted
        // characters read as 12 and not as 24.
        int count = 0;
        for (const auto &[code, down] : keys->posted())
            count += code == TextInjector::kKeyBackspace && down ? 1 : 0;
        return count;
    }

    QStringList accessibilityEdits() const
    {
        QStringList edits;
        for (const QString &call : accessibility.calls())
            if (call.startsWith("insert ") || call.startsWith("delete ") || call.startsWith("set "))
                edits.append(call);
        return edits;
    }

    QString fieldText() const { return accessibility.element(editorField).text; }

    std::shared_ptr<LiveTyperRecord> installLiveTyper(const QString &typed, bool finishes)
    {
        // The dictation owns the typer and destroys it, so the test watches the shared record,
        // which outlives it. The text in typed is only what the typer claims to have typed, the
        // fake field does not change. Tests call this between speak() and release(), while the
        // dictation is recording.
        auto record = std::make_shared<LiveTyperRecord>();
        record->typed = typed;
        record->finishes = finishes;
        world.dictation().setLiveTyper(std::make_unique<FakeLiveTyper>(record));
        return record;
    }

    // The clip speak() hands over: the voice with the margin the trim keeps on each side.
    static std::vector<float> spokenClip()
    {
        // 1920 samples are 0.12 s, the part that is left of each 0.2 s silence. The voice is
        // joined from ten calls, as in speak(), because one call for 16000 samples need not give
        // the same wave as ten that each start anew. The sum is 1920 + 16000 + 1920 = 19840
        // samples.
        std::vector<float> clip = silence(1920);
        for (int i = 0; i < 10; ++i) {
            const std::vector<float> voice = voiced(1600);
            clip.insert(clip.end(), voice.begin(), voice.end());
        }
        const std::vector<float> tail = silence(1920);
        clip.insert(clip.end(), tail.begin(), tail.end());
        return clip;
    }

    // What the last dictation handed to its transcription.
    const AudioCapture::Diagnostics &handedDiagnostics() const
    {
        // A returned reference needs an object that outlives the call, hence the static one for
        // the case that nothing was handed over. Otherwise the reference points into the
        // dictation, so read what you need before the next dictation starts.
        static const AudioCapture::Diagnostics none;
        const auto &handed = world.dictation().handedDiagnostics();
        return handed ? *handed : none;
    }
    qint64 samplesSent() const { return world.dictation().samplesSent(); }

    // Destruction runs in reverse order: the engine goes before world, and world before the gate,
    // telemetry, clock and preferences it was given. The folder goes after all of these, so
    // nothing of them writes to it once it is removed.
    QTemporaryDir folder;
    Preferences preferences{folder.filePath("config/preferences.json")};
    ManualClock clock;
    RecordingTelemetry telemetry;
    ReadGate gate;
    ravlo::testing::DictationWorld world;
    FakeAccessibility &accessibility;
    FakeClipboard &clipboard;
    FakeFrontApp &frontApp;
    FakeKeys *keys;
    FakeSoundPlayer *sounds;
    FakeMicrophone *microphone;
    // References to the owning pointers and not to the objects, so they stay right if world
    // replaces the state or the services.
    std::unique_ptr<AppState> &state;
    std::unique_ptr<DictationServices> &services;
    RecordingSessions *sessions = nullptr;
    std::unique_ptr<FakeEngine> engine;
    // The element that fieldText() reads. It need not belong to the editor: frontVault() points it
    // at the password manager's field.
    int editorField = -1;
};

// GoogleTest builds a new object for each TEST_F, so these tests start with a fresh rig. Tests
// that take a rig through several cases use plain TEST and build a StepRig inside the loop, since
// a shared one would carry history, journal and log from case to case.
class DictationTranscriptionTest : public ::testing::Test, public StepRig {};

// --- the context and its parameters ---

TEST(AppContextParameters, OnlyTheFieldsThatAreSetAndNeverTheSecureFlagOrTheElement)
{
    // Unset and empty are different things: textAfterCursor is set to an empty string below and is
    // sent as "", while in the case with only a name the unset members produce no key at all.
    EXPECT_TRUE(contextParameters(AppContext{}).empty());

    AppContext named;
    named.appName = "Notes";
    EXPECT_EQ(contextParameters(named), (Param::Object{{"app_name", "Notes"}}));

    AppContext full;
    full.bundleIdentifier = "editor";
    full.appName = "Notes";
    full.windowTitle = "Draft";
    full.textBeforeCursor = "Dear team,";
    full.textAfterCursor = "";
    full.fieldKind = "field";
    full.isSecureField = true;
    full.focusedField = std::make_shared<const FocusedField>();
    EXPECT_EQ(contextParameters(full), (Param::Object{{"app_bundle_id", "editor"},
                                                      {"app_name", "Notes"},
                                                      {"window_title", "Draft"},
                                                      {"context_before", "Dear team,"},
                                                      {"context_after", ""},
                                                      {"field_kind", "field"}}));
}

TEST_F(DictationTranscriptionTest, ADictationNotStartedHasTheEmptyContextKnown)
{
    // The parts are given by position, in the order in which DictationParts declares them. This
    // dictation is built beside the rig's own and not begun, so no read is under way; its future
    // has to be ready at once, or a caller would wait for a read that was not started.
    DictationParts parts{*state,    clock,       state->capture(), state->hotkeys(), state->sounds(),
                         telemetry, *world.link, *world.target,    world.live};
    bool staleGrantShown = false;
    Dictation unstarted(parts, staleGrantShown);
    QFuture<Dictation::InsertionContext> taken = unstarted.contextForInsertion();
    ASSERT_TRUE(taken.isFinished());
    EXPECT_EQ(taken.result().context, AppContext{});
    EXPECT_FALSE(taken.result().abandoned);
}

TEST_F(DictationTranscriptionTest, EveryCallerOfOneDictationGetsTheOneContextRead)
{
    // The gate is set before speak() because the read begins with the dictation and could
    // otherwise be over already. While it is held both callers have to wait, and both must then be
    // served by that one read.
    holdContextReads();
    speak();
    Dictation &flow = world.dictation();
    QFuture<Dictation::InsertionContext> first = flow.contextForInsertion();
    QFuture<Dictation::InsertionContext> second = flow.contextForInsertion();
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_FALSE(first.result().abandoned);
    EXPECT_EQ(first.result().context.appName, "Notes");
    EXPECT_EQ(first.result().context.textBeforeCursor, "Dear team,");
    EXPECT_EQ(second.result().context, first.result().context);
    EXPECT_FALSE(second.result().abandoned);

    QFuture<Dictation::InsertionContext> later = flow.contextForInsertion();
    ASSERT_TRUE(later.isFinished()) << "a later caller is answered at once";
    EXPECT_EQ(later.result().context, first.result().context);

    // The end of the 0.4 s wait no longer matters.
    clock.advance(400ms);
    QFuture<Dictation::InsertionContext> afterWait = flow.contextForInsertion();
    ASSERT_TRUE(afterWait.isFinished());
    EXPECT_FALSE(afterWait.result().abandoned);
    EXPECT_EQ(afterWait.result().context, first.result().context);
}

TEST_F(DictationTranscriptionTest, AReadStillRunningAfterFourHundredMillisecondsIsAbandoned)
{
    holdContextReads();
    speak();
    Dictation &flow = world.dictation();
    QFuture<Dictation::InsertionContext> first = flow.contextForInsertion();
    QFuture<Dictation::InsertionContext> second = flow.contextForInsertion();
    // At 399 ms both callers still wait, at 400 ms both get the empty context marked as abandoned.
    // processEvents() gives an answer that came too early the chance to show itself before the
    // check.
    clock.advance(399ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.isFinished());

    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && second.isFinished(); }));
    // The mark says more than the empty context, which a dictation that was not started has as
    // well. An abandoned read makes the target count as sensitive, as the request test further
    // down shows.
    EXPECT_TRUE(first.result().abandoned);
    EXPECT_EQ(first.result().context, AppContext{});
    EXPECT_TRUE(second.result().abandoned);

    // The read that ends afterwards changes nothing.
    gate.release();
    // Pools and events are drained so that the late read has really delivered its result before
    // the context is asked for again. The answer must stay abandoned, or one dictation could count
    // as sensitive in one step and as ordinary in the next.
    waitForPools();
    QCoreApplication::processEvents();
    QFuture<Dictation::InsertionContext> later = flow.contextForInsertion();
    ASSERT_TRUE(later.isFinished());
    EXPECT_TRUE(later.result().abandoned);
    EXPECT_EQ(later.result().context, AppContext{});
}

// --- the "transcribe" request ---

TEST(DictationTranscriptionEncoding, LittleEndianFloatsInStandardBase64)
{
    // 1.0f is 00 00 80 3F in little-endian order: the first three bytes give "AACA" and the last
    // one, padded, "Pw==". Three samples are 12 bytes, a multiple of three, hence 16 characters
    // without padding.
    EXPECT_EQ(Dictation::encodeAudio({}), "");
    EXPECT_EQ(Dictation::encodeAudio({1.0f}), "AACAPw==");
    EXPECT_EQ(Dictation::encodeAudio({1.0f, -2.5f, 0.0f}), "AACAPwAAIMAAAAAA");
    const std::vector<float> long_(20000, 0.125f); // no line breaks however long
    const QString encoded = Dictation::encodeAudio(long_);
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_EQ(encoded, base64Of(long_));
}

TEST(DictationTranscriptionMessages, ShortMessagesOfFailedRequests)
{
    using ClientError = DaemonClient::ClientError;
    // Errors raised by the client have fixed short texts, while an error sent by the engine is
    // shown in its own words. A decoding error is put into a sentence, and its full stop comes
    // from shortMessage(), not from the error.
    struct Case {
        RequestError error;
        QString message;
    };
    const std::vector<Case> cases{
        {RequestError::client(ClientError::notRunning()), "Engine not running"},
        {RequestError::client(ClientError::timedOut()), "Engine timed out"},
        {RequestError::client(ClientError::engine("model is loading")), "model is loading"},
        {RequestError::decoding(R"(the required key "text" is missing)"),
         R"(The engine's reply could not be read: the required key "text" is missing.)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Dictation::shortMessage(c.error), c.message) << c.error.text().toStdString();
}

TEST(DictationTranscriptionParams, SensitiveTargetsSendNoContextAndKeepNoAudio)
{
    AppContext context;
    context.appName = "Notes";
    context.fieldKind = "field";
    AudioCapture::Diagnostics diagnostics;
    diagnostics.speechSeconds = 0.75;
    const Param::Object base{{"audio", "AAAA"}, {"sample_rate", qint64(16000)}, {"speech_seconds", 0.75}};
    const auto with = [&base](Param::Object extra) {
        Param::Object all = base;
        all.merge(extra);
        return all;
    };
    struct Case {
        const char *name;
        bool sensitive;
        bool retainAudio;
        QString preview;
        Param::Object expected;
    };
    // A sensitive target outranks the setting: the third case wants the audio kept and still sends
    // "retain" as false, and the context is left out. A preview is sent for both kinds of target,
    // and an empty one leaves out the key instead of sending an empty string.
    const std::vector<Case> cases{
        {"plain", false, true, "", with({{"retain", true}, {"app_name", "Notes"}, {"field_kind", "field"}})},
        {"plain, audio not kept", false, false, "",
         with({{"retain", false}, {"app_name", "Notes"}, {"field_kind", "field"}})},
        {"sensitive", true, true, "", with({{"retain", false}})},
        {"with a preview", false, true, "hello wor",
         with({{"retain", true}, {"app_name", "Notes"}, {"field_kind", "field"}, {"preview_text", "hello wor"}})},
        {"sensitive with a preview", true, false, "hello", with({{"retain", false}, {"preview_text", "hello"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dictation::transcribeParams("AAAA", diagnostics, context, c.sensitive, c.retainAudio, c.preview),
                  c.expected);
    }
}

// The whole chain from the key to the request, for each kind of target.
TEST(DictationTranscriptionRequest, TheParamsSentForEachTarget)
{
    const QJsonObject editorContext{
        {"app_bundle_id", "editor"},      {"app_name", "Notes"}, {"window_title", "Draft — Notes"},
        {"context_before", "Dear team,"}, {"context_after", ""}, {"field_kind", "field"}};
    struct Case {
        const char *name;
        std::function<void(StepRig &)> arrange;
        bool retain;
        QJsonObject context;
        QString preview;
        QString contextMark; // the timeline mark of the context read
    };
    // An abandoned read gives the same request as a password field, without context and with
    // "retain" false, because a target that could not be read may be a sensitive one. Its mark
    // says +400ms, the moment at which the wait ran out.
    const std::vector<Case> cases{
        {"a plain field", [](StepRig &) {}, true, editorContext, "", "context read  +0ms"},
        {"a plain field, audio not kept",
         [](StepRig &rig) { rig.changeSettings([](Settings &s) { s.retainAudio = false; }); }, false, editorContext, "",
         "context read  +0ms"},
        {"a password field", [](StepRig &rig) { rig.focusPasswordField(); }, false, {}, "", "context read  +0ms"},
        {"a sensitive application", [](StepRig &rig) { rig.frontVault(); }, false, {}, "", "context read  +0ms"},
        {"an abandoned read", [](StepRig &rig) { rig.holdContextReads(); }, false, {}, "", "context read  +400ms"},
        {"with a live preview", [](StepRig &) {}, true, editorContext, "hello wor", "context read  +0ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        rig.engine->answerAlways("transcribe", transcribed("hello world"));
        c.arrange(rig);
        rig.speak();
        if (!c.preview.isEmpty())
            rig.state->setLivePreview(c.preview, 5); // the preview driver's text so far
        rig.release();
        // With the read held, the request cannot leave before the clock moves. The test first
        // waits until the timer exists, since time advanced before the timer was started would not
        // count towards its 400 ms.
        if (c.contextMark.endsWith("+400ms")) {
            ASSERT_TRUE(rig.timerRuns()) << "the wait for the read runs on the clock";
            rig.clock.advance(400ms);
        }
        const QJsonObject params = rig.paramsOf("transcribe");

        QJsonObject expected = c.context;
        expected["audio"] = base64Of(StepRig::spokenClip());
        expected["sample_rate"] = 16000;
        expected["retain"] = c.retain;
        // Taken from the hand-over and not written out as a number, because the value is measured
        // by the capture. The check that it is above 0 follows below, so a missing measurement
        // does not pass unseen.
        expected["speech_seconds"] = rig.handedDiagnostics().speechSeconds;
        if (!c.preview.isEmpty())
            expected["preview_text"] = c.preview;
        EXPECT_EQ(params, expected);
        EXPECT_EQ(rig.samplesSent(), qint64(StepRig::spokenClip().size()));
        EXPECT_GT(rig.handedDiagnostics().speechSeconds, 0);
        // Looks at the raw line because a comparison of parsed JSON numbers would not tell 16000
        // from 16000.0.
        EXPECT_TRUE(QString::fromStdString(rig.engine->received("transcribe")[0].second.line)
                        .contains(R"("sample_rate":16000)"))
            << "an integer";
        ASSERT_TRUE(rig.settle());
        // The marks are written on the thread pool, so the state can be at rest before this one is
        // in the file.
        ASSERT_TRUE(waitUntil([&] { return rig.logTexts().join('\n').contains("context read"); }));
        EXPECT_TRUE(rig.logTexts().contains(c.contextMark)) << rig.logTexts().join('\n').toStdString();
    }
}

// --- from the reply to the field ---

TEST_F(DictationTranscriptionTest, AReplyMovesTheStateOnAndTheTextIsTypedJournalledReportedAndKept)
{
    std::vector<StrellState> states;
    const QObject watching; // ends the watch with the test's body
    QObject::connect(state.get(), &AppState::strellStateChanged, &watching,
                     [&] { states.push_back(state->strellState()); });
    // Both requests are held so that the test can look at the states between them. With immediate
    // answers the insertion could be over before the first check.
    engine->hold("transcribe");
    engine->hold("report_insertion");
    dictate();
    ASSERT_TRUE(waitUntil([&] { return engine->count("transcribe") == 1; }));
    EXPECT_EQ(state->strellState(), StrellState::preparing()) << "the model's state is not known";

    // Drops the sounds of the press and the release, which leaves only the sound of the insertion
    // for the comparison below.
    sounds->clear();
    answerHeld("transcribe", transcribed("hello world"));
    ASSERT_TRUE(waitUntil([&] { return engine->count("report_insertion") == 1; }));
    EXPECT_EQ(state->strellState(), StrellState::inserting()) << "inserting until the report returns";
    EXPECT_EQ(fieldText(), "Dear team, hello world");
    // "hello world" has 11 characters. The field ends in a comma, so a blank is typed first and 12
    // are reported; the journal holds the text with that blank, history the engine's text without
    // it.
    EXPECT_EQ(paramsOf("report_insertion"),
              (QJsonObject{{"inserted", true}, {"characters", 12}, {"app", "Notes"}, {"strategy", "automatic"}}));
    // History is checked before and after the report returns, because the entry may only be made
    // once the insertion has been reported.
    EXPECT_TRUE(state->history().isEmpty());

    answerHeld("report_insertion", kOk);
    ASSERT_TRUE(settle());
    EXPECT_EQ(state->strellState(), StrellState::idle());
    const std::vector<StrellState> expected{StrellState::listening(), StrellState::speaking(),
                                            StrellState::preparing(), StrellState::transcribing(),
                                            StrellState::inserting(), StrellState::idle()};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(sounds->played(), (std::vector<Played>{{"Morse", 0.15}}));

    const std::deque<InsertionJournal::Entry> &journal = services->journal().entries();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].text, " hello world");
    EXPECT_EQ(journal[0].bundleIdentifier, "editor");

    // Compared as a whole with the entry in history, so the members that are not set here, local
    // and recording among them, have to be at their defaults.
    HistoryEntry entry;
    entry.id = "u1";
    entry.text = "hello world";
    entry.date = QDateTime::fromSecsSinceEpoch(1767258000); // the virtual wall clock: 2026-01-01 09:00 UTC
    entry.appName = "Notes";
    entry.durationS = 1.25;
    entry.latencyS = 0.42;
    ASSERT_EQ(state->history().size(), 1);
    EXPECT_EQ(state->history().front(), entry);
    EXPECT_EQ(state->lastInserted(), entry);

    EXPECT_EQ(paramsOf("record_utterance"), (QJsonObject{{"utterance_id", "u1"}}));
    ASSERT_EQ(sessions->typings.size(), 1u);
    EXPECT_EQ(sessions->typings[0], (std::pair<QString, std::optional<QString>>{" hello world", "editor"}));
    ASSERT_EQ(sessions->started.size(), 1u);
    EXPECT_EQ(sessions->started[0].utteranceID, "u1");
    EXPECT_EQ(sessions->started[0].inserted, " hello world");
    EXPECT_EQ(sessions->started[0].appID, "editor");
    EXPECT_NE(sessions->started[0].element, nullptr);
    EXPECT_TRUE(telemetry.of("insertion_failed").empty());
    EXPECT_TRUE(clipboard.writes().isEmpty());
}

TEST_F(DictationTranscriptionTest, ACancelDuringTheRequestStillLetsTheReplyThrough)
{
    engine->hold("transcribe");
    dictate();
    ASSERT_TRUE(waitUntil([&] { return engine->count("transcribe") == 1; }));
    // Cancelling puts the state at rest but does not take back the request. As no new dictation
    // has begun, the reply still belongs to the latest one and its text is typed; the state stays
    // idle at the end.
    state->cancelDictation();
    EXPECT_EQ(state->strellState(), StrellState::idle());
    answerHeld("transcribe", transcribed("hello world"));
    ASSERT_TRUE(waitUntil([&] { return engine->count("report_insertion") == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(state->strellState(), StrellState::idle());
    EXPECT_EQ(fieldText(), "Dear team, hello world");
}

// A reply that comes once a new dictation has begun belongs to the one before: it is dropped,
// and the new dictation goes on undisturbed and types its own text.
TEST_F(DictationTranscriptionTest, AReplyOfAnEarlierDictationIsDroppedOnceANewOneBegan)
{
    engine->hold("transcribe");
    dictate();
    ASSERT_TRUE(waitUntil([&] { return engine->count("transcribe") == 1; }));
    state->cancelDictation();
    speak();
    answerHeld("transcribe", transcribed("hello world"));
    waitForPools(); // the round trip has ended and its answer is posted
    QCoreApplication::processEvents();
    // Together with the two calls above this makes the checks for "nothing happened" meaningful:
    // the round trip has ended, its answer has been handled, and a report sent by mistake would
    // have reached the engine by now.
    barrier();
    EXPECT_TRUE(state->strellState().isRecording()) << state->strellState().describe().toStdString();
    EXPECT_EQ(fieldText(), "Dear team,");
    EXPECT_EQ(engine->count("report_insertion"), 0u);
    EXPECT_TRUE(state->history().isEmpty());

    // The second dictation is still recording, so its answer can be set now. Another text and
    // another id show that nothing of the first reply was mixed into it.
    engine->answerAlways("transcribe", transcribed("good morning", "u2"));
    release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(fieldText(), "Dear team, good morning");
    ASSERT_EQ(state->history().size(), 1);
    EXPECT_EQ(state->history().front().id, "u2");
}

TEST_F(DictationTranscriptionTest, TheTwoHundredAndFirstEntryPushesOutTheOldest)
{
    QList<HistoryEntry> full;
    for (int i = 0; i < 200; ++i) {
        HistoryEntry old;
        old.id = QStringLiteral("old%1").arg(i); // newest first: old199 is the oldest
        old.text = "before";
        old.date = QDateTime::fromSecsSinceEpoch(1767000000 - i);
        full.append(old);
    }
    // History is full with old0 to old199. The new entry goes to the front and the last one drops
    // out, so afterwards index 1 holds old0 and the end of the list old198, again 200 entries.
    state->setHistory(full);
    dictateReply(transcribed("hello world", "u201"));
    ASSERT_TRUE(waitUntil([&] { return state->history().front().id == "u201"; }));
    ASSERT_EQ(state->history().size(), 200);
    EXPECT_EQ(state->history()[1].id, "old0");
    EXPECT_EQ(state->history().back().id, "old198");
}

TEST_F(DictationTranscriptionTest, WithoutAnUtteranceIDTheTextIsTypedAndReportedButNotKept)
{
    // Without an id there is no utterance to confirm with "record_utterance" and nothing to file
    // in history. Typing, the journal and the insertion report do not depend on the id and go on
    // as usual.
    dictateReply(transcribed("hello world", ""));
    EXPECT_EQ(state->strellState(), StrellState::idle());
    EXPECT_EQ(fieldText(), "Dear team, hello world");
    EXPECT_EQ(services->journal().entries().size(), 1u);
    EXPECT_EQ(paramsOf("report_insertion").value("inserted"), true);
    barrier();
    EXPECT_EQ(engine->count("record_utterance"), 0u);
    EXPECT_TRUE(state->history().isEmpty());
    EXPECT_EQ(state->lastInserted(), std::nullopt);
    EXPECT_TRUE(sessions->started.empty());
}

TEST(DictationTranscriptionNotInserted, TheTextGoesToTheClipboardAndTheFailureIsReported)
{
    struct Case {
        const char *name;
        std::function<void(StepRig &)> arrange;
        QString strategy;
        bool kept; // the text is copied and a history entry made; else the engine is told to forget
                   // the dictation, and nothing of it goes on the clipboard
    };
    // Failing the keys is enough in the cases that use it: the field is, or may be, a password
    // field, into which the text is typed with keys and not pasted, so no other way is left.
    const auto keysFail = [](StepRig &rig) { rig.keys->failPosting(QStringLiteral("no display")); };
    const std::vector<Case> cases{
        {"a read-only field by Accessibility",
         [](StepRig &rig) {
             // The strategy is fixed to Accessibility so that the refusal of the read-only field
             // is final and no other way of typing is tried.
             FakeAccessibility::Element readOnly = StepRig::field("Dear team,");
             readOnly.editable = false;
             rig.editorField = rig.focusField(kEditorPid, readOnly);
             rig.changeSettings([](Settings &s) { s.injection = Strategy::accessibility; });
         },
         "accessibility", true},
        {"a password field the keys cannot type into",
         [keysFail](StepRig &rig) {
             rig.focusPasswordField();
             keysFail(rig);
         },
         "automatic", false},
        {"a field whose role cannot be read, the keys failing",
         [keysFail](StepRig &rig) {
             FakeAccessibility::Element unreadable = StepRig::field("Dear team,");
             unreadable.describeError = AccessError::cannotComplete;
             rig.editorField = rig.focusField(kEditorPid, unreadable);
             keysFail(rig);
         },
         "automatic", false},
        // Whether the text went in is never known: a paste could put it in twice.
        {"a field that answered the write late and nothing since",
         [](StepRig &rig) {
             // The write ends with an error, the text does not land and the field cannot be read
             // afterwards, so the injector can neither confirm an insertion nor rule it out. The
             // text is therefore offered on the clipboard and not entered a second way.
             FakeAccessibility::Element silent = StepRig::field("Dear team,");
             silent.insertError = AccessError::cannotComplete;
             silent.insertLands = false;
             silent.textErrorAfterInsert = AccessError::cannotComplete;
             rig.editorField = rig.focusField(kEditorPid, silent);
         },
         "automatic", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        c.arrange(rig);
        const QString before = rig.fieldText();
        // The message is cleared a fixed time after this report returns. Holding the report puts
        // the start of that time into the test's hands.
        rig.engine->hold("report_insertion");
        rig.engine->answerAlways("transcribe", transcribed("ok " + kThumb));
        rig.dictate();
        ASSERT_TRUE(waitUntil([&] { return rig.engine->count("report_insertion") == 1; }));
        ASSERT_TRUE(rig.state->strellState().isAnnouncement());
        EXPECT_EQ(rig.state->strellState(),
                  StrellState::announcing(c.kept ? "Couldn't type it, copied to clipboard" : "Couldn't type it"));
        EXPECT_EQ(rig.fieldText(), before);
        // The formatted text: with a blank before it after the field's "Dear team,".
        const qint64 characters = rig.paramsOf("report_insertion").value("characters").toInteger();
        // "ok " and the emoji are 4 characters, or 5 with a blank before them. In UTF-16 units
        // they would be 7 or 8, so a count by QString::size() fails here.
        EXPECT_TRUE(characters == 4 || characters == 5) << characters << " characters, not UTF-16 units";
        if (c.kept) {
            const QString copied =
                rig.clipboard.held().isEmpty() ? QString() : QString::fromUtf8(rig.clipboard.held().first().data);
            EXPECT_TRUE(copied.endsWith("ok " + kThumb)) << copied.toStdString();
            EXPECT_EQ(DictationLog::characterCount(copied), characters);
            EXPECT_EQ(rig.clipboard.writes(), (QStringList{"clear", "text " + copied + " plain"}));
        } else {
            EXPECT_TRUE(rig.clipboard.writes().isEmpty()) << "a sensitive text went on the clipboard";
        }
        EXPECT_EQ(
            rig.telemetry.of("insertion_failed"),
            (std::vector<RecordingTelemetry::Report>{
                {"insertion_failed", "server_error", {{"strategy", c.strategy}, {"characters", double(characters)}}}}));
        EXPECT_EQ(
            rig.paramsOf("report_insertion"),
            (QJsonObject{{"inserted", false}, {"characters", characters}, {"app", "Notes"}, {"strategy", c.strategy}}));

        // Cleared 2.5 s after the report has returned, however long that took.
        rig.clock.advance(3s);
        // 3 s is longer than the 2.5 s for which the message is shown, so this check fails if the
        // time is counted from the announcement and not from the report's return.
        EXPECT_TRUE(rig.state->strellState().isAnnouncement());
        rig.answerHeld("report_insertion", kOk);
        ASSERT_TRUE(rig.timerRuns());
        EXPECT_EQ(rig.state->history().size(), c.kept ? 1 : 0) << "a text that was not typed is kept even so";
        rig.clock.advance(2499ms);
        EXPECT_TRUE(rig.state->strellState().isAnnouncement());
        rig.clock.advance(1ms);
        EXPECT_EQ(rig.state->strellState(), StrellState::idle());

        rig.barrier();
        // A text that was not typed must not be confirmed to the engine. If it may not be kept
        // either, "record_discard" makes the engine drop the utterance; a text that is kept must
        // not be discarded.
        EXPECT_EQ(rig.engine->count("record_utterance"), 0u);
        if (c.kept)
            EXPECT_EQ(rig.engine->count("record_discard"), 0u);
        else
            EXPECT_EQ(rig.paramsOf("record_discard"), (QJsonObject{{"utterance_id", "u1"}}));
        EXPECT_TRUE(rig.services->journal().entries().empty());
        EXPECT_TRUE(rig.sessions->started.empty());
        EXPECT_EQ(rig.played("Morse"), 0);
    }
}

// The context read found an ordinary field, but the injector finds a password field, or one
// whose role it cannot read (a password dialog that took the focus, or a read that timed out),
// before the request or only when it types the text. Either way the dictation is sensitive:
// nothing of it is sent or kept, the text is typed with keys, never copied, and no correction is
// watched.
TEST(DictationTranscriptionSensitive, AFieldTheInjectorFindsSensitiveDecidesForTheWholeDictation)
{
    struct Case {
        const char *name;
        bool afterTheRequest; // the field changes once "transcribe" was sent
        std::function<void(StepRig &)> change;
        bool retain;         // "retain" of the request
        QString utteranceID; // what the engine answers (none when it kept nothing)
    };
    const auto password = [](StepRig &rig) { rig.focusPasswordField(); };
    const auto roleUnreadable = [](StepRig &rig) {
        FakeAccessibility::Element field = StepRig::field("Dear team,");
        field.describeError = AccessError::cannotComplete;
        rig.editorField = rig.focusField(kEditorPid, field);
    };
    const std::vector<Case> cases{
        {"a password field before the request", false, password, false, ""},
        {"an unreadable role before the request", false, roleUnreadable, false, ""},
        {"a password field after the request", true, password, true, "u1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        const int ordinary = rig.editorField;
        rig.engine->hold("transcribe");
        rig.speak();
        // The field may change only after the context read has finished. Otherwise the read itself
        // would meet the sensitive field, and the case would no longer show that the injector's
        // own finding decides.
        const auto read = rig.world.dictation().contextTask();
        ASSERT_TRUE(read.has_value());
        ASSERT_TRUE(waitUntil([&] { return read->isFinished(); }));
        ASSERT_FALSE(read->result().isSecureField) << "the context read saw an ordinary field";
        if (!c.afterTheRequest)
            c.change(rig);
        rig.release();
        const QJsonObject params = rig.paramsOf("transcribe");
        // In the last case the request left while the field still looked ordinary, so it asked to
        // retain the audio and carried the context. That cannot be called back, which is why
        // "record_discard" has to follow. In the other two nothing was kept, so there is nothing
        // to discard.
        EXPECT_EQ(params.value("retain"), c.retain);
        EXPECT_EQ(params.contains("context_before"), c.retain) << "no context of a sensitive field";
        if (c.afterTheRequest)
            c.change(rig);
        rig.answerHeld("transcribe", transcribed("hello world", c.utteranceID));
        ASSERT_TRUE(waitUntil([&] { return rig.engine->count("report_insertion") == 1; }));
        // The report's answer, which may come back after a later request's, ends the dictation.
        ASSERT_TRUE(waitUntil([&] { return rig.state->strellState() == StrellState::idle(); }));
        rig.barrier();

        // The report's answer may reach the dictation after the barrier's.
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.state->strellState(), StrellState::idle());
        EXPECT_EQ(rig.accessibility.element(ordinary).text, "Dear team,");
        // posted() holds single key events, such as those of a paste, and texts() holds whole
        // texts typed as keys. One text and no event show that the words did not go by way of the
        // clipboard.
        EXPECT_TRUE(rig.keys->posted().isEmpty()) << "nothing pasted";
        ASSERT_EQ(rig.keys->texts().size(), 1);
        EXPECT_TRUE(rig.keys->texts().front().endsWith("hello world")) << rig.keys->texts().front().toStdString();
        EXPECT_TRUE(rig.clipboard.writes().isEmpty());
        EXPECT_EQ(rig.paramsOf("report_insertion").value("inserted"), true);
        EXPECT_TRUE(rig.services->journal().entries().empty()) << "the text was journalled";
        EXPECT_TRUE(rig.state->history().isEmpty());
        EXPECT_EQ(rig.state->lastInserted(), std::nullopt);
        EXPECT_EQ(rig.engine->count("record_utterance"), 0u);
        EXPECT_TRUE(rig.sessions->started.empty()) << "no correction watch";
        if (c.utteranceID.isEmpty())
            EXPECT_EQ(rig.engine->count("record_discard"), 0u);
        else
            EXPECT_EQ(rig.paramsOf("record_discard"), (QJsonObject{{"utterance_id", c.utteranceID}}));
    }
}

// --- replies without text ---

TEST(DictationTranscriptionEmpty, TheRejectionIsAnnouncedAndReportedAsEmpty)
{
    struct Case {
        const char *name;
        QJsonObject extra;
        QString message;
        QString reason;
    };
    // The verdict comes first: the first case has a rejected_reason too, yet the message names the
    // voice. With an accepted speaker the reason is shown, and an empty reason counts the same as
    // none.
    const QJsonObject reject{{"verdict", "reject"}, {"score", 0.2}, {"threshold", 0.5}, {"reason", "far"}};
    const QJsonObject accept{{"verdict", "accept"}, {"score", 0.9}, {"threshold", 0.5}, {"reason", "near"}};
    const std::vector<Case> cases{
        {"another voice",
         {{"speaker", reject}, {"rejected_reason", "too quiet"}},
         "Ignored, that didn't sound like your voice",
         "rejected: different speaker"},
        {"a reason",
         {{"speaker", accept}, {"rejected_reason", "too quiet"}},
         "Didn't catch that, too quiet",
         "too quiet"},
        {"an empty reason",
         {{"rejected_reason", ""}},
         "Didn't catch that, no words recognised",
         "model returned no text"},
        {"nothing said", {}, "Didn't catch that, no words recognised", "model returned no text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        QJsonObject reply = transcribed("");
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            reply[it.key()] = it.value();
        reply["duration_s"] = 1.5;
        rig.engine->hold("report_capture");
        rig.engine->answerAlways("transcribe", reply);
        rig.dictate();
        // Two reports are expected: the release sends one with the outcome "transcribing", and the
        // empty reply causes the other. Both are held, and only the return of the second starts
        // the time after which the announcement goes away.
        ASSERT_TRUE(waitUntil([&] { return rig.engine->count("report_capture") == 2; }));
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.state->strellState(), StrellState::announcing(c.message));
        EXPECT_EQ(rig.sounds->played(), (std::vector<Played>{{"Tink", 0.3}, {"Pop", 0.25}})) << "no sound of its own";

        // The release's own report and this one run side by side: they arrive in either order.
        auto reports = rig.engine->received("report_capture");
        // Sorts by outcome in descending order. "transcribing" stands after "empty" in the
        // alphabet, so the release's report lands at index 0 and that of the empty text at index
        // 1, whichever came first.
        std::sort(reports.begin(), reports.end(), [](const auto &a, const auto &b) {
            return a.second.params.value("outcome").toString() > b.second.params.value("outcome").toString();
        });
        EXPECT_EQ(reports[0].second.params.value("outcome").toString(), "transcribing");
        const AudioCapture::Diagnostics &d = rig.handedDiagnostics();
        // "seconds" is the engine's duration_s, set to 1.5 above so that it differs from the 1.24
        // s of the clip, while "samples" counts what was sent. The remaining measurements come
        // from the diagnostics of the capture.
        EXPECT_EQ(reports[1].second.params, (QJsonObject{{"outcome", "empty"},
                                                         {"samples", rig.samplesSent()},
                                                         {"seconds", 1.5},
                                                         {"peak_db", double(d.peakDb)},
                                                         {"speech_seconds", d.speechSeconds},
                                                         {"frames", d.framesAnalysed},
                                                         {"detected_speech", true},
                                                         {"reason", c.reason}}));
        // 19840 samples were sent out of 22400 captured, so the trim cut 3200 - 1920 = 1280 at
        // each end. The diagnostics go on describing the whole capture.
        EXPECT_EQ(rig.samplesSent(), 16000 + 2 * 1920) << "the trimmed clip, shorter than the capture";
        EXPECT_EQ(d.samples, 16000 + 2 * 3200);

        rig.clock.advance(3s);
        EXPECT_EQ(rig.state->strellState(), StrellState::announcing(c.message)) << "shown until the report returns";
        rig.engine->answer(reports[1].first, kOk);
        ASSERT_TRUE(rig.timerRuns());
        rig.clock.advance(2499ms);
        EXPECT_TRUE(rig.state->strellState().isAnnouncement());
        rig.clock.advance(1ms);
        EXPECT_EQ(rig.state->strellState(), StrellState::idle());
        EXPECT_EQ(rig.engine->count("report_insertion"), 0u);
        EXPECT_TRUE(rig.state->history().isEmpty());
    }
}

TEST_F(DictationTranscriptionTest, ACommandSummaryIsAnnouncedForTwoSeconds)
{
    // An empty text that comes with a command is no failed dictation: the command's summary is
    // announced with a capital letter in place of a rejection message, and no report of an empty
    // text is sent.
    dictateReply(withPost(transcribed(""), {command("undo", "undid the last edit")}, {}));
    EXPECT_EQ(state->strellState(), StrellState::announcing("Undid the last edit"));
    ASSERT_TRUE(waitUntil([&] { return engine->count("report_capture") == 1; })) << "the release's own report";
    barrier();
    EXPECT_EQ(engine->count("report_capture"), 1u) << "no report of an empty text";
    EXPECT_EQ(played("Morse"), 0) << "nothing was deleted";
    ASSERT_TRUE(timerRuns());
    clock.advance(1999ms);
    EXPECT_TRUE(state->strellState().isAnnouncement());
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

// A field whose text cannot be read while the bus says it refuses us: the grant went stale.
// Said once per run of the application, for 8 s, with its line in the dictation log.
TEST_F(DictationTranscriptionTest, AStaleGrantIsAnnouncedOnceForEightSeconds)
{
    FakeAccessibility::Element unreadable = field("Dear team,");
    // Sets up both halves of the condition: the field's text cannot be read, and the check of the
    // bus finds a refusal. The function given to world reads accessibilityRefused on each call, so
    // the flag can still be changed after the rig was built.
    unreadable.textError = -1;
    editorField = focusField(kEditorPid, unreadable);
    accessibilityRefused = true;

    // When the announcement appeared, on the virtual clock.
    std::optional<Clock::Instant> announcedAt;
    const QObject watching; // ends the watch with the test's body
    QObject::connect(state.get(), &AppState::strellStateChanged, &watching, [&] {
        if (state->strellState().isAnnouncement())
            announcedAt = clock.now();
    });
    // The field takes the text through the bus, which answered the write as done: a field that
    // cannot be read cannot deny it, so no paste follows (it could put the text in twice).
    const auto typed = [this](const QString &text) {
        engine->answerAlways("transcribe", transcribed(text));
        dictate();
        // Compared without regard to case, since the formatter cannot read what stands before the
        // caret and may start the text with a capital. The count of 1 that follows would be 2 if a
        // paste came after the write that had worked.
        ASSERT_TRUE(waitUntil([&] { return fieldText().contains(text, Qt::CaseInsensitive); }));
        ASSERT_TRUE(settle());
        EXPECT_EQ(fieldText().count(text, Qt::CaseInsensitive), 1);
        EXPECT_EQ(clipboard.writes(), QStringList{});
    };
    typed("hello world");
    ASSERT_EQ(services->context().lastSource(), "none");
    EXPECT_EQ(state->strellState(), StrellState::announcing(Dictation::kStaleGrantMessage));
    EXPECT_TRUE(world.controller->staleGrantShown());
    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(DictationLog::staleGrantLine(clock.wallNow()).mid(20)));
    ASSERT_TRUE(announcedAt.has_value());
    // Works out what is left from the moment of the announcement, so the clock ends up 7999 ms
    // after it whatever time it shows now. One millisecond more completes the 8 s.
    clock.advance(*announcedAt + 7999ms - clock.now());
    EXPECT_TRUE(state->strellState().isAnnouncement());
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());

    // The field is still unreadable and the bus still refuses, so only the remembered
    // staleGrantShown() keeps the message from appearing again.
    typed("hello again");
    EXPECT_EQ(state->strellState(), StrellState::idle()) << "shown once per run";
}

// Two dictations, "Hello there" and "However it works", into a window whose field cannot be
// read: the second goes on from what the first typed there, as after the field's own text (the
// space, the capital and the engine's context), but not in another window, and not after a
// dictation into a password field, which is not remembered.
TEST(DictationTranscriptionUnreadField, TheSecondDictationGoesOnFromWhatTheFirstTypedIntoTheWindow)
{
    constexpr quint64 kNotesWindow = 0x3a00007;
    const auto inWindow = [](quint64 window) {
        return [window](StepRig &rig) {
            rig.frontApp.setCurrent(FrontApplication{kEditorPid, "editor", "Notes", {}, window});
        };
    };
    const auto noBus = [](StepRig &rig) { rig.accessibility.setTrusted(false); };
    struct Case {
        const char *name;
        std::function<void(StepRig &)> beforeFirst;
        std::function<void(StepRig &)> beforeSecond;
        QString second;                       // the second dictation as typed
        std::optional<QString> contextBefore; // the "context_before" of its request
    };
    // After "Hello there" in the same window the second text goes on with a blank and a small
    // letter. In another window it starts afresh, with a capital and no context. In the last case
    // the first text went into a password field, so nothing of it may turn up as context.
    const std::vector<Case> cases{
        {"no bus, one window", noBus, [](StepRig &) {}, " however it works", "Hello there"},
        {"no bus, another window", noBus, inWindow(kNotesWindow + 1), "However it works", std::nullopt},
        {"a password field, then no bus", [](StepRig &rig) { rig.focusPasswordField(); }, noBus, "However it works",
         std::nullopt},
    };
    // Without the bus the text is pasted, and the field asks for it; into the password field
    // keys type it.
    const auto dictateText = [](StepRig &rig, const QString &text) {
        const std::size_t reported = rig.engine->count("report_insertion");
        rig.engine->answerAlways("transcribe", transcribed(text));
        rig.dictate();
        // Either sign will do. A paste leaves the text on the clipboard and waits for the target
        // to ask for it, while typing with keys leaves the clipboard empty and goes straight on to
        // the report. The count from before is needed because it grows with each dictation.
        ASSERT_TRUE(waitUntil(
            [&] { return !rig.clipboard.held().isEmpty() || rig.engine->count("report_insertion") > reported; }));
        if (!rig.clipboard.held().isEmpty())
            rig.clipboard.targetRequestsText();
        ASSERT_TRUE(rig.settle());
        // Lets the wait before the clipboard is restored run out. Otherwise the next dictation
        // could find the first text still held and the wait above would end too early.
        rig.clock.advance(TextInjector::kRestoreAfterRequest);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        inWindow(kNotesWindow)(rig);
        c.beforeFirst(rig);
        dictateText(rig, "Hello there");
        c.beforeSecond(rig);
        rig.clock.advance(20s);
        dictateText(rig, "However it works");

        const std::deque<InsertionJournal::Entry> &journal = rig.services->journal().entries();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().text, c.second);
        // Index 1 is the request of the second dictation. The optional keeps a missing
        // "context_before" apart from one that is sent as an empty string.
        const QJsonObject params = rig.paramsOf("transcribe", 1);
        EXPECT_EQ(params.contains("context_before") ? std::optional(params.value("context_before").toString())
                                                    : std::nullopt,
                  c.contextBefore);
        const QStringList notes = rig.logTexts().filter("insertion app=");
        ASSERT_EQ(notes.size(), 2);
        EXPECT_EQ(notes[1].contains(" read=journal "), c.contextBefore.has_value()) << notes[1].toStdString();
    }
}

// A transcript of only blanks formats to nothing: there is nothing to type or to copy, so the
// user's clipboard stays as it was and no failed insertion is claimed.
TEST_F(DictationTranscriptionTest, ATextOfOnlyBlanksTouchesNeitherTheFieldNorTheClipboard)
{
    // The user's own content is put there first, because an untouched empty clipboard and one that
    // was cleared by mistake would look the same in held().
    const ClipboardContents mine{{QStringLiteral("text/plain"), QByteArray("mine")}};
    clipboard.userCopies(mine);
    dictateReply(transcribed("   "));
    barrier();
    EXPECT_EQ(clipboard.writes(), QStringList{}) << "the user's clipboard is kept";
    EXPECT_TRUE(clipboard.held() == mine);
    EXPECT_EQ(fieldText(), "Dear team,");
    EXPECT_NE(state->strellState(), StrellState::announcing("Couldn't type it, copied to clipboard"));
    EXPECT_TRUE(telemetry.of("insertion_failed").empty());
}

// --- spoken deletes ---

TEST(DictationTranscriptionDeletes, TheFirstDeleteCommandActsOnTheFieldAndTheJournal)
{
    struct Case {
        const char *name;
        Strategy strategy;
        bool busRefuses; // the field refuses deletion through the bus: Backspace instead
        bool applyCommands;
        QString journalled;  // recorded as typed into the editor before the dictation
        QStringList actions; // the overflow's actions, in order
        qint64 deleteBackwards;
        qsizetype deleted;         // characters that leave the field
        QString journalLeft;       // what the journal holds afterwards
        bool confirmFails = false; // the field's text cannot be read back after the deletion
    };
    // 24 characters, of which " this is it." is the last 12. remove_lines takes the 12 given by
    // delete_backwards and leaves "Hello there,". remove_all does not go by that number but by the
    // journalled text, here all 24.
    const QString typed = "Hello there, this is it.";
    const QStringList lines{"remove_lines"};
    const QStringList all{"remove_all"};
    // clear_formatting is not a delete and is passed over, so remove_all acts and remove_lines
    // after it does not. With delete_backwards at 3 still 24 characters go, which shows whose rule
    // was used.
    const QStringList both{"clear_formatting", "remove_all", "remove_lines"};
    // clang-format off
    const std::vector<Case> cases{
        {"remove_lines by Accessibility", Strategy::automatic, false, true, typed, lines, 12, 12, "Hello there,"},
        {"remove_lines by Backspace when the bus refuses", Strategy::paste, true, true, typed, lines, 12, 12,
         "Hello there,"},
        {"remove_lines by Accessibility only, refused", Strategy::accessibility, true, true, typed, lines, 12, 0, typed},
        {"remove_all takes the journal", Strategy::automatic, false, true, typed, all, 12, 24, ""},
        {"remove_all with nothing journalled", Strategy::automatic, false, true, "", all, 12, 0, ""},
        {"the first of both acts", Strategy::automatic, false, true, typed, both, 3, 24, ""},
        {"commands off", Strategy::automatic, false, false, typed, lines, 12, 0, typed},
        {"remove_lines by Accessibility, not confirmed", Strategy::automatic, false, true, typed, lines, 12, 12,
         "Hello there,", true},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        rig.changeSettings([&](Settings &s) {
            s.injection = c.strategy;
            s.applyVoiceCommands = c.applyCommands;
        });
        // "Dear team, " was in the field before and is not in the journal, so it has to survive
        // even remove_all.
        FakeAccessibility::Element target = StepRig::field("Dear team, " + typed);
        if (c.busRefuses)
            target.deleteError = AccessError::cannotComplete;
        // The deletion works but cannot be confirmed by reading. The journal is shortened all the
        // same and no Backspace follows, since a second deletion could take 12 characters more.
        if (c.confirmFails)
            target.textErrorAfterDelete = AccessError::cannotComplete;
        rig.editorField = rig.focusField(kEditorPid, target);
        rig.services->journal().record(c.journalled, QString("editor"));
        QJsonArray overflow;
        for (const QString &action : c.actions)
            overflow.append(command(action.toLatin1().constData(), "deleted that"));
        rig.dictateReply(
            withPost(transcribed(""), {command("remove_lines", "deleted that")}, overflow, c.deleteBackwards));

        // Backspace takes over only when the strategy permits keys. The fake keys do not edit the
        // fake field, so in that case the field looks whole and the deletion has to be read from
        // the number of presses.
        const bool byKeys = c.busRefuses && c.strategy != Strategy::accessibility;
        EXPECT_EQ(rig.fieldText(), ("Dear team, " + typed).chopped(byKeys ? 0 : c.deleted));
        EXPECT_EQ(rig.backspaces(), byKeys ? c.deleted : 0);
        if (c.deleted == 0 && !c.busRefuses) {
            EXPECT_TRUE(rig.accessibilityEdits().isEmpty()) << rig.accessibilityEdits().join(", ").toStdString();
            EXPECT_TRUE(rig.keys->posted().isEmpty());
            EXPECT_TRUE(rig.sessions->finishes.empty());
        } else {
            // The watch for corrections is ended whenever a deletion is attempted, also in the
            // case where the bus refuses it and no character leaves the field.
            EXPECT_EQ(rig.sessions->finishes, (std::vector<std::optional<QString>>{QString("editor")}));
        }
        const std::deque<InsertionJournal::Entry> &left = rig.services->journal().entries();
        EXPECT_EQ(left.empty() ? QString() : left.back().text, c.journalLeft);
        // The summary is announced in each case, even when nothing could be deleted; the sound is
        // kept for a deletion that took place.
        EXPECT_EQ(rig.state->strellState(), StrellState::announcing("Deleted that"));
        EXPECT_EQ(rig.played("Morse"), c.deleted > 0 ? 1 : 0);
    }
}

TEST(DictationTranscriptionCommands, WithCommandsOffTheFormatterTypesTheWordsAsSpoken)
{
    // The engine's reply is the same both times and holds the words as spoken. The line break is
    // made by the formatter on this side, so the setting alone decides between a break and the
    // words "new line".
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        StepRig rig;
        rig.changeSettings([&](Settings &s) { s.applyVoiceCommands = on; });
        rig.dictateReply(transcribed("one new line two"));
        EXPECT_EQ(rig.fieldText(), on ? "Dear team, one \n two" : "Dear team, one new line two");
    }
}

// --- failed requests ---

TEST(DictationTranscriptionFailure, AFailedRequestShowsItsErrorForThreeSecondsAndEndsLiveTyping)
{
    struct Case {
        const char *name;
        // None: no engine at all, not back within the wait either, so that the recording is kept.
        std::optional<QJsonObject> reply;
        QString message;
    };
    QJsonObject undecodable = transcribed("hello");
    // An empty utterance_id is a valid reply, a missing one is not: the reply as a whole then
    // counts as unreadable, and the text it does contain is not typed.
    undecodable.remove("utterance_id");
    const std::vector<Case> cases{
        {"an engine error", QJsonObject{{"ok", false}, {"error", "model crashed"}}, "model crashed"},
        {"no engine", std::nullopt, "Engine not running" + Dictation::kKeptSuffix},
        {"an undecodable reply", undecodable,
         R"(The engine's reply could not be read: the required key "utterance_id" is missing.)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        if (c.reply)
            rig.engine->answerAlways("transcribe", *c.reply);
        rig.speak();
        const std::shared_ptr<LiveTyperRecord> typer = rig.installLiveTyper("hel", true);
        if (!c.reply) {
            // The engine is taken away only after "warm_up" has reached it, so it is lost during
            // the recording and not before the dictation began.
            ASSERT_TRUE(waitUntil([&] { return rig.engine->count("warm_up") == 1; }));
            rig.engine.reset();
        }
        rig.sounds->clear();
        rig.release();
        // Without an engine the dictation does not fail at once but waits for one to come back, so
        // the clock has to be moved past that wait. A reply that is an error or cannot be read
        // ends the dictation straight away.
        if (!c.reply) {
            ASSERT_TRUE(rig.waitsForTheEngine());
            rig.clock.advance(Dictation::kEngineBackWait);
        }
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.state->strellState(), StrellState::error(c.message));
        EXPECT_EQ(rig.sounds->played().back(), (Played{"Funk", 0.3}));
        EXPECT_EQ(typer->ended, 1) << "the typer puts back the clipboard it saved";
        EXPECT_TRUE(typer->destroyed);
        EXPECT_EQ(rig.world.dictation().liveTyper(), nullptr);
        EXPECT_EQ(rig.fieldText(), "Dear team,");
        // An engine that answered, even with an error, leaves no row in history. The recording
        // that got no answer stays there so that it can be retried.
        EXPECT_EQ(rig.state->history().size(), c.reply ? 0 : 1);

        rig.clock.advance(2999ms);
        EXPECT_TRUE(rig.state->strellState().isError());
        rig.clock.advance(1ms);
        EXPECT_EQ(rig.state->strellState(), StrellState::idle());
        if (rig.engine) {
            ASSERT_TRUE(waitUntil([&] { return rig.engine->count("report_capture") == 1; })); // the release's
            rig.barrier();
            EXPECT_EQ(rig.engine->count("report_capture"), 1u) << "nothing reported";
            EXPECT_EQ(rig.engine->count("report_insertion"), 0u);
            EXPECT_EQ(rig.engine->count("record_utterance"), 0u);
        }
    }
}

// --- a transcription lost on the way ---

// The engine killed while it transcribes (the connection ends without a reply: "timed out"), or
// gone before the key is let go ("not running"): the dictation waits for the restarted engine,
// sends the recording once more and types its text into the field it began in.
TEST(DictationTranscriptionRetry, ALostTranscriptionIsSentAgainOnceTheEngineIsBackAndTyped)
{
    const struct {
        const char *name;
        bool whileTranscribing;
        bool backBeforeTheFailure; // the new engine answers "status" before any signal of it
    } cases[] = {{"killed while transcribing", true, false},
                 {"gone before the release", false, false},
                 {"killed, and back before the failure reached the dictation", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        // The new engine is up before the event loop runs again, so it already answers when the
        // dictation learns of the loss. No engineListening() is emitted here; the dictation has to
        // find the engine through "status", or it would wait for a signal that does not come.
        if (c.backBeforeTheFailure) {
            rig.engine->hold("transcribe");
            rig.dictate();
            ASSERT_TRUE(waitUntil([&] { return rig.engine->count("transcribe") == 1; }));
            rig.engine.reset();
            rig.startEngine();
            rig.engine->answerAlways("status", kOk);
            rig.engine->answerAlways("transcribe", transcribed("hello world", "u7"));
            ASSERT_TRUE(rig.settle());
            EXPECT_TRUE(rig.logTexts().join('\n').contains("request sent again"));
        } else if (c.whileTranscribing) {
            rig.engine->hold("transcribe");
            rig.dictate();
            ASSERT_TRUE(waitUntil([&] { return rig.engine->count("transcribe") == 1; }));
            rig.engine.reset();
        } else {
            rig.speak();
            ASSERT_TRUE(waitUntil([&] { return rig.engine->count("warm_up") == 1; }));
            rig.engine.reset();
            rig.release();
        }
        if (!c.backBeforeTheFailure) {
            ASSERT_TRUE(rig.waitsForTheEngine());
            EXPECT_TRUE(rig.state->strellState().isBusy()) << "no error while the engine is away";
            EXPECT_EQ(rig.fieldText(), "Dear team,");
            rig.engineComesBack(transcribed("hello world", "u7"));
            ASSERT_TRUE(rig.settle());
        }
        EXPECT_EQ(rig.state->strellState(), StrellState::idle());
        EXPECT_EQ(rig.fieldText(), "Dear team, hello world");
        // Each FakeEngine counts from zero, so this is the second try alone, sent once. It carries
        // the same clip as the first, with the context still attached.
        ASSERT_EQ(rig.engine->count("transcribe"), 1u);
        const QJsonObject sent = rig.paramsOf("transcribe");
        EXPECT_EQ(sent.value("audio").toString(), base64Of(StepRig::spokenClip()));
        EXPECT_EQ(sent.value("app_name"), "Notes");
        ASSERT_EQ(rig.state->history().size(), 1);
        EXPECT_EQ(rig.state->history().front().id, "u7");
        EXPECT_EQ(rig.state->history().front().text, "hello world");
        EXPECT_FALSE(rig.state->history().front().local);
        EXPECT_EQ(rig.paramsOf("record_utterance"), (QJsonObject{{"utterance_id", "u7"}}));
    }
}

// The text of the second try is typed only into the field the dictation began in: with the
// focus elsewhere it is kept in History (with the engine's id), nothing is typed or copied, and
// the notice says where it went.
TEST(DictationTranscriptionRetry, WithTheFocusMovedTheTextGoesToHistoryAndNothingIsTyped)
{
    constexpr quint64 kDraftWindow = 0x3a00007;
    const auto inWindow = [](quint64 window) {
        return [window](StepRig &rig) {
            rig.frontApp.setCurrent(FrontApplication{kEditorPid, "editor", "Notes", {}, window});
        };
    };
    const struct {
        const char *name;
        std::function<void(StepRig &)> move;
        // Runs before the dictation and does nothing by default. The window case needs it to give
        // the dictation a known window to begin in.
        std::function<void(StepRig &)> before = [](StepRig &) {};
    } cases[] = {
        // The bus still shows the same element focused: the window tells them apart.
        {"another window of the same application", inWindow(kDraftWindow + 1), inWindow(kDraftWindow)},
        {"another application",
         [](StepRig &rig) {
             // The other application gets an editable field with the focus, so typing there would
             // work. The text is held back only because this is not the field in which the
             // dictation began.
             rig.accessibility.addApplication(44, "Mail", "Inbox — Mail");
             rig.accessibility.setFocusedApplication(44);
             rig.frontApp.setCurrent(FrontApplication{44, "mail", "Mail", {}});
             (void)rig.focusField(44, StepRig::field("Hi"));
         }},
        {"another field of the same application",
         [](StepRig &rig) { (void)rig.focusField(kEditorPid, StepRig::field("Subject")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        c.before(rig);
        ASSERT_NO_FATAL_FAILURE(rig.dictateAndLoseTheEngine());
        c.move(rig);

        rig.engineComesBack(transcribed("hello world", "u7"));
        ASSERT_TRUE(waitUntil([&] { return !rig.state->strellState().isBusy(); }));
        EXPECT_EQ(rig.state->strellState(), StrellState::announcing(Dictation::kFocusMovedMessage));
        EXPECT_EQ(rig.state->strellState(), StrellState::announcing("The focus moved, so the text is in History"));
        EXPECT_TRUE(rig.accessibilityEdits().isEmpty()) << rig.accessibilityEdits().join(", ").toStdString();
        EXPECT_TRUE(rig.keys->posted().empty());
        EXPECT_TRUE(rig.clipboard.writes().isEmpty());
        ASSERT_EQ(rig.state->history().size(), 1);
        const HistoryEntry &kept = rig.state->history().front();
        // The text did arrive, so the entry has the engine's id and no recording to retry. As
        // nothing was inserted, neither an insertion report nor a confirmation of the utterance
        // goes out.
        EXPECT_EQ(kept.id, "u7");
        EXPECT_EQ(kept.text, "hello world");
        EXPECT_EQ(kept.appName, "Notes");
        EXPECT_EQ(kept.recording, nullptr);
        rig.barrier();
        EXPECT_EQ(rig.engine->count("report_insertion"), 0u);
        EXPECT_EQ(rig.engine->count("record_utterance"), 0u);
        EXPECT_TRUE(rig.sessions->started.empty()) << "no correction is watched";

        rig.clock.advance(Dictation::kNotInsertedShown);
        EXPECT_EQ(rig.state->strellState(), StrellState::idle());
    }
}

// When the second try fails too (an error of the engine that came back, or no engine within
// the wait), the error is shown and the recording stays in History as a row to retry; its
// "Retry" later makes it the text, kept in History and never typed.
TEST(DictationTranscriptionRetry, ASecondFailureKeepsTheRecordingWhoseRetryLaterBecomesItsText)
{
    const struct {
        const char *name;
        bool comesBack;
        QString message;
    } cases[] = {
        {"an error of the engine that came back", true, "model crashed" + Dictation::kKeptSuffix},
        {"no engine within the wait", false, "Engine timed out" + Dictation::kKeptSuffix},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.dictateAndLoseTheEngine());
        if (c.comesBack) {
            rig.engineComesBack(QJsonObject{{"ok", false}, {"error", "model crashed"}});
        } else {
            // One millisecond short of the full wait the dictation has to be busy still;
            // processEvents() would bring out a failure that came too early.
            rig.clock.advance(Dictation::kEngineBackWait - 1ms);
            QCoreApplication::processEvents();
            EXPECT_TRUE(rig.state->strellState().isBusy());
            rig.clock.advance(1ms);
        }
        ASSERT_TRUE(rig.settle());
        EXPECT_EQ(rig.state->strellState(), StrellState::error(c.message));
        EXPECT_EQ(rig.fieldText(), "Dear team,");
        if (c.comesBack) {
            EXPECT_EQ(rig.engine->count("transcribe"), 1u) << "sent again once, not twice";
        }

        ASSERT_EQ(rig.state->history().size(), 1);
        // A copy and not a reference, because the row in history changes during the retries and
        // has to be compared with how it looked before them.
        const HistoryEntry row = rig.state->history().front();
        EXPECT_TRUE(row.local);
        EXPECT_FALSE(row.retrying);
        EXPECT_TRUE(row.text.isEmpty());
        EXPECT_EQ(row.appName, "Notes");
        // 19840 samples at 16000 a second are 1.24 s. The duration has to come from the clip,
        // since no reply supplied one.
        EXPECT_DOUBLE_EQ(row.durationS, double(StepRig::spokenClip().size()) / 16000);
        ASSERT_NE(row.recording, nullptr);
        EXPECT_EQ(row.recording->samples, StepRig::spokenClip());
        // The audio is kept once, as samples, and the stored request goes without "audio", so a
        // retry has to encode the clip again. The focused element is left out of the stored
        // context; a retry from history does not type and has no use for it.
        EXPECT_FALSE(row.recording->request.count("audio"));
        EXPECT_EQ(row.recording->request.at("app_name"), Param(QStringLiteral("Notes")));
        EXPECT_EQ(row.recording->context.focusedField, nullptr);

        // Later, from History, with another application in front.
        rig.frontVault();
        if (!c.comesBack)
            rig.startEngine();
        RecordingRetry retry(*rig.state, *rig.world.link);
        // A retry that fails puts the row back as it was.
        rig.engine->answerAlways("transcribe", QJsonObject{{"ok", false}, {"error", "model crashed"}});
        // retry() sets the retrying mark before it returns, so waiting until the mark is gone is
        // enough to know that the attempt has ended.
        retry.retry(row.id);
        ASSERT_TRUE(waitUntil([&] { return !rig.state->history().front().retrying; }));
        EXPECT_EQ(rig.state->history().front(), row);

        rig.engine->hold("transcribe");
        // Counted from here because this engine has served requests already: the failed retry, and
        // in the first case the second try before it, so 2 or 1.
        const std::size_t sentBefore = rig.engine->count("transcribe");
        retry.retry(row.id);
        ASSERT_EQ(rig.state->history().size(), 1);
        EXPECT_TRUE(rig.state->history().front().retrying);
        retry.retry(row.id); // under way already: not sent twice
        ASSERT_TRUE(waitUntil([&] { return rig.engine->count("transcribe") > sentBefore; }));
        rig.answerHeld("transcribe", transcribed("hello world", "u8"));
        // The row turns into a text entry: the id becomes the engine's and the recording goes,
        // while the date stays that of the dictation and not of the retry.
        ASSERT_TRUE(waitUntil([&] { return rig.state->history().front().id == "u8"; }));
        const HistoryEntry text = rig.state->history().front();
        EXPECT_EQ(text.text, "hello world");
        EXPECT_EQ(text.recording, nullptr);
        EXPECT_FALSE(text.local);
        EXPECT_EQ(text.date, row.date);
        EXPECT_EQ(text.appName, "Notes");
        EXPECT_EQ(rig.engine->count("transcribe"), sentBefore + 1);
        const QJsonObject sent = rig.engine->received("transcribe").back().second.params;
        EXPECT_EQ(sent.value("audio").toString(), base64Of(StepRig::spokenClip()));
        EXPECT_EQ(sent.value("app_name"), "Notes");
        EXPECT_TRUE(rig.accessibilityEdits().isEmpty()) << "a retry from History types nothing";
        EXPECT_TRUE(rig.clipboard.writes().isEmpty());
    }
}

// Nothing of a dictation into a password field is kept: with the focus moved its text is given
// up, and when its second try fails no recording stays behind.
TEST(DictationTranscriptionRetry, ASensitiveDictationKeepsNothingWhenItsRetryCannotBeTyped)
{
    // With the focus moved the text has no place to go. An ordinary dictation would leave it in
    // history; this one was sensitive, so it is given up, and the notice says only that it could
    // not be typed.
    StepRig moved;
    moved.focusPasswordField();
    ASSERT_NO_FATAL_FAILURE(moved.dictateAndLoseTheEngine());
    moved.frontVault();
    moved.engineComesBack(transcribed("hunter two", ""));
    ASSERT_TRUE(waitUntil([&] { return !moved.state->strellState().isBusy(); }));
    EXPECT_EQ(moved.state->strellState(), StrellState::announcing("Couldn't type it"));
    EXPECT_TRUE(moved.state->history().isEmpty());
    EXPECT_TRUE(moved.accessibilityEdits().isEmpty());
    EXPECT_TRUE(moved.keys->texts().isEmpty());
    EXPECT_TRUE(moved.clipboard.writes().isEmpty());

    StepRig failed;
    failed.focusPasswordField();
    ASSERT_NO_FATAL_FAILURE(failed.dictateAndLoseTheEngine());
    // No engine comes back within the wait. The message has no kKeptSuffix, which matches the
    // empty history: the recording is not kept for a retry.
    failed.clock.advance(Dictation::kEngineBackWait);
    ASSERT_TRUE(failed.settle());
    EXPECT_EQ(failed.state->strellState(), StrellState::error("Engine timed out"));
    EXPECT_TRUE(failed.state->history().isEmpty());
}

// Only a failure on the way is sent again, and only for a dictation still wanted.
TEST(DictationTranscriptionRetry, NeitherAnErrorReplyNorACancelledDictationIsSentAgain)
{
    StepRig errorReply;
    // An error reply is an answer and not a loss on the way. It ends the dictation after one
    // request, without a wait for the engine and without a row in history.
    errorReply.dictateReply(QJsonObject{{"ok", false}, {"error", "model crashed"}});
    EXPECT_EQ(errorReply.state->strellState(), StrellState::error("model crashed"));
    errorReply.barrier();
    EXPECT_EQ(errorReply.engine->count("transcribe"), 1u);
    EXPECT_TRUE(errorReply.state->history().isEmpty());
    EXPECT_FALSE(errorReply.logTexts().join('\n').contains("engine lost"));

    // Cancelled while the engine transcribes, which is then killed: the error of the one try.
    StepRig cancelledFirst;
    cancelledFirst.engine->hold("transcribe");
    cancelledFirst.dictate();
    ASSERT_TRUE(waitUntil([&] { return cancelledFirst.engine->count("transcribe") == 1; }));
    // Because the cancel comes before the loss, the dictation does not start to wait for an
    // engine. The request's own error is still shown, so the state goes from idle to error.
    cancelledFirst.state->cancelDictation();
    cancelledFirst.engine.reset();
    ASSERT_TRUE(waitUntil([&] { return cancelledFirst.state->strellState().isError(); }));
    EXPECT_EQ(cancelledFirst.state->strellState(), StrellState::error("Engine timed out"));
    EXPECT_FALSE(cancelledFirst.logTexts().join('\n').contains("engine lost"));
    EXPECT_TRUE(cancelledFirst.state->history().isEmpty());

    // Cancelled while it waits for the engine: nothing is sent when the engine is back.
    StepRig cancelledWaiting;
    ASSERT_NO_FATAL_FAILURE(cancelledWaiting.dictateAndLoseTheEngine());
    cancelledWaiting.state->cancelDictation();
    EXPECT_EQ(cancelledWaiting.state->strellState(), StrellState::idle());
    cancelledWaiting.engineComesBack(transcribed("hello world"));
    // Runs whatever the signal set off before the count is checked, so that 0 means the cancelled
    // dictation had given up waiting and not that its request was still on the way.
    QCoreApplication::processEvents();
    cancelledWaiting.barrier();
    EXPECT_EQ(cancelledWaiting.engine->count("transcribe"), 0u);
    EXPECT_EQ(cancelledWaiting.state->strellState(), StrellState::idle());
    EXPECT_EQ(cancelledWaiting.fieldText(), "Dear team,");
    EXPECT_TRUE(cancelledWaiting.state->history().isEmpty());
}

// --- live typing ---

TEST(DictationTranscriptionLiveTyping, AFinishedTyperCountsAsTypedAndAnUnfinishedOneLeavesTheRest)
{
    struct Case {
        const char *name;
        QString typed;
        bool finishes;
        bool inserted;
        QString copied;
        QString message;
        QString logLine;
    };
    // The formatted text is " hello world", 12 characters. " hello" is its beginning, so after
    // those 6 only " world" is copied. The 7 characters of " yellow" are not, so there is nothing
    // to go on from and the whole text is copied.
    const std::vector<Case> cases{
        {"complete", " hello", true, true, "", "", "live typing finished: complete"},
        {"a prefix typed", " hello", false, false, " world", "Couldn't type the rest, copied to clipboard",
         "live typing finished: not typed, field gone after 6 of 12 characters"},
        {"not a prefix", " yellow", false, false, " hello world", "Couldn't type it, copied to clipboard",
         "live typing finished: not typed, field gone after 7 of 12 characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        rig.engine->answerAlways("transcribe", transcribed("hello world"));
        rig.speak();
        const std::shared_ptr<LiveTyperRecord> typer = rig.installLiveTyper(c.typed, c.finishes);
        if (!c.finishes)
            typer->stopReason = "field gone";
        rig.release();
        ASSERT_TRUE(rig.settle());
        ASSERT_TRUE(waitUntil([&] { return rig.logTexts().join('\n').contains("inserted="); }));

        // The typer is handed the complete formatted text, not just the part still to come.
        // Whether it succeeds or stops, it is ended once and destroyed with the dictation's work.
        EXPECT_EQ(typer->finished, QStringList{" hello world"});
        EXPECT_TRUE(typer->shown.isEmpty());
        EXPECT_EQ(typer->ended, 1);
        EXPECT_TRUE(typer->destroyed);
        EXPECT_EQ(rig.world.dictation().liveTyper(), nullptr);
        EXPECT_TRUE(rig.accessibilityEdits().isEmpty()) << "the injector types nothing";
        EXPECT_TRUE(rig.logTexts().contains(c.logLine)) << rig.logTexts().join('\n').toStdString();
        EXPECT_TRUE(rig.logTexts().contains(c.inserted ? "inserted=true  +0ms" : "inserted=false  +0ms"));
        EXPECT_EQ(rig.paramsOf("report_insertion").value("inserted"), c.inserted);
        if (c.inserted) {
            EXPECT_EQ(rig.state->strellState(), StrellState::idle());
            EXPECT_TRUE(rig.clipboard.writes().isEmpty());
            EXPECT_EQ(rig.services->journal().entries().size(), 1u);
        } else {
            EXPECT_EQ(rig.state->strellState(), StrellState::announcing(c.message));
            EXPECT_EQ(rig.clipboard.writes(), (QStringList{"clear", "text " + c.copied + " plain"}));
            EXPECT_TRUE(rig.services->journal().entries().empty());
        }
    }
}

TEST_F(DictationTranscriptionTest, ATyperThatTypedNothingIsEndedAndTheInjectorTypes)
{
    engine->answerAlways("transcribe", transcribed("hello world"));
    speak();
    // The typer would succeed if it were asked, so an empty finished list proves that it was not.
    // With nothing typed live there is nothing to continue, and the injector types the whole text.
    const std::shared_ptr<LiveTyperRecord> typer = installLiveTyper("", true);
    release();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(typer->finished.isEmpty());
    EXPECT_EQ(typer->ended, 1);
    EXPECT_TRUE(typer->destroyed);
    EXPECT_EQ(fieldText(), "Dear team, hello world");
}

TEST(DictationTranscriptionLiveTypingUndo, WhatTheTyperTypedIsTakenBackWhenNothingIsLeftToType)
{
    struct Case {
        const char *name;
        QJsonObject reply;
        bool takenBack;
    };
    // The typed text is taken back when the reply leaves nothing to type or when a spoken delete
    // is to act on the field. An undo in the overflow is no such delete, so what was typed live
    // stays.
    const std::vector<Case> cases{
        {"an empty reply", transcribed(""), true},
        {"a spoken delete", withPost(transcribed("and more"), {}, {command("remove_lines", "deleted that")}, 4), true},
        {"other commands", withPost(transcribed("and more"), {}, {command("undo", "undid it")}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        rig.engine->answerAlways("transcribe", c.reply);
        rig.speak();
        const std::shared_ptr<LiveTyperRecord> typer = rig.installLiveTyper(" and", true);
        // Keeps the typer from answering until answerShows(). The dictation then stands still in
        // the middle of taking back its text, where the order of the steps can be checked.
        typer->holdsShows = true;
        rig.release();
        if (c.takenBack) {
            // The flow waits until the typed text has left the field: nothing is deleted or
            // announced before.
            ASSERT_TRUE(waitUntil([&] { return !typer->shown.isEmpty(); }));
            rig.barrier();
            EXPECT_TRUE(rig.state->strellState().isBusy());
            EXPECT_TRUE(rig.accessibilityEdits().isEmpty());
            EXPECT_EQ(rig.backspaces(), 0);
            EXPECT_EQ(typer->ended, 0);
            typer->answerShows();
        }
        ASSERT_TRUE(rig.settle());
        // A list with one empty string is one request to show nothing, which is how text is taken
        // back. The empty list means that no such request was made.
        EXPECT_EQ(typer->shown, c.takenBack ? QStringList{""} : QStringList{});
        EXPECT_EQ(typer->ended, 1);
    }
}

// --- the practice page ---

TEST(DictationTranscriptionPractice, AnActivePracticePageTakesTheTextAndNothingIsReported)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "another application in front");
        StepRig rig;
        QStringList practised;
        // The sink is set in both cases, so the page is there both times. What decides is whether
        // this very process is the application in front when the dictation begins.
        rig.state->practiceSink = [&practised](const QString &text) { practised.append(text); };
        if (active)
            rig.frontApp.setCurrent(FrontApplication{QCoreApplication::applicationPid(), "ravlo", "ravlo", {}});
        rig.sounds->clear();
        rig.dictateReply(transcribed("hello world"));
        rig.barrier();
        if (active) {
            // The page gets the words as the engine sent them, without the blank they would have
            // had after the comma in the editor's field.
            EXPECT_EQ(practised, QStringList{"hello world"});
            EXPECT_EQ(rig.state->strellState(), StrellState::idle());
            EXPECT_EQ(rig.sounds->played().back(), (Played{"Morse", 0.15}));
            EXPECT_EQ(rig.fieldText(), "Dear team,");
            EXPECT_TRUE(rig.clipboard.writes().isEmpty()) << "nothing is pasted either";
            EXPECT_TRUE(rig.keys->posted().isEmpty());
            EXPECT_TRUE(rig.sessions->typings.empty());
            EXPECT_EQ(rig.engine->count("report_insertion"), 0u);
            EXPECT_EQ(rig.engine->count("record_utterance"), 0u);
            EXPECT_TRUE(rig.state->history().isEmpty());
            EXPECT_TRUE(rig.services->journal().entries().empty());
            EXPECT_TRUE(rig.telemetry.of("insertion_failed").empty());
        } else {
            EXPECT_TRUE(practised.isEmpty());
            EXPECT_EQ(rig.fieldText(), "Dear team, hello world");
            EXPECT_EQ(rig.engine->count("report_insertion"), 1u);
        }
    }
}

// The words of a dictation begun into the practice page come late (a busy engine) after the
// user has gone on to the editor: they are the page's while it is on screen, and once it has
// left the screen they are copied, never typed into the editor. Either way the next dictation,
// into the editor, types its own words and no others.
TEST(DictationTranscriptionPractice, LateWordsOfAPracticeDictationAreNeverTypedIntoTheNextApplication)
{
    struct Case {
        const char *name;
        bool pageStays; // the practice page is still on screen when the words come
    };
    for (const Case &c : {Case{"the page has left the screen", false}, Case{"the page is still on screen", true}}) {
        SCOPED_TRACE(c.name);
        StepRig rig;
        QStringList practised;
        rig.state->practiceSink = [&practised](const QString &text) { practised.append(text); };
        rig.frontApp.setCurrent(FrontApplication{QCoreApplication::applicationPid(), "ravlo", "ravlo", {}});
        // The reply is held so that the front application can change between the release and the
        // arrival of the words. By then the dictation already counts as one into the practice
        // page.
        rig.engine->hold("transcribe");
        rig.dictate();
        EXPECT_TRUE(rig.state->dictatingIntoPractice());
        ASSERT_TRUE(waitUntil([&] { return rig.engine->count("transcribe") == 1; }));

        if (!c.pageStays)
            rig.state->practiceSink = nullptr;
        rig.frontApp.setCurrent(FrontApplication{kEditorPid, "editor", "Notes", {}});
        rig.answerHeld("transcribe", transcribed("my sister will visit", "u1"));
        ASSERT_TRUE(rig.settle());
        rig.barrier();

        EXPECT_EQ(rig.fieldText(), "Dear team,");
        EXPECT_TRUE(rig.accessibilityEdits().isEmpty());
        EXPECT_TRUE(rig.keys->posted().isEmpty());
        EXPECT_EQ(rig.engine->count("report_insertion"), 0u);
        EXPECT_EQ(rig.engine->count("record_utterance"), 0u);
        EXPECT_TRUE(rig.state->history().isEmpty());
        EXPECT_TRUE(rig.services->journal().entries().empty());
        EXPECT_TRUE(rig.telemetry.of("insertion_failed").empty());
        // Neither outcome counts as an insertion, successful or failed. No such mark may therefore
        // be in the log, not even when the words were copied.
        for (const QString &line : rig.logTexts())
            EXPECT_FALSE(line.startsWith("inserted=")) << line.toStdString();
        if (c.pageStays) {
            EXPECT_EQ(practised, QStringList{"my sister will visit"});
            EXPECT_TRUE(rig.clipboard.writes().isEmpty());
            EXPECT_EQ(rig.state->strellState(), StrellState::idle());
        } else {
            EXPECT_TRUE(practised.isEmpty());
            EXPECT_EQ(rig.clipboard.writes(), (QStringList{"clear", "text my sister will visit plain"}));
            EXPECT_EQ(rig.state->strellState(), StrellState::announcing("Couldn't type it, copied to clipboard"));
            rig.clock.advance(Dictation::kNotInsertedShown);
            EXPECT_EQ(rig.state->strellState(), StrellState::idle());
        }

        // Shows that nothing of the practice dictation lingers: the target is decided afresh for
        // this one, the field receives only the new words, and the page gets no further text.
        rig.dictateReply(transcribed("our team will meet", "u2"));
        EXPECT_FALSE(rig.state->dictatingIntoPractice());
        EXPECT_EQ(rig.fieldText(), "Dear team, our team will meet");
        EXPECT_EQ(practised.size(), c.pageStays ? 1 : 0);
    }
}

// --- the dictation log ---

TEST_F(DictationTranscriptionTest, EveryStepLeavesItsMarkAndTheInsertionIsNoted)
{
    engine->hold("transcribe");
    dictate();
    ASSERT_TRUE(waitUntil([&] { return engine->count("transcribe") == 1; }));
    // The time passes between the request and the reply. Marks up to the sending must therefore
    // read +0ms and those after it +1500ms, so a step timed at the wrong place would show.
    clock.advance(1500ms);
    answerHeld("transcribe", transcribed("hello world"));
    ASSERT_TRUE(settle());
    // The marks are written on the thread pool, in any order.
    ASSERT_TRUE(waitUntil([&] { return logTexts().size() == 8; })) << logTexts().join('\n').toStdString();

    // The eight lines are seven marks and one note on the insertion. The marks are sorted before
    // the comparison because their order in the file is not fixed.
    QStringList marks;
    QStringList notes;
    for (const QString &text : logTexts()) {
        if (text.startsWith("insertion "))
            notes.append(text);
        else
            marks.append(text);
    }
    marks.sort();
    QStringList expected{"released  +0ms",          "context read  +0ms", "audio encoded  +0ms",   "request sent  +0ms",
                         "reply received  +1500ms", "formatted  +1500ms", "inserted=true  +1500ms"};
    expected.sort();
    EXPECT_EQ(marks, expected);
    // before=10 is the length of "Dear team,", and leading_space=yes is the blank typed after its
    // comma. The note gives counts and kinds and none of the text itself.
    EXPECT_EQ(notes, QStringList{"insertion app=editor before=10 chars after=empty last=mark read=range+own "
                                 "leading_space=yes via=accessibility"});
}

} // namespace
