/*
 * Runs the built application on a journey inside a temporary folder tree and turns what it leaves
 * behind into a JourneyRun that tests can query. The constructor lays out the tree; speech() and
 * quietClip() put WAV files into it, whose paths the caller places in the steps handed to run().
 * run() writes the journey file, waits for the application, reads the report and last of all ends
 * a leftover pad. Failures share one problem string, which keeps only the latest. The queries on
 * JourneyRun accept a run without a report and give empty results.
 */
#include "JourneyHarness.h"

#include "DictationHarness.h"

#include "base/Preferences.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>

namespace ravlo::testing {

QJsonArray JourneyRun::events() const
{
    return report ? report->value(QLatin1String("events")).toArray() : QJsonArray();
}

std::vector<QJsonObject> JourneyRun::named(const QString &name) const
{
    std::vector<QJsonObject> found;
    for (const QJsonValue &event : events()) {
        if (event.toObject().value(QLatin1String("event")).toString() == name)
            found.push_back(event.toObject());
    }
    return found;
}

// The first match wins. An event with no step reads as -1, not as 0, so it cannot pass for an
// event of step 0, the first step of a journey.
std::optional<QJsonObject> JourneyRun::of(const QString &name, int step) const
{
    for (const QJsonObject &event : named(name)) {
        if (event.value(QLatin1String("step")).toInt(-1) == step)
            return event;
    }
    return std::nullopt;
}

// Grouped by kind, not by time: the failures come first, then the time-outs, even when a time-out
// was noted earlier.
std::vector<QJsonObject> JourneyRun::troubles() const
{
    std::vector<QJsonObject> found = named(QStringLiteral("failed"));
    for (const QJsonObject &event : named(QStringLiteral("timeout")))
        found.push_back(event);
    return found;
}

// An empty string can mean no report, no pad entries or a last entry without text, so check the
// report first where the difference matters.
QString JourneyRun::padText() const
{
    const QJsonArray pad = report ? report->value(QLatin1String("pad")).toArray() : QJsonArray();
    return pad.isEmpty() ? QString() : pad.last().toObject().value(QLatin1String("text")).toString();
}

std::string JourneyRun::explain() const
{
    return (QStringLiteral("--- report events ---\n") + QString::fromUtf8(QJsonDocument(events()).toJson()) +
            QStringLiteral("--- ravlo's output ---\n") + output)
        .toStdString();
}

// ready_ is set only on the last line, so each early return leaves isReady() false and the reason
// in problem().
JourneyHarness::JourneyHarness(JourneyTools tools) : tools_(std::move(tools))
{
    if (!folder_.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    for (const char *name : {"home", "data", "config", "cache", "journey", "speech"}) {
        if (!QDir().mkpath(path(QString::fromLatin1(name)))) {
            fail(QStringLiteral("cannot make %1").arg(path(QString::fromLatin1(name))));
            return;
        }
    }
    // This sits below the folder that environment() hands over as XDG_CONFIG_HOME; the two paths
    // have to change together.
    const QString preferences = path(QStringLiteral("config/Corvanel/preferences.json"));
    if (!Preferences(preferences).setValue(PreferenceKey::onboarded, true)) {
        fail(QStringLiteral("cannot write %1").arg(preferences));
        return;
    }
    ready_ = true;
}

// Returns false so that a caller can record the reason and fail in one expression, as tool() does.
bool JourneyHarness::fail(const QString &why)
{
    problem_ = why;
    return false;
}

QProcessEnvironment JourneyHarness::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    // A desktop session's application: on the X display (the test runner asks its own tests
    // for offscreen widgets), with the real backends of every facility but the tray's.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // keys() returns a list of its own, so removing entries inside the loop is fine. The loop has
    // to run before the tray's fake is inserted, since that name matches the pattern too and would
    // be removed.
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("RAVLO_")) && name.endsWith(QLatin1String("_BACKEND")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("RAVLO_TRAY_BACKEND"), QStringLiteral("fake"));
    // The home is given by --rv-home in run(); a value inherited from the caller's shell must not
    // reach the application.
    environment.remove(QStringLiteral("RAVLO_HOME"));
    return environment;
}

bool JourneyHarness::tool(const QString &program, const QStringList &arguments)
{
    QString why;
    return runTool(program, arguments, &why) || fail(why);
}

// Works in two stages: flite writes <name>-flite.wav, then sox resamples it, sets the channels and
// pads it into <name>.wav. The || skips sox when flite has failed. Using a name again replaces the
// earlier recording, so names within one journey should differ.
std::optional<QString> JourneyHarness::speech(const QString &name, const QString &text, int rate, int channels)
{
    const QString spoken = path(QStringLiteral("speech/%1-flite.wav").arg(name));
    const QString made = path(QStringLiteral("speech/%1.wav").arg(name));
    if (!tool(tools_.flite, {QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), text,
                             QStringLiteral("-o"), spoken}) ||
        !tool(tools_.sox,
              {spoken, QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QString::number(channels),
               made, QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.6")}))
        return std::nullopt;
    return made;
}

// sox needs no input file here (-n) and synthesises the noise at a hundredth of its volume. With
// 0.2 seconds at 16000 Hz the clip holds 3200 samples.
std::optional<QString> JourneyHarness::quietClip(const QString &name, double seconds)
{
    const QString made = path(QStringLiteral("speech/%1.wav").arg(name));
    if (!tool(tools_.sox,
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
               QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), made, QStringLiteral("synth"),
               QString::number(seconds), QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.01")}))
        return std::nullopt;
    return made;
}

// When a file cannot be prepared, the result goes back with its defaults: no report, exit code -1
// and ended false.
JourneyRun JourneyHarness::run(const QJsonArray &steps, bool webTitle)
{
    JourneyRun result;
    const QString commands = path(QStringLiteral("pad-commands.jsonl"));
    const QString report = path(QStringLiteral("report.json"));
    const QString file = path(QStringLiteral("journey.json"));
    // The pad reads only the commands written after it starts.
    QFile emptied(commands);
    if (!emptied.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("cannot make %1").arg(commands));
        return result;
    }
    emptied.close();
    QJsonObject spec{{QStringLiteral("target"), tools_.pad},
                     {QStringLiteral("padLog"), path(QStringLiteral("pad-log.jsonl"))},
                     {QStringLiteral("padCommands"), commands},
                     {QStringLiteral("report"), report},
                     {QStringLiteral("steps"), steps}};
    if (webTitle) {
        spec.insert(QStringLiteral("webTitle"), true);
        spec.insert(QStringLiteral("targetArgs"), QJsonArray{QStringLiteral("--web-title")});
    }
    QFile journey(file);
    if (!journey.open(QIODevice::WriteOnly | QIODevice::Truncate) || journey.write(QJsonDocument(spec).toJson()) < 0) {
        fail(QStringLiteral("cannot write %1").arg(file));
        return result;
    }
    // Closing flushes the journey to disk, which must happen before the application starts and
    // reads it.
    journey.close();
    // The path is the same for each run of a harness. Without the removal, a run that ended before
    // writing its report would be judged by the previous one.
    QFile::remove(report);

    QProcess application;
    application.setProcessEnvironment(environment());
    application.setProcessChannelMode(QProcess::MergedChannels);
    // The lambda writes into result by reference, so result is declared before the process and
    // outlives it.
    QObject::connect(&application, &QProcess::readyRead, &application,
                     [&] { result.output += QString::fromUtf8(application.readAll()); });
    application.start(
        tools_.bundleFolder + QStringLiteral("/ravlo"),
        {QStringLiteral("--rv-journey"), file, QStringLiteral("--rv-home"), path(QStringLiteral("journey"))});
    result.ended = waitUntil([&] { return application.state() == QProcess::NotRunning; }, kJourneyTimeout);
    if (!result.ended) {
        fail(QStringLiteral("the journey did not end within %1 s").arg(kJourneyTimeout.count()));
        // The process is waited for after the kill so that the exit code and status read below are
        // final. A run stopped here reports both ended false and crashed true.
        application.kill();
        application.waitForFinished(5000);
    }
    // Picks up whatever arrived after the last readyRead.
    result.output += QString::fromUtf8(application.readAll());
    result.exitCode = application.exitCode();
    result.crashed = application.exitStatus() != QProcess::NormalExit;
    QFile written(report);
    if (written.open(QIODevice::ReadOnly))
        result.report = QJsonDocument::fromJson(written.readAll()).object();
    // Comes after the report is read, because the pad's process id is taken from it.
    endTarget(result);
    return result;
}

// A journey that fails leaves its target running, as it should; the harness ends it, so that
// no pad stays in front of the desktop for the tests that come after. The pad is the target the
// report names or, when the journey ended without a report, every pad whose log is this
// harness's (the journey hands the pad its log in PAD_LOG).
void JourneyHarness::endTarget(const JourneyRun &run)
{
    // Arguments in /proc cmdline end with a NUL. Including it makes the whole program path match,
    // so a pad at /b/pad is not confused with /b/pad-old.
    const QByteArray padCommand = QFile::encodeName(tools_.pad) + '\0';
    // Guards each signal: a process id may have been reused by another program, and kill() with 0
    // or a negative id would reach whole groups of processes. It also turns false once the pad is
    // gone, which is how the waits below notice the end.
    const auto isPad = [&](pid_t pid) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return pid > 0 && command.open(QIODevice::ReadOnly) && command.readAll().startsWith(padCommand);
    };
    std::vector<pid_t> pads;
    const std::vector<QJsonObject> targets = run.named(QStringLiteral("target"));
    if (!targets.empty()) {
        // A missing pid reads as 0, which isPad() rejects.
        pads.push_back(pid_t(targets.front().value(QLatin1String("pid")).toInteger()));
    } else {
        // Entries in environ are separated by NULs. The search below puts one in front of both
        // sides, so the variable matches only as a whole entry, including when it is the first.
        // The log lies in this harness's own temporary folder, so pads of other harnesses do not
        // match.
        const QByteArray ourLog = "PAD_LOG=" + QFile::encodeName(path(QStringLiteral("pad-log.jsonl"))) + '\0';
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            // Names in /proc that are not numbers, such as "self", leave number false and are
            // skipped.
            const auto pid = pid_t(entry.toInt(&number));
            QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
            if (number && isPad(pid) && environ.open(QIODevice::ReadOnly) &&
                ('\0' + environ.readAll()).contains('\0' + ourLog))
                pads.push_back(pid);
        }
    }
    for (const pid_t pid : pads) {
        if (!isPad(pid))
            continue;
        ::kill(pid, SIGTERM);
        // Each pad gets up to 10 s to leave after SIGTERM, then SIGKILL and up to 10 s more, so
        // one pad holds the harness for about 20 s at worst.
        if (!waitUntil([&] { return !isPad(pid); }, std::chrono::seconds(10))) {
            ::kill(pid, SIGKILL);
            waitUntil([&] { return !isPad(pid); }, std::chrono::seconds(10));
        }
    }
}

} // namespace ravlo::testing
