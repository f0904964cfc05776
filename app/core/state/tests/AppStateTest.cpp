/*
 * Drives an AppState through its public calls and checks what it publishes, plays, saves and
 * sends. build() gives the state fakes and callbacks that read the fixture's flags, so a test
 * changes the outside world by assigning a flag or scripting a fake. The state's waits run on the
 * ManualClock and pass only through clock.advance(), which lets them be checked to the
 * millisecond. Engine replies travel over real sockets instead: a test sets the shared engine pid
 * to its own process, starts a scripted server and lets waitUntil() run the event loop until the
 * result is published.
 */
#include "core/state/AppState.h"
#include "core/state/tests/FakeComponents.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"

#include "base/Preferences.h"
#include "core/audio/AudioCapture.h"
#include "core/keys/HotkeyManager.h"
#include "core/keys/KeyNames.h"
#include "core/state/KeptRecording.h"
#include "core/state/StatusTicker.h"

#include "activity/fake/FakeProcessActivity.h"
#include "audio/fake/FakeMicrophone.h"
#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/ScriptedSocketServer.h"
#include "engine/supervisor/EngineIdentity.h"
#include "keys/fake/FakeKeys.h"
#include "sound/fake/FakeSoundPlayer.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::PeerScript;
using ravlo::testing::ScriptedSocketServer;
using Played = FakeSoundPlayer::Played;

namespace {

// A state object on fakes: keys, microphone, sounds and the idle-sleep lock are the scripted
// fakes, time is a ManualClock, the preferences and the engine's data folder live in a
// temporary folder, and the grants are the fixture's flags.
class AppStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    AppStateTest() { build(); }

    using MicrophoneQuery = std::function<void(std::function<void(bool)>)>;

    // A new state object; `query` replaces the fixture's at-once microphone answer.
    void build(MicrophoneQuery query = {})
    {
        preferences = std::make_unique<Preferences>(preferencesPath());
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        // Kept for scripting and inspection only. Each build() sets these three again, so a copy
        // taken before another build() still points to the earlier fakes.
        keys = fakes.keys;
        sounds = fakes.sounds;
        activity = fakes.activity;
        AppState::Components &components = fakes.components;
        // The flag is read at each call, so an assignment in a test counts from the next check on.
        // The counter lets tests tell how often the state looks, and when it has stopped looking.
        components.permissions.accessibilityTrusted = [this] {
            ++trustReads;
            return trusted;
        };
        components.permissions.accessibilityRefused = [this] { return refused; };
        // The fixture's answer comes inside the query call itself; a test that passes its own
        // query can hold the callback and answer later.
        components.permissions.queryMicrophone =
            query ? std::move(query) : [this](std::function<void(bool)> answer) { answer(microphone); };
        components.permissions.promptAccessibility = [this] { ++prompts; };
        components.permissions.hotkeysWanted = [this] { return hotkeysWanted; };
        // Moving leaves the pointer null, so an account set by a test serves one build() only.
        components.account = std::move(account);
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(components));
    }

    // The account of the next build(); none: the state's own plain one.
    std::unique_ptr<AccountState> account;

    QString preferencesPath() const { return folder.filePath("config/preferences.json"); }
    std::string socketPath() const { return state->supervisor().socketPath().toStdString(); }

    // What a fresh reader finds in the preferences file on disk.
    QJsonObject storedSettings() const
    {
        const Preferences onDisk(preferencesPath());
        // A key that was never written gives an empty object, which the tests of the save delay
        // take as "nothing saved yet".
        return onDisk.value(PreferenceKey::settings).toObject();
    }

    // Lets the thread pool and the GUI thread's queue run until `finished` holds (real socket
    // round trips; no delay of the code under test is waited for).
    static bool waitUntil(const std::function<bool()> &finished)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // The limit is 10 s of real time, not of the ManualClock, so a missing reply ends as a
        // failed test and not as a hang.
        while (!finished() && elapsed.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more after the loop, so a condition met by the last round of events still
        // counts.
        return finished();
    }

    // Turns the callback of refreshStatus() into a blocking wait, so a test can check the
    // published status on its next line.
    void refreshStatusAndWait()
    {
        bool done = false;
        state->refreshStatus([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    QTemporaryDir folder;
    ManualClock clock;
    std::unique_ptr<Preferences> preferences;
    FakeKeys *keys = nullptr;
    FakeSoundPlayer *sounds = nullptr;
    FakeProcessActivity *activity = nullptr;
    bool trusted = false;
    bool refused = false;
    bool microphone = false;
    bool hotkeysWanted = true;
    int trustReads = 0;
    int prompts = 0;
    // Declared last so that it is destroyed first, while the clock, the preferences and the flags
    // its callbacks refer to still exist.
    std::unique_ptr<AppState> state;
};

const QString kNone = QString(QChar(u'\u2014'));

// Counts the emissions of one signal.
struct SignalCount {
    template <typename Signal> SignalCount(AppState *state, Signal signal)
    {
        // The context object ends the connection when the counter is destroyed, so a later
        // emission can't write to a counter that is gone.
        QObject::connect(state, signal, &context, [this] { ++n; });
    }
    int count() const { return n; }
    QObject context;
    int n = 0;
};

} // namespace

TEST_F(AppStateTest, AFirstLaunchStartsIdleOnTheDefaults)
{
    EXPECT_EQ(state->strellState(), StrellState::idle());
    EXPECT_EQ(state->settings(), Settings{});
    EXPECT_EQ(state->permissionsGranted(), Permissions{});
    EXPECT_FALSE(state->isHandsFree());
    EXPECT_TRUE(state->history().isEmpty());
    EXPECT_EQ(state->todayWords(), 0);
    EXPECT_EQ(state->wordsPerMinute(), kNone);
    EXPECT_EQ(state->medianLatency(), kNone);
    EXPECT_EQ(state->status(), std::nullopt);
    // Nothing runs before start(): no permission read, no timer, no lock.
    EXPECT_EQ(trustReads, 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_TRUE(activity->events().isEmpty());
}

// Keys without a fixed name read as this keyboard's layout prints them.
TEST_F(AppStateTest, KeysAreNamedByTheKeyboardsLayout)
{
    keys->setLayoutName(10, "ä");
    // The layout's "ä" is shown in upper case.
    EXPECT_EQ(KeyNames::name(10), "Ä");
    // The layout's names end with the state that supplied them; after that an unnamed key is
    // called by its code.
    state.reset();
    EXPECT_EQ(KeyNames::name(10), "Key 10");
}

TEST_F(AppStateTest, LoadsTheStoredSettings)
{
    Settings stored;
    stored.playSounds = false;
    stored.trigger.mode = Trigger::Mode::doubleTap;
    preferences->setValue(PreferenceKey::settings, stored.toJson());
    // The new Preferences opens the same path, so the next state starts from what was stored
    // above.
    state.reset();
    build();
    // The expected value makes the same trip through JSON, so anything that reading adjusts counts
    // on both sides.
    EXPECT_EQ(state->settings(), Settings::fromJson(stored.toJson()));
}

TEST_F(AppStateTest, EveryAssignmentNotifiesAndTheLockFollowsTheState)
{
    SignalCount changed(state.get(), &AppState::strellStateChanged);
    state->setStrellState(StrellState::listening());
    state->setStrellState(StrellState::listening());
    // The second assignment changes nothing and still notifies, so a receiver can't take the
    // signal as proof of a new value.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(activity->events(), QStringList({"begin Dictating"})); // begun once

    state->setStrellState(StrellState::speaking());
    state->setStrellState(StrellState::announcing("Didn't catch that, too short"));
    // From listening to speaking the state stays busy and the lock is left as it is; the
    // announcement is a resting state and releases it.
    EXPECT_EQ(activity->events(), QStringList({"begin Dictating", "end Dictating"}));

    state->setStrellState(StrellState::transcribing());
    state->setStrellState(StrellState::idle());
    // Two pairs of begin and end: one for listening and speaking, one for transcribing.
    EXPECT_EQ(activity->events().size(), 4);
    EXPECT_FALSE(state->isHoldingActivity());
}

TEST_F(AppStateTest, AnErrorKeepsTheLockUntilItReturnsToIdleThreeSecondsLater)
{
    state->setStrellState(StrellState::listening());
    state->fail("Microphone access is off");
    EXPECT_EQ(state->strellState(), StrellState::error("Microphone access is off"));
    // An error is no busy state, yet it doesn't release the lock; here the release comes with the
    // return to idle.
    EXPECT_TRUE(state->isHoldingActivity());

    clock.advance(2999ms);
    EXPECT_TRUE(state->strellState().isError());
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());
    EXPECT_EQ(activity->events(), QStringList({"begin Dictating", "end Dictating"}));
}

TEST_F(AppStateTest, TheFirstFailuresWaitClearsASecondErrorTwoSecondsAfterItAppeared)
{
    state->fail("first");
    clock.advance(1s);
    state->fail("second");
    // The first failure's wait runs from 0 s to 3 s. The second error appeared at 1 s, so at 2.999
    // s it is still shown and 1 ms later it is cleared, a second before a 3 s wait of its own
    // would end.
    clock.advance(1999ms);
    EXPECT_EQ(state->strellState(), StrellState::error("second"));
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());
}

TEST_F(AppStateTest, TheErrorWaitLeavesAnyOtherStateAlone)
{
    state->fail("gone");
    clock.advance(1s);
    state->setStrellState(StrellState::listening());
    // The error's wait ends 2 s into this advance. It finds listening and leaves it, so a
    // dictation begun soon after a failure is not cut off.
    clock.advance(5s);
    EXPECT_EQ(state->strellState(), StrellState::listening());
}

TEST_F(AppStateTest, AFailurePlaysFunkOnlyWhenSoundsAreOn)
{
    for (const bool soundsOn : {true, false}) {
        SCOPED_TRACE(soundsOn);
        Settings settings = state->settings();
        settings.playSounds = soundsOn;
        state->setSettings(settings);
        // Drops what the previous round played, so the comparison below sees this failure's sound
        // alone.
        sounds->clear();
        state->fail("Couldn't start the microphone");
        const std::vector<Played> expected = soundsOn ? std::vector<Played>{{"Funk", 0.3}} : std::vector<Played>{};
        EXPECT_EQ(sounds->played(), expected);
    }
}

TEST_F(AppStateTest, FeedbackSoundsPlayAtTheirVolumes)
{
    using Sound = FeedbackSounds::Sound;
    for (const Sound sound : {Sound::tink, Sound::pop, Sound::bottle, Sound::morse, Sound::funk})
        state->sounds().play(sound);
    // play() is given no volume, so these numbers pin the level that belongs to each sound.
    const std::vector<Played> expected{{"Tink", 0.3}, {"Pop", 0.25}, {"Bottle", 0.2}, {"Morse", 0.15}, {"Funk", 0.3}};
    EXPECT_EQ(sounds->played(), expected);
}

TEST_F(AppStateTest, AnAnnouncementClearsExactlyWhenItsWaitEnds)
{
    for (const auto delay : {2000ms, 2500ms, 3500ms, 8000ms}) {
        SCOPED_TRACE(delay.count());
        state->setStrellState(StrellState::announcing("Hold right Ctrl while you speak"));
        // The caller chooses how long the message stays. Each wait has ended before the next round
        // begins, so the rounds can't clear each other's message.
        state->clearAnnouncement(delay);
        clock.advance(delay - 1ms);
        EXPECT_TRUE(state->strellState().isAnnouncement());
        clock.advance(1ms);
        EXPECT_EQ(state->strellState(), StrellState::idle());
    }
}

TEST_F(AppStateTest, AClearingWaitTakesDownWhateverAnnouncementIsShownThen)
{
    state->setStrellState(StrellState::announcing("first"));
    // The wait isn't tied to the text shown when it starts. Begun at 0 s, it ends at 3.5 s and
    // takes down the second message, which replaced the first at 2 s.
    state->clearAnnouncement(3500ms);
    clock.advance(2s);
    state->setStrellState(StrellState::announcing("second"));
    clock.advance(1500ms); // 1.5 s after the second one appeared
    EXPECT_EQ(state->strellState(), StrellState::idle());

    state->setStrellState(StrellState::announcing("third"));
    state->clearAnnouncement(2s);
    state->setStrellState(StrellState::listening());
    clock.advance(2s);
    EXPECT_EQ(state->strellState(), StrellState::listening()); // not an announcement: kept
}

TEST_F(AppStateTest, LeavingTheRecordingStatesEndsHandsFreeMode)
{
    struct Row {
        StrellState next;
        bool handsFree;
    };
    const std::vector<Row> rows{{StrellState::speaking(), true},      {StrellState::listening(), true},
                                {StrellState::transcribing(), false}, {StrellState::preparing(), false},
                                {StrellState::idle(), false},         {StrellState::error("x"), false},
                                {StrellState::announcing("x"), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.next.describe().toStdString());
        state->setStrellState(StrellState::listening());
        // Set again for each row, because a row that leaves the recording states has switched it
        // off.
        state->setHandsFree(true);
        state->setStrellState(row.next);
        EXPECT_EQ(state->isHandsFree(), row.handsFree);
    }
}

TEST_F(AppStateTest, PermissionsChangeOnlyWhenAFieldDiffers)
{
    SignalCount changed(state.get(), &AppState::permissionsGrantedChanged);
    // All the flags are false, which equals the permissions a new state starts with, so neither
    // refresh has anything to publish.
    state->refreshPermissions();
    state->refreshPermissions();
    EXPECT_EQ(changed.count(), 0);

    microphone = true;
    refused = true;              // not trusted: never stale
    state->refreshPermissions(); // the microphone's answer arrives with the query
    EXPECT_EQ(state->permissionsGranted(), (Permissions{true, false, false}));
    EXPECT_EQ(changed.count(), 1);

    // A grant is stale when it is trusted and refused at the same time. The fields stand in the
    // order microphone, accessibility, accessibilityStale, so the result is {false, true, true}.
    trusted = true;
    microphone = false;
    state->refreshPermissions(); // two fields at once: one notification
    EXPECT_EQ(state->permissionsGranted(), (Permissions{false, true, true}));
    EXPECT_EQ(changed.count(), 2);
    state->refreshPermissions();
    EXPECT_EQ(changed.count(), 2);
}

// The sound server's answer may come later than the refresh that asked for it; it is
// published on its own when it arrives, and one query runs at a time.
TEST_F(AppStateTest, ALateMicrophoneAnswerIsPublishedWhenItArrives)
{
    std::vector<std::function<void(bool)>> queries;
    state.reset();
    build([&](std::function<void(bool)> answer) { queries.push_back(std::move(answer)); });
    SignalCount changed(state.get(), &AppState::permissionsGrantedChanged);

    state->refreshPermissions();
    state->refreshPermissions();
    // The second refresh found the first query still unanswered and started no other.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_FALSE(state->permissionsGranted().microphone);
    queries.front()(true);
    EXPECT_TRUE(state->permissionsGranted().microphone);
    EXPECT_EQ(changed.count(), 1);
    state->refreshPermissions(); // the next query may start now
    EXPECT_EQ(queries.size(), 2u);
    // While the new query is open, the last answer stays published; the grant does not fall back
    // to false in between.
    EXPECT_TRUE(state->permissionsGranted().microphone);
}

// A microphone request is answered once the query's answer is published, whether the query
// answers later, is already running, or answers at once.
TEST_F(AppStateTest, AMicrophoneRequestIsAnsweredAfterItsAnswerIsPublished)
{
    std::vector<std::function<void(bool)>> queries;
    state.reset();
    build([&](std::function<void(bool)> answer) { queries.push_back(std::move(answer)); });
    std::vector<bool> seen; // the grant each request found when it was answered

    state->refreshPermissions(); // a query runs: the request waits for it
    state->requestMicrophone([&] { seen.push_back(state->permissionsGranted().microphone); });
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_TRUE(seen.empty());
    // Answers the query that the refresh started, which serves the waiting request too.
    queries.front()(true);
    // The value is read inside the request's callback, so true proves that the grant was published
    // before the callback ran.
    EXPECT_EQ(seen, (std::vector<bool>{true}));

    state->requestMicrophone([&] { seen.push_back(state->permissionsGranted().microphone); });
    ASSERT_EQ(queries.size(), 2u); // none ran: the request starts one
    // Answers false this time, so a callback run too early would still find the true of the first
    // round.
    queries.back()(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    state.reset();
    microphone = true;
    build(); // the fixture's query answers at once
    state->requestMicrophone([&] { seen.push_back(state->permissionsGranted().microphone); });
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(AppStateTest, AGrantFiveSecondsAfterTheRequestArmsTheHotKeysWithinASecond)
{
    state->requestAccessibility();
    EXPECT_EQ(prompts, 1);
    clock.advance(5s);
    trusted = true;
    // The flag alone changes nothing: the state learns of the grant at its next check, which comes
    // within the second that follows.
    EXPECT_FALSE(state->hotkeys().isArmed());
    clock.advance(1s);
    EXPECT_TRUE(state->hotkeys().isArmed());
    EXPECT_TRUE(keys->isWatching());
    const int reads = trustReads;
    clock.advance(10s);
    EXPECT_EQ(trustReads, reads); // the checks stopped with the grant
}

TEST_F(AppStateTest, TheRequestStopsCheckingAfterSixtySeconds)
{
    state->requestAccessibility();
    clock.advance(60s);
    // The count is taken once the 60 s are over, so a single further check would show up below.
    const int reads = trustReads;
    trusted = true;
    // start() was not called, so no status tick reads the grant in these five seconds either.
    clock.advance(5s);
    EXPECT_EQ(trustReads, reads);
    EXPECT_FALSE(state->hotkeys().isArmed()); // left to the status tick
}

TEST_F(AppStateTest, OpeningTheSettingsWithoutAStaleGrantChecksOnceAfterASecond)
{
    state->openAccessibilitySettings();
    clock.advance(999ms);
    // Opening the settings reads nothing by itself; the one check comes a full second later.
    EXPECT_EQ(trustReads, 0);
    clock.advance(1ms);
    EXPECT_EQ(trustReads, 1);
    clock.advance(10s);
    EXPECT_EQ(trustReads, 1);

    // Trusted and refused together make a stale grant. It has to be published by a refresh before
    // the settings are opened, since the published grant decides between one check and repeated
    // ones.
    trusted = refused = true;
    state->refreshPermissions();
    state->openAccessibilitySettings();
    clock.advance(3s);
    // One read from the single check above, one from the refresh and three from the seconds since:
    // 1 + 1 + 3 = 5.
    EXPECT_EQ(trustReads, 5);
    refused = false;
    clock.advance(1s);
    EXPECT_FALSE(state->permissionsGranted().accessibilityStale);
    clock.advance(5s);
    // The sixth read found the grant no longer stale, and that ended the checks.
    EXPECT_EQ(trustReads, 6);
}

TEST_F(AppStateTest, HotKeysAreArmedOnlyWithTrustAndDisarmedForAJourneyWithoutKeys)
{
    state->syncHotkeys();
    EXPECT_FALSE(state->hotkeys().isArmed());
    trusted = true;
    state->syncHotkeys();
    EXPECT_TRUE(state->hotkeys().isArmed());
    hotkeysWanted = false;
    // The wish for hot keys is asked again at each sync, and a "no" takes down keys that are
    // already armed even though the trust remains.
    state->syncHotkeys();
    EXPECT_FALSE(state->hotkeys().isArmed());
    EXPECT_FALSE(keys->isWatching());
}

TEST_F(AppStateTest, StartArmsTheHotKeysAndTheTickRearmsThemOnceTrusted)
{
    state->start();
    EXPECT_EQ(trustReads >= 1, true);
    EXPECT_FALSE(state->hotkeys().isArmed());
    EXPECT_TRUE(state->statusTicker().isRunning());

    trusted = true;
    // No access request is running here, so it is the status ticker that notices the grant and
    // arms the keys.
    clock.advance(3s);
    EXPECT_TRUE(state->permissionsGranted().accessibility);
    EXPECT_TRUE(state->hotkeys().isArmed());

    // Stops the ticker and releases the keys although the trust is still there.
    state->shutdown();
    EXPECT_FALSE(state->statusTicker().isRunning());
    EXPECT_FALSE(state->hotkeys().isArmed());
}

// An account whose launch check is counted.
class CountedAccount : public AccountState {
public:
    CountedAccount() : AccountState(State::checking) {}
    // Counts and does nothing else: the base class's start() is not called, so the account stays
    // in "checking" until the test assigns another state.
    void start() override { ++starts; }
    int starts = 0;
};

TEST_F(AppStateTest, StartRunsTheAccountsLaunchCheckOnceAndEveryAccountNoticeIsPassedOn)
{
    auto made = std::make_unique<CountedAccount>();
    // Taken before the move, because the state owns the account afterwards and the test still has
    // to reach it.
    CountedAccount *counted = made.get();
    account = std::move(made);
    build();
    ASSERT_EQ(&state->account(), counted);
    SignalCount changed(state.get(), &AppState::accountChanged);
    state->start();
    EXPECT_EQ(counted->starts, 1);

    // Every assignment notifies, the same value as well, and the address too.
    counted->setState(AccountState::State::signedIn);
    counted->setState(AccountState::State::signedIn);
    counted->setAccountEmail(QStringLiteral("ada@example.com"));
    // The two equal states and the address make three. The counter was connected before start(),
    // so the launch check added no notice.
    EXPECT_EQ(changed.count(), 3);
    state->shutdown();
    EXPECT_EQ(counted->starts, 1);
}

TEST_F(AppStateTest, ShutdownWritesAChangeMadeJustBeforeIt)
{
    Settings settings = state->settings();
    settings.autoStopOnSilence = false;
    state->setSettings(settings);
    clock.advance(100ms);
    EXPECT_TRUE(storedSettings().isEmpty()); // still in the save delay
    // The clock does not move again, so the save delay can't end by itself; the change reaches the
    // disk because shutdown writes what is pending.
    state->shutdown();
    EXPECT_EQ(storedSettings(), settings.toJson());
}

TEST_F(AppStateTest, SettingsAreSavedAfterAQuarterSecondOfQuiet)
{
    Settings settings = state->settings();
    settings.showHUD = false;
    state->setSettings(settings);
    clock.advance(200ms);
    settings.retainAudio = false;
    state->setSettings(settings);
    // The second change at 200 ms began the quarter second anew: nothing is saved at 449 ms, and
    // at 450 ms one save carries both changes.
    clock.advance(249ms);
    EXPECT_TRUE(storedSettings().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(storedSettings(), settings.toJson());
}

// Analytics are configured again only when a save carries a consent other than the last one
// handed on: off and back on within the save delay saves once and says nothing; off, then a
// save of another field, says "off" once.
TEST_F(AppStateTest, ASavedConsentChangeIsHandedOnOnce)
{
    std::vector<bool> handed;
    QObject::connect(state.get(), &AppState::diagnosticsConsentChanged, state.get(),
                     [&](bool consent) { handed.push_back(consent); });
    Settings settings = state->settings();
    settings.shareDiagnostics = false;
    state->setSettings(settings);
    clock.advance(100ms);
    settings.shareDiagnostics = true;
    state->setSettings(settings);
    // The save comes 250 ms after the second change and carries the consent that was already
    // known, so there is nothing to hand on.
    clock.advance(250ms);
    EXPECT_EQ(storedSettings(), settings.toJson());
    EXPECT_TRUE(handed.empty());

    settings.shareDiagnostics = false;
    state->setSettings(settings);
    clock.advance(250ms);
    settings.playSounds = false;
    state->setSettings(settings);
    clock.advance(250ms);
    // The save with playSounds carries the same "off" as the one before it and adds no second
    // entry.
    EXPECT_EQ(handed, std::vector<bool>{false});
    EXPECT_FALSE(state->lastKnownDiagnosticsConsent());
}

TEST_F(AppStateTest, IdenticalStatusRepliesArePublishedOnceAndAFailureOnce)
{
    // The client talks only to the process with this pid, and the scripted server runs inside the
    // test's own process.
    EngineIdentity::shared().setPid(::getpid());
    const std::string ok = "{\"ok\":true}\n";
    const std::string status = "{\"ok\":true,\"ready\":true,\"uptime_s\":%1}\n";
    SignalCount changed(state.get(), &AppState::statusChanged);
    {
        // Each refresh uses two connections, first the status and then the report of the client's
        // state, so two refreshes need four scripts in this order. The replies differ in the
        // uptime alone, 12 and 15.
        ScriptedSocketServer engine(
            socketPath(), {PeerScript{{QString::fromStdString(status).arg(12).toStdString()}}, PeerScript{{ok}},
                           PeerScript{{QString::fromStdString(status).arg(15).toStdString()}}, PeerScript{{ok}}});
        refreshStatusAndWait();
        refreshStatusAndWait();
        const std::vector<std::string> received = engine.finish();
        ASSERT_EQ(received.size(), 4u);
        EXPECT_NE(received[0].find("\"op\":\"status\""), std::string::npos);
        EXPECT_NE(received[1].find("\"op\":\"report_client_state\""), std::string::npos);
        // Nothing armed the keys in this test, and the report says so to the engine.
        EXPECT_NE(received[1].find("\"hotkey_armed\":false"), std::string::npos);
        EXPECT_NE(received[1].find("\"trigger\":\"" + Trigger(Trigger::fnHold).rawValue().toStdString() + "\""),
                  std::string::npos);
    }
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(state->status());
    // A difference in uptime alone is not published, so the figure kept is the 12 of the first
    // reply; code that needs a running uptime can't take it from here.
    EXPECT_EQ(state->status()->uptimeS, 12); // the later reply looked the same

    refreshStatusAndWait(); // no engine
    refreshStatusAndWait();
    EXPECT_EQ(state->status(), std::nullopt);
    // One notice for the first status and one for its loss; the second failure finds the status
    // already empty.
    EXPECT_EQ(changed.count(), 2);
    EngineIdentity::shared().setPid(std::nullopt);
}

TEST_F(AppStateTest, TheReadinessAnnouncementIsShownOnceAndClearedAfterThreeAndAHalfSeconds)
{
    EngineIdentity::shared().setPid(::getpid());
    {
        ScriptedSocketServer engine(socketPath(),
                                    {PeerScript{{"{\"ok\":true,\"ready\":true}\n"}}, PeerScript{{"{\"ok\":true}\n"}}});
        // The readiness message needs a ready status, so one is published first. The permissions
        // and the finished setup are added below, one at a time.
        refreshStatusAndWait();
    }
    EngineIdentity::shared().setPid(std::nullopt);
    trusted = microphone = true;
    state->refreshPermissions();

    state->announceReadiness(); // setup not finished
    EXPECT_EQ(state->strellState(), StrellState::idle());

    preferences->setValue(PreferenceKey::onboarded, true);
    state->setStrellState(StrellState::listening());
    state->announceReadiness();
    // A busy state holds the message back without using it up: the next call, from idle, still
    // shows it.
    EXPECT_EQ(state->strellState(), StrellState::listening());

    state->setStrellState(StrellState::idle());
    state->announceReadiness();
    EXPECT_EQ(state->strellState(), StrellState::announcing("Ready, hold right Ctrl to dictate"));
    clock.advance(3499ms);
    EXPECT_TRUE(state->strellState().isAnnouncement());
    clock.advance(1ms);
    EXPECT_EQ(state->strellState(), StrellState::idle());

    state->announceReadiness();
    EXPECT_EQ(state->strellState(), StrellState::idle()); // once per run
    // Clearing the flag by hand allows the message once more.
    state->setHasAnnouncedReady(false);                   // the user finished setup again
    state->announceReadiness();
    EXPECT_TRUE(state->strellState().isAnnouncement());
}

TEST_F(AppStateTest, ShownHistoryIsRefreshedAndCountedForToday)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The state takes "today" from this clock while the entries are dated from the real time, so
    // both have to agree.
    clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
    const double createdAt = double(now.toSecsSinceEpoch());
    const std::string reply = QStringLiteral("{\"ok\":true,\"entries\":["
                                             "{\"id\":\"u1\",\"created_at\":%1,\"text\":\"one two three\","
                                             "\"duration_s\":3,\"latency_s\":0.4,\"edited\":false},"
                                             "{\"id\":\"u0\",\"created_at\":%2,\"text\":\"old\","
                                             "\"duration_s\":9,\"latency_s\":2,\"edited\":true}]}\n")
                                  .arg(createdAt, 0, 'f', 0)
                                  .arg(createdAt - 3 * 86400, 0, 'f', 0)
                                  .toStdString();
    EngineIdentity::shared().setPid(::getpid());
    ScriptedSocketServer engine(socketPath(), {PeerScript{{reply}}});
    // The first watcher starts a refresh by itself, which the single script above answers.
    state->watchHistory();
    EXPECT_EQ(state->historyWatchers(), 1);
    ASSERT_TRUE(waitUntil([&] { return state->history().size() == 2; }));
    EngineIdentity::shared().setPid(std::nullopt);

    EXPECT_EQ(state->history()[0].id, "u1");
    EXPECT_EQ(state->history()[1].appName, std::nullopt);
    EXPECT_TRUE(state->history()[1].edited);
    // Only "u1" counts, since "u0" is three days old: three words in 3 s make 60 a minute, and the
    // one latency is its own median.
    EXPECT_EQ(state->todayWords(), 3);
    EXPECT_EQ(state->wordsPerMinute(), "60");
    EXPECT_EQ(state->medianLatency(), "0.4s");
    state->unwatchHistory();
    // One call more than there were watchers; the count stays at 0 and doesn't turn negative.
    state->unwatchHistory();
    EXPECT_EQ(state->historyWatchers(), 0);
}

// The rows the engine cannot know (a recording not transcribed, a text it kept nothing of) are
// put back among the engine's by date at every refresh, and a recording counts for nothing
// today.
TEST_F(AppStateTest, ARefreshKeepsThisApplicationsOwnRowsInTheirPlace)
{
    const QDateTime now = QDateTime::currentDateTime();
    clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
    const double createdAt = double(now.toSecsSinceEpoch());
    const std::string reply = QStringLiteral("{\"ok\":true,\"entries\":["
                                             "{\"id\":\"u2\",\"created_at\":%1,\"text\":\"one two\","
                                             "\"duration_s\":2,\"latency_s\":0.4,\"edited\":false},"
                                             "{\"id\":\"u1\",\"created_at\":%2,\"text\":\"three\","
                                             "\"duration_s\":1,\"latency_s\":0.4,\"edited\":false}]}\n")
                                  .arg(createdAt - 10, 0, 'f', 0)
                                  .arg(createdAt - 30, 0, 'f', 0)
                                  .toStdString();
    HistoryEntry recording;
    recording.id = "local-a";
    recording.date = now.addSecs(-20);
    recording.durationS = 60; // would halve the words per minute if it counted
    recording.local = true;
    // An empty recording is enough: a pointer that isn't null is what marks the row as not
    // transcribed.
    recording.recording = std::make_shared<const KeptRecording>();
    HistoryEntry text;
    text.id = "local-b";
    text.text = "kept here";
    text.date = now.addSecs(-5);
    text.local = true;
    HistoryEntry stale;
    stale.id = "u0"; // the engine's, gone from its history since
    stale.text = "forgotten";
    stale.date = now.addSecs(-40);
    // Three rows to begin with, so the wait below for four can't be met before the reply has been
    // merged.
    state->setHistory({text, recording, stale});

    EngineIdentity::shared().setPid(::getpid());
    ScriptedSocketServer engine(socketPath(), {PeerScript{{reply}}});
    state->refreshHistory();
    ASSERT_TRUE(waitUntil([&] { return state->history().size() == 4; }));
    EngineIdentity::shared().setPid(std::nullopt);

    QStringList ids;
    for (const HistoryEntry &entry : state->history())
        ids << entry.id;
    // Newest first, at 5, 10, 20 and 30 seconds ago. The two rows marked local stay; "u0" is not
    // local and missing from the reply, so it goes.
    EXPECT_EQ(ids, QStringList({"local-b", "u2", "local-a", "u1"}));
    EXPECT_EQ(state->history()[2], recording);
    // "kept here", "one two" and "three" make 2 + 2 + 1 words. The kept text has no duration, so
    // the rate is 5 words in 3 s, or 100 a minute.
    EXPECT_EQ(state->todayWords(), 5);
    EXPECT_EQ(state->wordsPerMinute(), "100");
}

TEST(KeptRecordingLimit, BeyondTheLimitTheOldestRecordingLeavesAndTextsStay)
{
    const auto row = [](const QString &id, bool recording) {
        HistoryEntry entry;
        entry.id = id;
        entry.local = true;
        if (recording)
            entry.recording = std::make_shared<const KeptRecording>();
        return entry;
    };
    QList<HistoryEntry> history{row("t1", false)};
    // keep() puts the new row in front, so the list runs from the newest recording down to "r1",
    // with "t1" at the very end.
    for (int i = 1; i <= KeptRecording::kLimit; ++i)
        history = KeptRecording::keep(history, row(QStringLiteral("r%1").arg(i), true));
    ASSERT_EQ(history.size(), KeptRecording::kLimit + 1);
    EXPECT_EQ(history.back().id, "t1");

    // One recording too many: "r1" leaves, although the text "t1" is older still. The limit counts
    // recordings, not rows.
    history = KeptRecording::keep(history, row("r6", true));
    // A text takes no recording's place, so "r2" stays.
    history = KeptRecording::keep(history, row("t2", false));
    QStringList ids;
    for (const HistoryEntry &entry : history)
        ids << entry.id;
    EXPECT_EQ(ids, QStringList({"t2", "r6", "r5", "r4", "r3", "r2", "t1"})) << "r1, the oldest, went";
}

// When the supervisor says the engine listens, its status and the readiness check follow at
// once, on no tick (the clock never moves here); a model still loading is waited for with one
// "warm_up", after which the status is asked once more.
TEST_F(AppStateTest, TheEngineComingUpIsFollowedByItsStatusAndTheReadinessWithoutATick)
{
    const std::string ok = "{\"ok\":true}\n";
    const std::string ready = "{\"ok\":true,\"ready\":true}\n";
    // Not ready, but with a load job still running: this is the reply that makes the state send
    // "warm_up" and wait.
    const std::string loading =
        "{\"ok\":true,\"ready\":false,\"job\":{\"kind\":\"load_model\",\"state\":\"running\"}}\n";
    // A failed job is not waited for again, so the expected requests end without a second
    // "warm_up".
    const std::string failed = "{\"ok\":true,\"ready\":false,\"load_error\":\"no model\","
                               "\"job\":{\"kind\":\"load_model\",\"state\":\"failed\"}}\n";
    struct Case {
        const char *name;
        std::vector<std::string> replies; // one connection each, in order
        std::vector<std::string> ops;     // what the engine is asked, in order
        bool announced;
    };
    const Case cases[] = {
        {"ready at once", {ready, ok}, {"status", "report_client_state"}, true},
        {"loading, then ready",
         {loading, ok, "{\"ok\":true,\"resident\":true}\n", ready, ok},
         {"status", "report_client_state", "warm_up", "status", "report_client_state"},
         true},
        {"loading, then failed",
         {loading, ok, "{\"ok\":false,\"error\":\"no model\"}\n", failed, ok},
         {"status", "report_client_state", "warm_up", "status", "report_client_state"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new state, because the readiness message is shown once per state and
        // the second case would otherwise stay silent.
        build();
        trusted = microphone = true;
        state->refreshPermissions();
        preferences->setValue(PreferenceKey::onboarded, true);
        EngineIdentity::shared().setPid(::getpid());
        std::vector<PeerScript> scripts;
        for (const std::string &reply : c.replies)
            scripts.push_back(PeerScript{{reply}});
        // One script per connection, served in order, so the replies fit only if the state asks in
        // the order listed in ops.
        ScriptedSocketServer engine(socketPath(), scripts);

        // Emitted by the test in the supervisor's place, so no engine process has to be launched.
        emit state->supervisor().engineListening();
        // Announced: every request has been answered. Failed: the last report may still be
        // on its way when the load error is published.
        EXPECT_TRUE(waitUntil([&] {
            return c.announced ? state->strellState().isAnnouncement() : state->status() && state->status()->loadError;
        }));
        const std::vector<std::string> received = engine.finish();
        EngineIdentity::shared().setPid(std::nullopt);

        ASSERT_LE(received.size(), c.ops.size());
        // In the failed case the wait may end before the last report is sent, so four or five
        // requests pass; an announced case needs its full number.
        ASSERT_GE(received.size(), c.ops.size() - (c.announced ? 0 : 1));
        // Goes by what was received, so a last report that is absent in the failed case is not
        // looked up.
        for (std::size_t i = 0; i < received.size(); ++i)
            EXPECT_NE(received[i].find("\"op\":\"" + c.ops[i] + "\""), std::string::npos) << received[i];
        EXPECT_EQ(state->strellState().isAnnouncement(), c.announced);
        if (c.announced) {
            EXPECT_EQ(state->strellState(), StrellState::announcing("Ready, hold right Ctrl to dictate"));
        }
        EXPECT_EQ(state->statusTicker().pollTick(), 0); // no tick ran
    }
}
