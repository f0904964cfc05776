/*
 * Runs a journey file as one coroutine: read and decode it, arm the trigger keys if a step needs
 * them, wait for the engine, start the target, take the steps in order, then report and stop the
 * target. The log gathers the events along the way and the report is made from it. Two members are
 * filled in as the run advances, the target's process id and the web title flag, and the helpers
 * that use them do nothing until then. Errors inside a step travel as exceptions up to run(),
 * which notes them and still writes the report.
 */
#include "JourneyRunner.h"

#include "JourneyDictation.h"

#include "journeys/keys/KeyPoster.h"
#include "journeys/keys/KeyPresses.h"
#include "journeys/keys/TriggerNames.h"
#include "journeys/measure/JourneyMeasure.h"
#include "journeys/measure/PaneVisit.h"
#include "journeys/report/JourneyReport.h"
#include "journeys/report/JourneySnapshot.h"
#include "journeys/spec/JourneySpec.h"

#include "base/AppContext.h"
#include "base/JourneyMode.h"
#include "core/audio/AudioCapture.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "engine/protocol/EngineStatus.h"
#include "frontapp/FrontApp.h"
#include "tasks/Tasks.h"
#include "text/TextClusters.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cmath>

namespace ravlo::journeys {

using namespace std::chrono_literals;

namespace {

constexpr quint16 kReturnKey = 36;

// A value that cannot be converted becomes 0, which means no pause.
std::chrono::milliseconds durationOf(double seconds)
{
    return millisecondsOf(seconds).value_or(0ms);
}

// The CPU a span used, in percent of one core, to one decimal (halves away from zero).
double cpuPercent(double cpuSeconds, double elapsedSeconds)
{
    // The floor of 1 ms keeps a tiny or zero span from dividing by zero. For 0.1 s of CPU over 3 s
    // the result is 3.33, rounded to 3.3.
    const double over = elapsedSeconds <= 0.001 ? 0.001 : elapsedSeconds;
    return std::round(cpuSeconds * 100.0 / over * 10.0) / 10.0;
}

} // namespace

// The log takes its clock from parts_, so parts_ must stay declared before log_. The dictation
// gets a runner that is still being built, which works because its constructor only stores the
// reference.
JourneyRunner::JourneyRunner(Parts parts, QObject *parent)
    : QObject(parent), parts_(std::move(parts)), log_(parts_.clock),
      dictation_(std::make_unique<JourneyDictation>(*this))
{}

// Defined here, where JourneyDictation is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
JourneyRunner::~JourneyRunner() = default;

void JourneyRunner::writeError(const QByteArray &text) const
{
    if (parts_.writeError) {
        parts_.writeError(text);
        return;
    }
    JourneyMode::writeError(text);
}

QJsonObject JourneyRunner::measured(QJsonObject fields)
{
    // The caller's fields win over a measure of the same name, so a note's "name" and "step"
    // cannot be overwritten.
    return withMeasures(std::move(fields), JourneyMeasure::snapshot());
}

void JourneyRunner::recordWebText()
{
    // The flag is set once the target has been launched and given time to start, so a call before
    // that notes nothing.
    if (webTitle_)
        journeys::recordWebText(log_, parts_.frontApp, targetPid_);
}

detail::AnsweredWithoutValue JourneyRunner::statusRefreshed()
{
    // Wraps a call that reports through a callback as something the run can await; the coroutine
    // resumes once `done` has been called.
    return answered([this](std::function<void()> done) { parts_.state.refreshStatus(std::move(done)); });
}

detail::AnsweredWithoutValue JourneyRunner::modelReleased()
{
    return answered([this](std::function<void()> done) { parts_.state.releaseModel(std::move(done)); });
}

void JourneyRunner::activateTarget()
{
    // Without a launched target there is no window to raise, and the call does nothing.
    if (targetPid_)
        parts_.frontApp.activateWindowOf(*targetPid_);
}

// --- the run ----------------------------------------------------------------------------------

Task<> JourneyRunner::run(QString specPath)
{
    QFile file(specPath);
    if (!file.open(QIODevice::ReadOnly)) {
        writeError("rv-journey: unreadable spec: " + file.errorString().toUtf8() + " (" + specPath.toUtf8() + ")\n");
        co_return;
    }
    // A file that does not decode ends like one that does not open, with a message and no report,
    // because the report's path comes from the decoded journey.
    Result<Spec, QString> spec = decodeSpec(file.readAll());
    if (!spec) {
        writeError("rv-journey: unreadable spec: " + spec.error().toUtf8() + "\n");
        co_return;
    }
    // Kept for the whole coroutine, since a failed run needs it again for the report after
    // runSpec() has ended.
    const Spec decoded = std::move(spec).value();
    // The error is carried out of the handler as text because C++ does not allow co_await inside a
    // catch block, and the report has to be awaited.
    std::optional<QString> failure;
    try {
        co_await runSpec(decoded);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure)
        co_return;
    log_.note(QStringLiteral("failed"), QJsonObject{{QStringLiteral("error"), *failure}});
    try {
        co_await report(decoded);
    } catch (const std::exception &) {
        // The report of a failed run is written once more at most; its own failure is dropped.
    }
}

// The journey is taken by value, so it lives in this coroutine's frame and the references handed
// to the awaited helpers stay valid across their pauses.
Task<> JourneyRunner::runSpec(Spec spec)
{
    co_await listenToKeys(spec);
    co_await waitForEngine();
    // The wait gives no result, so readiness is read again here; this also catches an engine that
    // became ready during the last pause.
    const std::optional<EngineStatus> status = parts_.state.status();
    const bool ready = status && status->ready;
    log_.note(QStringLiteral("engine"), QJsonObject{{QStringLiteral("ready"), ready},
                                                    {QStringLiteral("transcribes_in_app"),
                                                     parts_.state.transcribesInAppBuild()}});
    // This end notes its own failure, writes the report and returns normally, so run() does not
    // report a second time. No target has been started yet.
    if (!ready) {
        log_.note(QStringLiteral("failed"),
                  QJsonObject{{QStringLiteral("error"), QStringLiteral("the engine in the journey's folder never became ready")}});
        co_await report(spec);
        co_return;
    }
    launchTarget(spec);
    // A web target gets 4 s to come up, another one 2 s.
    co_await pauseFor(spec.webTitle.value_or(false) ? 4s : 2s);
    // launchTarget() either sets the process id or throws, so there is a value here.
    log_.note(QStringLiteral("target"), QJsonObject{{QStringLiteral("pid"), double(*targetPid_)}});
    webTitle_ = spec.webTitle.value_or(false);
    log_.note(QStringLiteral("memory"), measured(QJsonObject{{QStringLiteral("name"), QStringLiteral("start")}}));
    // Steps are numbered from 0, and that index is the "step" in their notes. Each step finishes
    // before the next one begins.
    for (int index = 0; index < int(spec.steps.size()); ++index)
        co_await runStep(spec, spec.steps[std::size_t(index)], index);
    co_await finish(spec);
}

// A journey that drives the trigger keys (any step dictating by key, or any keys step) has the
// application listen to them for its whole run.
Task<> JourneyRunner::listenToKeys(const Spec &spec)
{
    // One step is enough. A journey that only starts dictations directly leaves the listening mode
    // and the hotkeys as they were.
    const bool drives = std::any_of(spec.steps.begin(), spec.steps.end(), [](const Step &step) {
        return step.via == QStringLiteral("key") || step.keys.has_value();
    });
    if (!drives)
        co_return;
    JourneyMode::setListensToKeys();
    parts_.state.syncHotkeys();
    // Read after the sync, so the note shows its outcome; hotkeys that are not armed do not end
    // the run.
    log_.note(QStringLiteral("listening to the keys"),
              QJsonObject{{QStringLiteral("armed"), parts_.state.hotkeys().isArmed()}});
}

Task<> JourneyRunner::waitForEngine()
{
    // The state is tested before the first refresh, so a ready engine costs no pause. Otherwise up
    // to 360 rounds of 500 ms make about 180 s, plus the time the refreshes take. Running out is
    // not an error here; the caller decides.
    for (int round = 0; round < kEngineRounds; ++round) {
        const std::optional<EngineStatus> status = parts_.state.status();
        if (status && status->ready)
            co_return;
        co_await statusRefreshed();
        co_await pauseFor(kEngineRoundPause);
    }
}

void JourneyRunner::launchTarget(const Spec &spec)
{
    QProcess process;
    process.setProgram(spec.target);
    process.setArguments(spec.targetArgs.value_or(QStringList()));
    // The target inherits the application's own environment, with the two variables added or
    // replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PAD_LOG"), spec.padLog);
    environment.insert(QStringLiteral("PAD_COMMANDS"), spec.padCommands);
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    // Started on its own, so that it outlives a run that ends in an error.
    if (!process.startDetached(&pid))
        throw JourneyError(QStringLiteral("the target %1 could not be started: %2")
                               .arg(spec.target, process.errorString())
                               .toStdString());
    // Set only after a successful start, so a failed launch leaves nothing to activate or to stop.
    targetPid_ = pid;
}

Task<> JourneyRunner::finish(const Spec &spec)
{
    // The report is written while the target is still running and gets its process id, so the
    // signal has to come last.
    co_await pauseFor(1s);
    co_await report(spec);
    if (targetPid_)
        ::kill(pid_t(*targetPid_), SIGTERM);
}

Task<> JourneyRunner::report(const Spec &spec)
{
    // Named: an aggregate made inside a co_await expression is destroyed twice by GCC 12.
    const ReportPaths paths{spec.report, spec.padLog};
    co_await writeReport(parts_.state, log_, parts_.clock, this, parts_.frontApp, paths, targetPid_, webTitle_);
}

// --- one step ---------------------------------------------------------------------------------

Task<> JourneyRunner::runStep(const Spec &spec, const Step &step, int index)
{
    // The fields are independent tests, not alternatives: one step may hold several, and they run
    // from top to bottom. A step with both `dictate` and `memory` measures after the dictation has
    // landed.
    if (step.note)
        log_.note(QStringLiteral("note"), QJsonObject{{QStringLiteral("text"), *step.note}, {QStringLiteral("step"), index}});
    if (step.trigger)
        co_await trigger(*step.trigger, index);
    if (step.dictate) {
        // The target is brought forward and given 600 ms first, so that the dictated text has its
        // window to land in. A step without a tail gets 2 s of silence, 32,000 samples.
        activateTarget();
        co_await pauseFor(600ms);
        co_await dictation_->dictate(*step.dictate, step.tail.value_or(2.0), index, step.via == QStringLiteral("key"),
                                     step.freeDuring);
    }
    if (step.keys)
        co_await pressKeys(step, index);
    if (step.probe)
        co_await probe(*step.probe, index);
    // Both a missing value and an explicit false skip the release. The 800 ms after it let the
    // memory settle before the figures are taken.
    if (step.free.value_or(false)) {
        co_await modelReleased();
        co_await pauseFor(800ms);
        log_.note(QStringLiteral("memory"),
                  measured(QJsonObject{{QStringLiteral("name"), QStringLiteral("freed")}, {QStringLiteral("step"), index}}));
    }
    if (step.idle)
        co_await idle(*step.idle, index);
    if (step.memory)
        log_.note(QStringLiteral("memory"),
                  measured(QJsonObject{{QStringLiteral("name"), *step.memory}, {QStringLiteral("step"), index}}));
    if (step.wait)
        co_await pauseFor(durationOf(*step.wait));
    if (step.correct)
        co_await correct(spec, step, index);
    // Another value of `press` is passed over without a note.
    if (step.press == QStringLiteral("return"))
        co_await pressReturn(index);
    if (step.snapshot) {
        QJsonObject fields = co_await snapshot(parts_.state, parts_.clock, this, *step.snapshot);
        // Added after the snapshot returns, so the step's index replaces a field of that name.
        fields.insert(QStringLiteral("step"), index);
        log_.note(QStringLiteral("snapshot"), fields);
    }
    if (step.panes)
        co_await visit(parts_.state, log_, parts_.clock, this, *step.panes, index);
}

Task<> JourneyRunner::trigger(const QString &name, int index)
{
    const std::optional<Trigger> found = triggerNamed(name);
    // An unknown name is noted as "failed" but does not throw: the step's other fields and the
    // later steps still run, with the trigger unchanged.
    if (!found) {
        log_.note(QStringLiteral("failed"), QJsonObject{{QStringLiteral("error"), QStringLiteral("no trigger called ") + name},
                                                        {QStringLiteral("step"), index}});
        co_return;
    }
    // A copy with one field changed goes back as a whole, which keeps the other settings. Nothing
    // here restores the old trigger, so it stays in force for later steps.
    Settings settings = parts_.state.settings();
    settings.trigger = *found;
    parts_.state.setSettings(settings);
    // The pause comes before the note so that a registration problem has time to show up in it.
    co_await pauseFor(400ms);
    log_.note(QStringLiteral("trigger"), QJsonObject{{QStringLiteral("name"), name},
                                                     {QStringLiteral("step"), index},
                                                     {QStringLiteral("problem"), parts_.state.hotkeys().registrationProblem()}});
}

Task<> JourneyRunner::pressKeys(const Step &step, int index)
{
    activateTarget();
    // Keys that start a dictation would otherwise record from the microphone. The 96,000 zeros are
    // 6 s at 16 kHz, and they must be set before the first key is posted.
    parts_.state.capture().setReplay(std::vector<float>(kKeysSilence, 0.0f));
    co_await pauseFor(400ms);
    for (const KeyEvent &event : *step.keys) {
        // The delay belongs to the event it precedes, so the gaps add up: delays of 0.1 s and 0.5
        // s place the second event about 0.6 s after the start.
        if (event.after && *event.after > 0)
            co_await pauseFor(durationOf(*event.after));
        postKeyEvent(parts_.keys, event);
    }
    log_.note(QStringLiteral("keys"), QJsonObject{{QStringLiteral("count"), int(step.keys->size())},
                                                  {QStringLiteral("step"), index}});
    // Waits for a dictation the keys may have begun, so that it does not run on unnoticed into the
    // next step.
    co_await dictation_->settle(index);
}

Task<> JourneyRunner::probe(const QString &name, int index)
{
    activateTarget();
    co_await pauseFor(300ms);
    // The field is read on the context pool while the GUI thread stays free; the run goes on when
    // the result is back. fieldSource() describes that reading, so it is called afterwards.
    const AppContext context = co_await awaited(detached(Pool::context, parts_.readField), this);
    // Marks a text that could not be had, as opposed to an empty one: a caret at the start of a
    // readable field gives "" for "before", not this word.
    const QString nothing = QStringLiteral("<nil>");
    // The two texts are cut on the side away from the caret: the last 60 characters before it and
    // the first 60 after it.
    log_.note(QStringLiteral("probe"),
              QJsonObject{{QStringLiteral("name"), name},
                          {QStringLiteral("step"), index},
                          {QStringLiteral("before"), TextClusters::last(context.textBeforeCursor.value_or(nothing),
                                                                        kProbeCharacters)},
                          {QStringLiteral("after"), TextClusters::first(context.textAfterCursor.value_or(nothing),
                                                                        kProbeCharacters)},
                          {QStringLiteral("source"), parts_.fieldSource()},
                          {QStringLiteral("app"), context.bundleIdentifier.value_or(QStringLiteral("?"))}});
}

Task<> JourneyRunner::idle(double seconds, int index)
{
    // Both readings are taken right before the pause and again right after it, so that the CPU
    // time and the wall time cover the same span. The note gives the measured span, not the one
    // asked for.
    const double cpuBefore = JourneyMeasure::cpuSeconds();
    const Clock::WallTime wallBefore = parts_.clock.wallNow();
    co_await pauseFor(durationOf(seconds));
    // The span itself, not a difference of two times since 1970 as doubles (which keeps only
    // about a quarter of a microsecond).
    const double elapsed = std::chrono::duration<double>(parts_.clock.wallNow() - wallBefore).count();
    const double used = JourneyMeasure::cpuSeconds() - cpuBefore;
    log_.note(QStringLiteral("idle"), measured(QJsonObject{{QStringLiteral("step"), index},
                                                           {QStringLiteral("seconds"), elapsed},
                                                           {QStringLiteral("cpu_percent"), cpuPercent(used, elapsed)}}));
}

Task<> JourneyRunner::correct(const Spec &spec, const Step &step, int index)
{
    activateTarget();
    const QJsonObject line{{QStringLiteral("replace"), step.correct->from}, {QStringLiteral("with"), step.correct->to}};
    QFile commands(spec.padCommands);
    // The command file is the target's: it must be there already.
    if (!commands.exists())
        throw JourneyError(QStringLiteral("the command file %1 does not exist").arg(spec.padCommands).toStdString());
    // Compact JSON holds no line breaks, so each command is exactly one line, and appending leaves
    // earlier commands in place.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // write() may only fill QFile's buffer, so a full disk can first show at the flush; that is
    // why it is part of the test.
    if (!commands.open(QIODevice::WriteOnly | QIODevice::Append) || commands.write(bytes) != bytes.size() ||
        !commands.flush())
        throw JourneyError(QStringLiteral("the command file %1 could not be written: %2")
                               .arg(spec.padCommands, commands.errorString())
                               .toStdString());
    // Closed before the pause, which gives the target 800 ms to pick up the command and act on it.
    commands.close();
    log_.note(QStringLiteral("correct"), QJsonObject{{QStringLiteral("from"), step.correct->from},
                                                     {QStringLiteral("to"), step.correct->to},
                                                     {QStringLiteral("step"), index}});
    co_await pauseFor(800ms);
}

Task<> JourneyRunner::pressReturn(int index)
{
    activateTarget();
    // Both halves of the key stroke are posted, since a press without its release would leave the
    // key down for the steps that follow.
    parts_.keys.postKey(kReturnKey, true);
    parts_.keys.postKey(kReturnKey, false);
    log_.note(QStringLiteral("press"), QJsonObject{{QStringLiteral("key"), QStringLiteral("return")},
                                                   {QStringLiteral("step"), index}});
    co_await pauseFor(500ms);
}

} // namespace ravlo::journeys
