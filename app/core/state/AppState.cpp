/*
 * Builds the application's long-lived components, wires them together with callbacks and signals,
 * and holds the published state they share. Construction only connects the parts; start() sets
 * them running and shutdown() stops them in a fixed order. Engine replies come back as
 * continuations on this object, update the status or the history and then run the caller's `done`,
 * which is how the refreshes are chained up to the readiness check. A change of the dictation
 * state goes through setStrellState(), which brings the collaborators in line before it notifies
 * observers.
 */
#include "AppState.h"

#include "Announcer.h"
#include "ConfigPushes.h"
#include "DictationActivity.h"
#include "KeptRecording.h"
#include "ModelResidency.h"
#include "Readiness.h"
#include "SettingsStore.h"
#include "StatusTicker.h"
#include "TodayCounters.h"
#include "base/JourneyMode.h"
#include "base/Paths.h"
#include "base/Preferences.h"
#include "core/audio/AudioCapture.h"
#include "core/keys/HotkeyManager.h"
#include "core/keys/KeyNames.h"

#include "activity/ProcessActivity.h"
#include "audio/Microphone.h"
#include "engine/models/GraniteCore.h"
#include "engine/models/LumoPreview.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"
#include "engine/protocol/HistoryReply.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/supervisor/EngineIdentity.h"
#include "keys/Keys.h"
#include "pressure/MemoryPressure.h"
#include "sound/SoundPlayer.h"
#include "tasks/Tasks.h"

#include <QFileInfo>
#include <QPointer>

namespace ravlo {

namespace {

// `make` runs only when nothing was given, so a test that passes a fake never creates the
// platform's own backend.
template <typename T, typename Make> std::unique_ptr<T> orMade(std::unique_ptr<T> given, Make make)
{
    return given ? std::move(given) : make();
}

// The supervisor the components make, or the one on the application's data folder. Its data
// folder, where the engine's socket lies, is created first; a folder that cannot be created is
// reported by the supervisor when it starts.
std::unique_ptr<DaemonSupervisor> makeSupervisor(const AppState::Components &components, Clock &clock)
{
    std::unique_ptr<DaemonSupervisor> supervisor;
    if (components.supervisor) {
        supervisor = components.supervisor(clock);
    } else {
        DaemonSupervisor::Options options;
        options.supportFolder = JourneyMode::dataFolder();
        options.clock = &clock;
        supervisor = std::make_unique<DaemonSupervisor>(options);
    }
    // The folder is taken from the supervisor's socket path rather than from the options above, so
    // a supervisor made by the components gets its folder too.
    Paths::ensurePrivateFolder(QFileInfo(supervisor->socketPath()).path());
    return supervisor;
}

// The microphone query the application uses unless another is given: the microphone's bounded
// check on the thread pool, answered on the gate's thread. One microphone makes every check, so
// that a backend keeping its connection between checks (PulseMicrophone) keeps it for the run.
PermissionsGate::Checks withMicrophoneQuery(PermissionsGate::Checks checks, QObject &context)
{
    if (!checks.queryMicrophone) {
        checks.queryMicrophone =
            [context = QPointer<QObject>(&context),
             microphone = std::shared_ptr<Microphone>(createMicrophone())](std::function<void(bool)> answer) {
                if (!context)
                    return; // the state object is gone: nobody is left to answer
                // The check may block, so it runs on the pool. The task holds its own share of the
                // microphone, which therefore lives until the check ends even if this query is
                // destroyed meanwhile.
                continueOn(detached(Pool::work,
                                    [microphone] { return microphone->isAuthorised(AudioCapture::kPermissionWait); }),
                           context.data(), std::move(answer));
            };
    }
    return checks;
}

} // namespace

DaemonClient AppState::engineClient(const DaemonSupervisor &supervisor)
{
    // The pid and the handover are passed as callbacks, so they are looked up when the client asks
    // for them and not fixed when it is built.
    return DaemonClient(
        supervisor.socketPath(),
        []() -> std::optional<qint32> {
            if (const std::optional<pid_t> pid = EngineIdentity::shared().pid())
                return qint32(*pid);
            return std::nullopt;
        },
        [] { return EngineIdentity::shared().handover(); });
}

AppState::AppState(Clock &clock, Telemetry &telemetry, Components components, QObject *parent)
    : AppState(std::nullopt, clock, telemetry, std::move(components), parent)
{}

// The given client replaces only the one used for requests. A supervisor is still made from the
// default components, and start() still launches it.
AppState::AppState(DaemonClient client, Clock &clock, Telemetry &telemetry, QObject *parent)
    : AppState(std::optional<DaemonClient>(std::move(client)), clock, telemetry, Components{}, parent)
{}

// Members are initialised in the order of their declarations in the header, and later ones
// dereference earlier ones: the requests use the supervisor, the announcer the sounds, the
// permissions gate the hot keys. Moving a declaration can make one of them dereference a null
// pointer. The callbacks capture `this` and read settings_ and strellState_ only when called,
// because both are constructed after the components that hold the callbacks.
AppState::AppState(std::optional<DaemonClient> client, Clock &clock, Telemetry &telemetry, Components components,
                   QObject *parent)
    : QObject(parent), clock_(clock), telemetry_(telemetry),
      ownPreferences_(components.preferences ? nullptr : std::make_unique<Preferences>(Paths::preferencesFile())),
      preferences_(components.preferences ? *components.preferences : *ownPreferences_),
      settingsStore_(std::make_unique<SettingsStore>(preferences_, clock)),
      keys_(orMade(std::move(components.keys), [] { return createKeys(); })),
      soundPlayer_(orMade(std::move(components.sounds), [] { return createSoundPlayer(); })),
      processActivity_(orMade(std::move(components.activity), [] { return createProcessActivity(); })),
      supervisor_(makeSupervisor(components, clock)),
      requests_(
          std::make_unique<EngineRequests>(client ? std::move(*client) : engineClient(*supervisor_), clock, telemetry)),
      configPushes_(std::make_unique<ConfigPushes>(*requests_)),
      capture_(std::make_unique<AudioCapture>(
          clock, orMade(std::move(components.microphone), [] { return createMicrophone(); }))),
      hotkeys_(std::make_unique<HotkeyManager>(*keys_, clock)),
      feedback_(std::make_unique<FeedbackSounds>(*soundPlayer_, [this] { return settings_.playSounds; })),
      dictationActivity_(std::make_unique<DictationActivity>(*processActivity_)),
      announcer_(std::make_unique<Announcer>(
          clock, *feedback_, *this, [this] { return strellState_; },
          [this](StrellState state) { setStrellState(std::move(state)); })),
      permissions_(std::make_unique<PermissionsGate>(clock, *hotkeys_,
                                                     withMicrophoneQuery(std::move(components.permissions), *this))),
      ticker_(makeTicker()),
      pressure_(orMade(std::move(components.pressure), [&clock] { return createMemoryPressure(clock); })),
      recognizerModelGiven_(components.recognizerModel.has_value()),
      granite_(std::make_unique<GraniteCore>(clock, std::move(components.recognizerModel))),
      lumo_(std::make_unique<LumoPreview>(std::move(components.previewModel))),
      residency_(std::make_unique<ModelResidency>(*this)),
      account_(orMade(std::move(components.account), [] { return std::make_unique<AccountState>(); })),
      wordsPerMinute_(QString(QChar(TodayCounters::kNone))), medianLatency_(QString(QChar(TodayCounters::kNone)))
{
    // Keys without a fixed name are named by this keyboard's layout.
    KeyNames::setLayout(keys_.get());
    // Assigned directly and not through setSettings(), so that loading neither notifies nor
    // schedules a save of the record just read.
    settings_ = settingsStore_->load();
    readBrowserFields_ = preferences_.boolValue(PreferenceKey::readBrowserFields, false);
    wireSettingsSave();
    connect(permissions_.get(), &PermissionsGate::permissionsChanged, this, &AppState::permissionsGrantedChanged);
    connect(supervisor_.get(), &DaemonSupervisor::engineListening, this, &AppState::engineListening);
    connect(account_.get(), &AccountState::changed, this, &AppState::accountChanged);
    // The state watch sees the current state once at construction, as a subscriber would.
    followRecording();
}

// Defaulted here because the header only declares most component types, and unique_ptr needs the
// complete type to delete its object.
AppState::~AppState() = default;

void AppState::wireSettingsSave()
{
    // The trigger is handed on at every run of the hook, the consent only when it differs from the
    // last one. Starting from true, records with true, false and false emit the signal once, at
    // the first false. The known value is updated before the signal, so a slot that reads it finds
    // the new one.
    settingsStore_->setApplyHook([this](const Settings &settings) {
        hotkeys_->setTrigger(settings.trigger);
        if (settings.shareDiagnostics != lastKnownDiagnosticsConsent_) {
            lastKnownDiagnosticsConsent_ = settings.shareDiagnostics;
            emit diagnosticsConsentChanged(settings.shareDiagnostics);
        }
    });
}

StatusTicker *AppState::makeTicker()
{
    // Each step calls back into this object. The two refreshes pass the ticker's `done` along, so
    // that it runs when the round trip has ended and not when the request is sent. The caller
    // takes ownership of the returned ticker.
    StatusTicker::Steps steps;
    steps.refreshPermissions = [this] { refreshPermissions(); };
    steps.repairHotkeys = [this] { permissions_->repairHotkeys(); };
    steps.refreshStatus = [this](std::function<void()> done) { refreshStatus(std::move(done)); };
    steps.refreshHistory = [this](std::function<void()> done) { refreshHistory(std::move(done)); };
    steps.announceReadiness = [this] { announceReadiness(); };
    steps.checkPrecision = [this] { checkPrecision(); };
    return new StatusTicker(clock_, std::move(steps));
}

// --- start-up and tear-down ---

void AppState::start()
{
    // The grants are read and the trigger is set before syncHotkeys(), since arming depends on the
    // one and uses the other.
    refreshPermissions();
    supervisor_->start();
    hotkeys_->setTrigger(settings_.trigger);
    syncHotkeys();
    account_->start();
    watchMemoryPressure();
    ticker_->start();
    // The history is requested only after the status and the client report are through, and
    // readiness is checked after the history reply, whether or not that succeeded. The weak
    // pointer keeps a late callback from touching a destroyed state object.
    refreshStatus([self = QPointer<AppState>(this)] {
        if (!self)
            return;
        self->refreshHistory([self] {
            if (self)
                self->announceReadiness();
        });
    });
}

void AppState::engineListening()
{
    // followModelLoad() has to wait for this refresh: it decides by status_, which until then is
    // none or describes the engine before a restart.
    refreshStatus([self = QPointer<AppState>(this)] {
        if (!self)
            return;
        self->announceReadiness();
        self->followModelLoad();
    });
}

// The engine answers "warm_up" once its model is in memory (or its load has failed), which is
// when the status can first say ready.
void AppState::followModelLoad()
{
    // The flag allows one waiting "warm_up" at a time, so an engine that comes up again during the
    // wait adds no second request. Without a status there is nothing to judge by.
    if (awaitingModelLoad_ || !status_ || !Readiness::modelLoading(*status_))
        return;
    awaitingModelLoad_ = true;
    // The content of the reply is not used, because the status asked for next tells whether the
    // model is ready. The flag is cleared first, so that the next engine start can wait again.
    continueOn(requests_->request(QStringLiteral("warm_up"), {}), this, [this](const auto &) {
        awaitingModelLoad_ = false;
        refreshStatus([self = QPointer<AppState>(this)] {
            if (self)
                self->announceReadiness();
        });
    });
}

void AppState::shutdown()
{
    // First, so that a change made just before quitting reaches the disk even when a later
    // step is slow (stopping the engine waits for it to exit).
    settingsStore_->flush();
    // The ticker's steps use the hot keys, the models and the engine, so the ticks end before any
    // of these is shut down.
    ticker_->stop();
    pressure_->stop();
    // Drops the connection made in watchMemoryPressure(), so that no late report reaches the
    // residency while the models are being released below.
    disconnect(pressure_.get(), nullptr, this, nullptr);
    hotkeys_->stop();
    (void)capture_->stop();
    capture_->vad().reset();
    lumo_->unload();
    residency_->releaseAppModel();
    supervisor_->stop();
}

// --- the dictation state ---

void AppState::setStrellState(StrellState state)
{
    // The new state is in place before the collaborators run, and the old one is kept for the
    // comparison in watchState(). The signal comes last, so observers find the idle-sleep lock,
    // the residency and the hands-free flag already up to date.
    const StrellState previous = std::exchange(strellState_, std::move(state));
    dictationActivity_->follow(strellState_);
    residency_->followState(strellState_);
    watchState(previous);
    emit strellStateChanged();
}

void AppState::watchState(const StrellState &previous)
{
    // Assigning idle over idle stops here and leaves the hot keys alone. A change from listening
    // to speaking gets through, but followRecording() returns at once because both count as
    // recording.
    if (strellState_ != previous)
        followRecording();
}

void AppState::followRecording()
{
    if (strellState_.isRecording())
        return;
    // Runs at every change into a state that is not recording, also from one such state to
    // another, so isHandsFreeChanged() can be emitted with the flag already false.
    setHandsFree(false);
    hotkeys_->disengage();
}

void AppState::fail(const QString &message)
{
    announcer_->fail(message);
}

void AppState::clearAnnouncement(std::chrono::milliseconds after)
{
    announcer_->clearAnnouncement(after);
}

bool AppState::isHoldingActivity() const
{
    return dictationActivity_->isHeld();
}

void AppState::setHandsFree(bool handsFree)
{
    isHandsFree_ = handsFree;
    emit isHandsFreeChanged();
}

// --- one dictation ---

void AppState::beginDictation()
{
    if (gestures_)
        gestures_->begin();
}

void AppState::endDictation()
{
    if (gestures_)
        gestures_->end();
}

void AppState::cancelDictation()
{
    if (gestures_)
        gestures_->cancel();
}

void AppState::releasedTooSoon()
{
    if (gestures_)
        gestures_->releasedTooSoon();
}

void AppState::goHandsFree()
{
    if (gestures_)
        gestures_->goHandsFree();
}

void AppState::setDictatingInto(std::optional<QString> name)
{
    dictatingInto_ = std::move(name);
    emit dictatingIntoChanged();
}

void AppState::setDictatingIntoPractice(bool practice)
{
    dictatingIntoPractice_ = practice;
    emit dictatingIntoPracticeChanged();
}

void AppState::setLivePreview(QString text, int settled)
{
    // Both values are stored before the single signal, so an observer does not see the new text
    // with the old settled count.
    livePreview_ = std::move(text);
    livePreviewSettled_ = settled;
    emit livePreviewChanged();
}

// --- settings ---

void AppState::setSettings(const Settings &settings)
{
    // The store is handed settings_ after the signal, so if a slot changes the settings again, the
    // newer record is the one that reaches the store last.
    settings_ = settings;
    emit settingsChanged();
    settingsStore_->changed(settings_);
}

void AppState::resetSettings()
{
    setSettings(settingsStore_->resetToDefaults());
}

// --- permissions and hot keys ---

const AppState::Permissions &AppState::permissionsGranted() const
{
    return permissions_->permissions();
}

void AppState::refreshPermissions()
{
    permissions_->refresh();
}

void AppState::requestMicrophone(std::function<void()> answered)
{
    permissions_->requestMicrophone(std::move(answered));
}

void AppState::requestAccessibility()
{
    permissions_->requestAccessibility();
}

void AppState::openAccessibilitySettings()
{
    permissions_->openAccessibilitySettings();
}

void AppState::syncHotkeys()
{
    permissions_->syncHotkeys();
}

// --- status and history ---

std::optional<EngineStatus> AppState::status() const
{
    // The status sits behind a pointer because the header only declares its type. Callers get a
    // copy, which stays valid when the next reply replaces the status.
    if (!status_)
        return std::nullopt;
    return *status_;
}

void AppState::refreshStatus(std::function<void()> done)
{
    // The idle releases and the client report follow every reply, a failed one included. The
    // lambda is mutable so that `done` can be moved on to the report, which runs it at the very
    // end.
    continueOn(requests_->rawRequest(QStringLiteral("status"), {}, kStatusTimeoutS), this,
               [this, done = std::move(done)](const EngineRequests::Reply<QByteArray> &reply) mutable {
                   applyStatusReply(reply);
                   residency_->releasePreviewIfIdle();
                   residency_->releaseAppModelIfIdle();
                   reportClientState(std::move(done));
               });
}

void AppState::applyStatusReply(const EngineRequests::Reply<QByteArray> &reply)
{
    const EngineRequests::Reply<EngineStatus> decoded = EngineRequests::decoded<EngineStatus>(reply);
    if (!decoded) {
        // Signals only the change to none: with the engine down for three ticks, the first failure
        // emits statusChanged() and the next two are silent.
        if (status_)
            assignStatus(std::nullopt);
        return;
    }
    // A reply that looks the same is dropped and the earlier status stays, so views are not
    // redrawn at every tick.
    if (!decoded.value().looksTheSame(status()))
        assignStatus(decoded.value());
    // Reached for every decoded status, changed or not, since an answering engine is reason enough
    // to start the restart delay from the beginning again.
    supervisor_->resetBackoff();
}

void AppState::assignStatus(std::optional<EngineStatus> status)
{
    status_ = status ? std::make_unique<EngineStatus>(std::move(*status)) : nullptr;
    emit statusChanged();
}

void AppState::reportClientState(std::function<void()> done)
{
    const Permissions &granted = permissionsGranted();
    const Param::Object params{{QStringLiteral("microphone"), granted.microphone},
                               {QStringLiteral("accessibility"), granted.accessibility},
                               {QStringLiteral("hotkey_armed"), hotkeys_->isArmed()},
                               {QStringLiteral("trigger"), settings_.trigger.rawValue()}};
    // The result of the report is ignored: `done` also runs after a failed one, so the refreshes
    // chained behind it still go ahead.
    continueOn(requests_->request(QStringLiteral("report_client_state"), params), this,
               [done = std::move(done)](const auto &) {
                   if (done)
                       done();
               });
}

// At most once per run, at the first ready status.
void AppState::checkPrecision()
{
    // With statuses none, not ready, ready and ready on four ticks, only the third goes past this
    // line. The flag is set before the request, so a failed attempt is not repeated at the next
    // tick.
    if (checkedPrecision_ || !status_ || !status_->ready)
        return;
    checkedPrecision_ = true;
    returnToAutomaticPrecision();
}

void AppState::refreshHistory(std::function<void()> done)
{
    continueOn(requests_->request<HistoryReply>(QStringLiteral("history"), {}, kHistoryTimeoutS), this,
               [this, done = std::move(done)](const EngineRequests::Reply<HistoryReply> &reply) {
                   // history_ is read when the reply arrives and not when the request is sent, so
                   // local rows added during the round trip are carried over as well.
                   if (reply)
                       setHistory(KeptRecording::carriedOver(history_, HistoryEntry::fromReply(reply.value())));
                   if (done)
                       done();
               });
}

void AppState::setHistory(QList<HistoryEntry> history)
{
    history_ = std::move(history);
    // Slots connected directly to this signal run before the counters are recomputed and still
    // read the old ones. The counters announce themselves with their own signals.
    emit historyChanged();
    recomputeToday();
}

void AppState::recomputeToday()
{
    // The time comes from the injected clock, so a test's clock decides which day it is. The day
    // is the local one: at 00:30 in a zone two hours ahead of UTC it began 30 minutes ago,
    // although UTC still shows 22:30 of the day before.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch()).count());
    const TodayCounters counters = TodayCounters::of(history_, now.toLocalTime().date().startOfDay());
    todayWords_ = counters.words;
    emit todayWordsChanged();
    wordsPerMinute_ = counters.wordsPerMinute;
    emit wordsPerMinuteChanged();
    medianLatency_ = counters.medianLatency;
    emit medianLatencyChanged();
}

void AppState::watchHistory()
{
    // The ticker keeps the count of watching views, so each call needs its own unwatchHistory().
    // The refresh runs for every view that appears, even when others are already watching.
    ticker_->watchHistory();
    refreshHistory();
}

void AppState::unwatchHistory()
{
    ticker_->unwatchHistory();
}

int AppState::historyWatchers() const
{
    return ticker_->historyWatchers();
}

// --- windows ---

void AppState::setMainPane(Pane pane)
{
    mainPane_ = pane;
    emit mainPaneChanged();
}

void AppState::setReadBrowserFields(bool read)
{
    readBrowserFields_ = read;
    // Stored before the signal, so a slot that reads the preference itself finds the new value.
    preferences_.setValue(PreferenceKey::readBrowserFields, read);
    emit readBrowserFieldsChanged();
}

void AppState::openWindow(const QString &name)
{
    if (windowOpener_)
        windowOpener_(name);
}

void AppState::showHome()
{
    if (showHome_)
        showHome_();
}

void AppState::showSetup()
{
    if (showSetup_)
        showSetup_();
}

// --- model residency ---

bool AppState::transcribesInAppBuild() const
{
    // The flag was taken at construction, because the optional folder itself was moved into the
    // recognizer there.
    return recognizerModelGiven_ || GraniteCore::isAvailable();
}

void AppState::setAppModelResident(bool resident)
{
    appModelResident_ = resident;
    emit appModelResidentChanged();
}

bool AppState::releaseWhenDone() const
{
    return residency_->releaseWhenDone();
}

void AppState::releaseModel(std::function<void()> done)
{
    residency_->releaseModel(std::move(done));
}

void AppState::returnToAutomaticPrecision(std::function<void()> done)
{
    residency_->returnToAutomaticPrecision(std::move(done));
}

// The watch's signal reaches the residency only while the state object lives.
void AppState::watchMemoryPressure()
{
    // Connected before the watch starts, so that a report raised during its start is not missed.
    // Call this once only: a second connection of the lambda would run memoryPressure() twice for
    // each report.
    connect(pressure_.get(), &MemoryPressure::pressure, this, [this] { residency_->memoryPressure(); });
    pressure_->start();
}

void AppState::announceReadiness()
{
    const bool onboarded = preferences_.boolValue(PreferenceKey::onboarded);
    // When the announcement is not due nothing changes, and a later tick, engine start or finished
    // model load tries again.
    if (!Readiness::isDue(strellState_, onboarded, permissionsGranted(), status(), hasAnnouncedReady_))
        return;
    // Set before the state is assigned, because observers may run inside setStrellState() and one
    // that calls back here must not announce a second time.
    hasAnnouncedReady_ = true;
    setStrellState(StrellState::announcing(Readiness::message(settings_.trigger)));
    // The wait clears whatever announcement is shown when it ends: one put up 3 s after this one
    // would disappear after another 0.5 s.
    clearAnnouncement(Readiness::kShown);
}

} // namespace ravlo
