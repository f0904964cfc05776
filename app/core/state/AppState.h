#pragma once

#include "AccountState.h"
#include "DictationGestures.h"
#include "FeedbackSounds.h"
#include "HistoryEntry.h"
#include "Pane.h"
#include "Permissions.h"
#include "PermissionsGate.h"
#include "Settings.h"
#include "StrellState.h"
#include "base/Telemetry.h"

#include "outcome/Result.h"
#include "pressure/MemoryPressure.h"

#include "clock/Clock.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class Announcer;
class AudioCapture;
class ConfigPushes;
class DaemonClient;
class DaemonSupervisor;
class EngineRequests;
class RequestError;
struct EngineStatus;
class DictationActivity;
class HotkeyManager;
class GraniteCore;
class Keys;
class LumoPreview;
class Microphone;
class ModelResidency;
class Preferences;
class ProcessActivity;
class SettingsStore;
class SoundPlayer;
class StatusTicker;

// The one model object of the application, on the GUI thread. It owns the long-lived
// components (the keys and the hot-key manager, the microphone capture, the engine supervisor
// and the requests to its engine, the sounds and the idle-sleep lock), holds the published
// state that the tray, the HUD and the windows observe, and carries the dictation operations.
//
// The behaviour lives in small collaborators that the state owns and calls: DictationActivity
// (the idle-sleep lock that follows the state), Announcer (errors and the clearing of
// announcements), FeedbackSounds, PermissionsGate (grants and hot-key arming), StatusTicker
// (the 3-second status tick), SettingsStore (the debounced settings save) and ModelResidency
// (when the speech models give their memory back).
//
// Life: constructed once (nothing runs yet: no engine, no permission read, no timer), start()
// once when launching is done, shutdown() when the application quits. Destroying the object
// only releases its members: shutdown() is the one tear-down.
//
// Published state: Q_PROPERTYs whose change signal is emitted on every assignment, except
// `permissionsGranted` and `status`, which are assigned only when they change.
//
// Requests to the engine go through requests(), on the client of the supervisor's engine; the
// requester continues with
//     continueOn(state.requests().request("warm_up", {}), context,
//                [](EngineRequests::Reply<JSONValue::Object> reply) { ... });
class AppState : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("engine/protocol/EngineStatus.h")
    Q_PROPERTY(ravlo::StrellState strellState READ strellState NOTIFY strellStateChanged)
    Q_PROPERTY(bool isHandsFree READ isHandsFree NOTIFY isHandsFreeChanged)
    Q_PROPERTY(std::optional<QString> dictatingInto READ dictatingInto NOTIFY dictatingIntoChanged)
    Q_PROPERTY(bool dictatingIntoPractice READ dictatingIntoPractice NOTIFY dictatingIntoPracticeChanged)
    Q_PROPERTY(QString livePreview READ livePreview NOTIFY livePreviewChanged)
    Q_PROPERTY(int livePreviewSettled READ livePreviewSettled NOTIFY livePreviewChanged)
    Q_PROPERTY(ravlo::Permissions permissionsGranted READ permissionsGranted NOTIFY permissionsGrantedChanged)
    Q_PROPERTY(ravlo::Settings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(std::optional<ravlo::EngineStatus> status READ status NOTIFY statusChanged)
    Q_PROPERTY(QList<ravlo::HistoryEntry> history READ history NOTIFY historyChanged)
    Q_PROPERTY(int todayWords READ todayWords NOTIFY todayWordsChanged)
    Q_PROPERTY(QString wordsPerMinute READ wordsPerMinute NOTIFY wordsPerMinuteChanged)
    Q_PROPERTY(QString medianLatency READ medianLatency NOTIFY medianLatencyChanged)
    Q_PROPERTY(bool appModelResident READ appModelResident NOTIFY appModelResidentChanged)
    Q_PROPERTY(ravlo::Pane mainPane READ mainPane WRITE setMainPane NOTIFY mainPaneChanged)
    Q_PROPERTY(bool readBrowserFields READ readBrowserFields WRITE setReadBrowserFields NOTIFY readBrowserFieldsChanged)
public:
    using Settings = ravlo::Settings;
    using Permissions = ravlo::Permissions;

    // What the state is built on. Every platform layer left empty is made by its loader (so
    // the RAVLO_<FACILITY>_BACKEND=fake switches apply); the application passes nothing but
    // the accessibility checks, tests pass fakes.
    struct Components {
        // Null: the application's preferences file (Paths::preferencesFile()), owned by the
        // state. Otherwise it must outlive the state.
        Preferences *preferences = nullptr;
        std::unique_ptr<Keys> keys;                // null: createKeys()
        std::unique_ptr<Microphone> microphone;    // null: createMicrophone()
        std::unique_ptr<SoundPlayer> sounds;       // null: createSoundPlayer()
        std::unique_ptr<ProcessActivity> activity; // null: createProcessActivity()
        // Makes the engine supervisor on the state's clock. Empty: the supervisor of the data
        // folder (JourneyMode::dataFolder(): the journey's home during a journey).
        std::function<std::unique_ptr<DaemonSupervisor>(Clock &clock)> supervisor;
        // The grants. The accessibility trust and its staleness come from the accessibility
        // layer and are connected by the application; empty, Accessibility reads as not
        // trusted. An empty microphone query is AudioCapture::requestPermission().
        PermissionsGate::Checks permissions;
        std::unique_ptr<MemoryPressure> pressure; // null: createMemoryPressure()
        // Model folders of the in-process recognizer and of the live preview instead of their
        // searches (tests); none: the hosts search.
        std::optional<QString> recognizerModel;
        std::optional<QString> previewModel;
        // The account: the account model in the application. Null: a plain AccountState, which
        // stays signed in.
        std::unique_ptr<AccountState> account;
    };

    // Time limits of the status tick's round trips, in seconds.
    static constexpr double kStatusTimeoutS = 8;
    static constexpr double kHistoryTimeoutS = 15;

    // `clock` and `telemetry` must outlive the state object. Builds every component and wires
    // them; creates the data folder (a failure is left to the components that use it) and
    // loads the stored settings.
    AppState(Clock &clock, Telemetry &telemetry, Components components, QObject *parent = nullptr);
    // As above on the loaders' platform layers, talking to the engine through `client`
    // instead of the supervisor's engine.
    AppState(DaemonClient client, Clock &clock, Telemetry &telemetry, QObject *parent = nullptr);
    ~AppState() override;

    // Start-up, once, after construction: reads the permissions, launches the engine, gives
    // the hot keys their trigger and arms them, runs the account's launch check
    // (AccountState::start), starts the 3-second status tick and runs a
    // first status and history refresh followed by the readiness check.
    //
    // Whenever the engine has come up (the supervisor's engineListening, at start and after a
    // restart) a status refresh and the readiness check follow at once, without waiting for
    // the tick. While that status says the model is still loading, one "warm_up" request waits
    // for the load to end, and one more status refresh and readiness check follow its answer.
    void start();
    // Tear-down, once, when the application quits, in this order: the pending settings save is
    // written, the status tick stops, the memory-pressure watch ends, the hot keys are
    // disarmed, the capture is stopped and its voice-activity detector reset, the preview model
    // is unloaded and the in-process model released (unless a dictation is busy), the engine
    // is stopped (which waits for it to exit).
    void shutdown();

    // --- the dictation state ---
    const StrellState &strellState() const { return strellState_; }
    // Assigns the state; every assignment notifies, even of an equal value, and runs the
    // change handler (the idle-sleep lock follows the state). A change to any state but
    // listening and speaking also ends hands-free mode and makes the hot keys forget the
    // running gesture. The dictation operations are its writers.
    void setStrellState(StrellState state);
    // Shows `message` as an error with the "Funk" sound (when sounds are on); the machine
    // returns to idle 3.0 s later if an error is still shown then.
    void fail(const QString &message);
    // Returns the machine to idle after `after` if an announcement (of any text) is shown then.
    void clearAnnouncement(std::chrono::milliseconds after);
    // The feedback sounds, played only while settings().playSounds is on.
    FeedbackSounds &sounds() { return *feedback_; }
    // Whether the idle-sleep lock is held (from the first busy or error state until idle or an
    // announcement).
    bool isHoldingActivity() const;

    bool isHandsFree() const { return isHandsFree_; }
    void setHandsFree(bool handsFree);

    // --- one dictation ---
    // The gesture entry points, called by the hot keys and by the journeys, carried out by the
    // dictation gestures the composition root gives (nothing happens before it does).
    void beginDictation();
    void endDictation();
    void cancelDictation();
    void releasedTooSoon();
    void goHandsFree();
    // `gestures` must outlive the state object, or be set back to null before it goes.
    void setDictationGestures(DictationGestures *gestures) { gestures_ = gestures; }

    // The display name of the application being dictated into; none when unknown or when it
    // is this application. Every assignment notifies.
    const std::optional<QString> &dictatingInto() const { return dictatingInto_; }
    void setDictatingInto(std::optional<QString> name);
    // The dictation goes to the setup's practice page. Every assignment notifies.
    bool dictatingIntoPractice() const { return dictatingIntoPractice_; }
    void setDictatingIntoPractice(bool practice);
    // The live preview's text and how many of its characters are settled. Every assignment
    // notifies (one signal for both).
    const QString &livePreview() const { return livePreview_; }
    int livePreviewSettled() const { return livePreviewSettled_; }
    void setLivePreview(QString text, int settled);
    // Set by the setup's practice page while it is shown: receives the practice dictation's
    // text instead of the focused field. Empty when no practice page is shown.
    std::function<void(const QString &)> practiceSink;

    // --- settings ---
    const Settings &settings() const { return settings_; }
    // Every assignment notifies and (re)starts the 250 ms save delay; the record is saved once
    // the changes have been followed by 250 ms of quiet (and at shutdown()).
    void setSettings(const Settings &settings);
    // Puts every field back to its default and saves at once (the General pane's reset).
    void resetSettings();
    // The analytics consent last handed on by a save: true at start, as the launch configures
    // analytics from the record itself. A save whose record changes it emits
    // diagnosticsConsentChanged(); a change undone within the save delay saves nothing new.
    bool lastKnownDiagnosticsConsent() const { return lastKnownDiagnosticsConsent_; }
    // Whether corrections are also learned in Chromium-based browsers (their fields are read
    // through the accessibility unlock). Starts from the preference
    // PreferenceKey::readBrowserFields (false when absent); every assignment stores the value
    // under that key at once and notifies. The settings record is not touched.
    bool readBrowserFields() const { return readBrowserFields_; }
    void setReadBrowserFields(bool read);

    // --- permissions and hot keys ---
    const Permissions &permissionsGranted() const;
    // Re-reads both grants; the record changes (and notifies) only when a field differs.
    void refreshPermissions();
    // Asks for the microphone (the microphone query; see PermissionsGate::requestMicrophone);
    // `answered` runs on the GUI thread once the answer is in permissionsGranted().
    void requestMicrophone(std::function<void()> answered);
    // The desktop's prompt, then a check each second for 60 s; on the grant the hot keys arm.
    void requestAccessibility();
    // The desktop's Accessibility settings, then a check each second for 120 s until the grant
    // is no longer stale.
    void openAccessibilitySettings();
    // Arms the hot keys (when trusted), or disarms them while a journey dictates without keys.
    void syncHotkeys();

    // --- status and history ---
    std::optional<EngineStatus> status() const;
    // One "status" round trip: a status that does not look the same as the current one is
    // published (and the engine's restart delay set back to 1 s); a failure makes the status
    // none. Then the client state is reported. `done` runs on the GUI thread at the end.
    void refreshStatus(std::function<void()> done = {});
    // One "history" round trip; on success the history is replaced by the engine's, with this
    // application's own rows (HistoryEntry::local) kept among it, and today's counters
    // recomputed, on failure nothing changes. `done` runs on the GUI thread at the end.
    void refreshHistory(std::function<void()> done = {});
    const QList<HistoryEntry> &history() const { return history_; }
    // Every assignment notifies and recomputes today's counters.
    void setHistory(QList<HistoryEntry> history);
    // The history entry of the last dictation typed in this run; none before the first.
    const std::optional<HistoryEntry> &lastInserted() const { return lastInserted_; }
    void setLastInserted(HistoryEntry entry) { lastInserted_ = std::move(entry); }
    int todayWords() const { return todayWords_; }
    QString wordsPerMinute() const { return wordsPerMinute_; }
    QString medianLatency() const { return medianLatency_; }
    // A view that shows the history appeared: it is refreshed now and on every fifth tick
    // while at least one such view is visible. unwatchHistory() when it disappears.
    void watchHistory();
    void unwatchHistory();
    int historyWatchers() const;

    // --- model residency (ModelResidency) ---
    // The in-process recognizer and the live-preview transcriber.
    GraniteCore &granite() { return *granite_; }
    LumoPreview &lumo() { return *lumo_; }
    // Whether dictations are transcribed by the in-process recognizer (live typing) rather
    // than by the engine (with the live preview): the recognizer's model is there, or a test
    // gave its folder.
    bool transcribesInAppBuild() const;
    // The in-process model is loaded: set by the live typing once its stream has begun, and
    // back to false by every release. Every assignment notifies.
    bool appModelResident() const { return appModelResident_; }
    void setAppModelResident(bool resident);
    // A release of the in-process model waits for the end of the busy dictation.
    bool releaseWhenDone() const;
    // The tray's and the Model settings' free-memory action: the preview model is unloaded,
    // the in-process model released (after the dictation, while one is busy), the engine asked
    // to release its model, the status refreshed and "engine_unloaded" reported; then `done`
    // runs on the GUI thread. Never fails.
    void releaseModel(std::function<void()> done = {});
    // Puts a precision the user pinned back to automatic; the status tick calls it once per
    // run, at the first ready status. `done` runs at the end. Never fails.
    void returnToAutomaticPrecision(std::function<void()> done = {});

    // Shows "Ready, <action> to dictate" once, when the machine rests, the user has finished
    // setup, both grants are there and the engine is ready; cleared 3.5 s later.
    void announceReadiness();
    bool hasAnnouncedReady() const { return hasAnnouncedReady_; }
    // The application sets it back to false when the user finishes setup, then announces.
    void setHasAnnouncedReady(bool announced) { hasAnnouncedReady_ = announced; }

    // --- windows ---
    // The page the main window shows; Home when the state is made, never saved. Every
    // assignment notifies.
    Pane mainPane() const { return mainPane_; }
    void setMainPane(Pane pane);
    // How windows are opened by name (see Windows.h): the tray icon installs an opener that
    // selects the name's pane, opens its window and brings the application to the front; a
    // later installation replaces it. Unset until then.
    void setWindowOpener(std::function<void(const QString &name)> opener) { windowOpener_ = std::move(opener); }
    bool hasWindowOpener() const { return bool(windowOpener_); }
    // Runs the installed opener with `name`; nothing when none is installed.
    void openWindow(const QString &name);
    // The application's "Open RAVLO" (the main window on Home, or the setup while it is not
    // finished) and its return to the setup; set by the application. Unset, they do nothing.
    void setShowHome(std::function<void()> action) { showHome_ = std::move(action); }
    void setShowSetup(std::function<void()> action) { showSetup_ = std::move(action); }
    void showHome();
    void showSetup();

    // --- account ---
    // The user's account (the account model in the application); every change notice of it is
    // passed on as accountChanged(). start() runs its launch check.
    AccountState &account() { return *account_; }
    const AccountState &account() const { return *account_; }

    // --- components ---
    HotkeyManager &hotkeys() { return *hotkeys_; }
    Keys &keys() { return *keys_; }
    Clock &clock() { return clock_; }
    Telemetry &telemetry() { return telemetry_; }
    AudioCapture &capture() { return *capture_; }
    DaemonSupervisor &supervisor() { return *supervisor_; }
    Preferences &preferences() { return preferences_; }
    StatusTicker &statusTicker() { return *ticker_; }

    // The client of the engine a supervisor launches: its socket, and as the expected peer the
    // pid of the engine this application started (EngineIdentity).
    static DaemonClient engineClient(const DaemonSupervisor &supervisor);

    // The requests to the engine, their failure reports and their client.
    EngineRequests &requests() { return *requests_; }
    // The engine's settings pushes ("config_set"), sent one after another in the order asked.
    ConfigPushes &configPushes() { return *configPushes_; }

signals:
    void strellStateChanged();
    void isHandsFreeChanged();
    void dictatingIntoChanged();
    void dictatingIntoPracticeChanged();
    void livePreviewChanged();
    void permissionsGrantedChanged();
    void settingsChanged();
    void statusChanged();
    void historyChanged();
    void todayWordsChanged();
    void wordsPerMinuteChanged();
    void medianLatencyChanged();
    void appModelResidentChanged();
    void mainPaneChanged();
    void readBrowserFieldsChanged();
    void accountChanged();
    // A save carried a new analytics consent: the composition root configures analytics again.
    void diagnosticsConsentChanged(bool consent);

private:
    AppState(std::optional<DaemonClient> client, Clock &clock, Telemetry &telemetry, Components components,
             QObject *parent);

    void wireSettingsSave();
    StatusTicker *makeTicker();
    // The state watch: a change of state (equal values dropped) out of recording ends
    // hands-free mode and the hot keys' gesture.
    void watchState(const StrellState &previous);
    void followRecording();
    void engineListening();
    void followModelLoad();
    void applyStatusReply(const Result<QByteArray, RequestError> &reply);
    void assignStatus(std::optional<EngineStatus> status);
    void reportClientState(std::function<void()> done);
    void checkPrecision();
    // Follows the memory-pressure watch from start() until shutdown().
    void watchMemoryPressure();
    void recomputeToday();

    Clock &clock_;
    Telemetry &telemetry_;
    std::unique_ptr<Preferences> ownPreferences_;
    Preferences &preferences_;
    std::unique_ptr<SettingsStore> settingsStore_;
    std::unique_ptr<Keys> keys_;
    std::unique_ptr<SoundPlayer> soundPlayer_;
    std::unique_ptr<ProcessActivity> processActivity_;
    std::unique_ptr<DaemonSupervisor> supervisor_;
    std::unique_ptr<EngineRequests> requests_;
    std::unique_ptr<ConfigPushes> configPushes_;
    std::unique_ptr<AudioCapture> capture_;
    std::unique_ptr<HotkeyManager> hotkeys_;
    std::unique_ptr<FeedbackSounds> feedback_;
    std::unique_ptr<DictationActivity> dictationActivity_;
    std::unique_ptr<Announcer> announcer_;
    std::unique_ptr<PermissionsGate> permissions_;
    std::unique_ptr<StatusTicker> ticker_;
    std::unique_ptr<MemoryPressure> pressure_;
    const bool recognizerModelGiven_;
    std::unique_ptr<GraniteCore> granite_;
    std::unique_ptr<LumoPreview> lumo_;
    std::unique_ptr<ModelResidency> residency_;
    std::unique_ptr<AccountState> account_;
    DictationGestures *gestures_ = nullptr;
    std::function<void(const QString &)> windowOpener_;
    std::function<void()> showHome_;
    std::function<void()> showSetup_;

    StrellState strellState_;
    bool isHandsFree_ = false;
    bool lastKnownDiagnosticsConsent_ = true;
    std::optional<QString> dictatingInto_;
    bool dictatingIntoPractice_ = false;
    QString livePreview_;
    int livePreviewSettled_ = 0;
    Settings settings_;
    bool readBrowserFields_ = false;
    std::unique_ptr<EngineStatus> status_; // null: none
    QList<HistoryEntry> history_;
    std::optional<HistoryEntry> lastInserted_;
    int todayWords_ = 0;
    QString wordsPerMinute_;
    QString medianLatency_;
    bool hasAnnouncedReady_ = false;
    bool checkedPrecision_ = false;
    bool awaitingModelLoad_ = false; // a "warm_up" of the engine that came up is in flight
    bool appModelResident_ = false;
    Pane mainPane_ = Pane::home;
};

} // namespace ravlo
