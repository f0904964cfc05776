// app_rest_bench: how soon a new user's RAVLO is ready, and what it costs while it rests.
// - start to ready: the built application (<bundle>/ravlo, its real engine under the sandbox,
//   fresh data, preferences and cache folders, as the dictation harness starts it) from its
//   start to its terminal line "RAVLO is ready", five runs, the median against 1.5 s;
// - idle CPU: after the last start, with the engine's model loaded and no dictation, the CPU
//   time of the `ravlo` process over 60 s (from /proc, after 5 s to settle), as a share of one
//   core against 0.2 %; the engine process's own share is printed beside it.
// Prints two lines, for example
//     app: start to "RAVLO is ready" median 1.21 s over 5 runs (1.18 ... s); target 1.5 s: 0.81x
//     app: idle CPU of ravlo 0.05 % of one core over 60 s (engine 0.08 %); target 0.2 %: 0.25x
// and exits with 1 when a service is missing or the application does not get ready.
//
// It needs the services of scripts/test (an X display with a window manager, a D-Bus session
// with the accessibility bus, PulseAudio with its null sink) and is never run as a test. From
// the source folder, after a build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_x11; start_atspi; start_pulse; build/bench/app/app_rest_bench'
// `--bundle FOLDER` measures another build's bundle; `--idle-seconds N` changes the 60 s.

#include "DictationHarness.h"

#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using ravlo::testing::DictationHarness;

constexpr int kStarts = 5;
constexpr double kReadyTargetS = 1.5;
constexpr double kIdleTargetShare = 0.002; // of one core
constexpr std::chrono::seconds kSettle{5};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// User and system CPU seconds of a process so far (its ended threads included); none once it
// is gone.
std::optional<double> cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // The fields after the command's closing parenthesis, from the state (field 3) on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

int failWith(const DictationHarness &harness, const char *step)
{
    std::fprintf(stderr, "app: %s: %s\n", step, qPrintable(harness.report()));
    return 1;
}

struct Options {
    QString bundle = QStringLiteral(RAVLO_BUNDLE_DIR);
    int idleSeconds = 60;
};

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == QLatin1String("--bundle") && hasValue) {
            options.bundle = arguments[++i];
        } else if (arguments[i] == QLatin1String("--idle-seconds") && hasValue) {
            bool ok = false;
            options.idleSeconds = arguments[++i].toInt(&ok);
            if (!ok || options.idleSeconds < 1)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr, "usage: app_rest_bench [--bundle FOLDER] [--idle-seconds N]\n");
        return 2;
    }
    for (const char *service : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
        if (qEnvironmentVariableIsEmpty(service)) {
            std::fprintf(stderr, "app: %s is not set; run under the services of scripts/lib/services.sh\n", service);
            return 1;
        }

    std::vector<double> readySeconds;
    std::optional<double> appShare;
    std::optional<double> engineShare;
    for (int run = 0; run < kStarts; ++run) {
        DictationHarness harness({options->bundle, QString(), QString(), QString()});
        QElapsedTimer elapsed;
        elapsed.start();
        if (!harness.startApplication())
            return failWith(harness, "the application did not get ready");
        readySeconds.push_back(double(elapsed.nsecsElapsed()) * 1e-9);
        if (run == kStarts - 1) {
            ravlo::runEventsFor(kSettle);
            const qint64 application = harness.applicationPid();
            const std::optional<qint64> engine = harness.enginePid();
            const std::optional<double> appBefore = cpuSeconds(application);
            const std::optional<double> engineBefore = engine ? cpuSeconds(*engine) : std::nullopt;
            ravlo::runEventsFor(std::chrono::seconds(options->idleSeconds));
            const std::optional<double> appAfter = cpuSeconds(application);
            const std::optional<double> engineAfter = engine ? cpuSeconds(*engine) : std::nullopt;
            if (appBefore && appAfter)
                appShare = (*appAfter - *appBefore) / options->idleSeconds;
            if (engineBefore && engineAfter)
                engineShare = (*engineAfter - *engineBefore) / options->idleSeconds;
        }
        if (!harness.stopApplication())
            return failWith(harness, "the application did not stop cleanly");
    }
    if (!appShare)
        return std::fprintf(stderr, "app: the application's CPU time could not be read\n"), 1;

    QStringList each;
    for (const double value : readySeconds)
        each.append(QString::number(value, 'f', 2));
    const double ready = median(readySeconds);
    std::printf("app: start to \"RAVLO is ready\" median %.2f s over %d runs (%s s); target %.1f s: %.2fx\n", ready,
                kStarts, qPrintable(each.join(QLatin1Char(' '))), kReadyTargetS, ready / kReadyTargetS);
    char engineText[32] = "not found";
    if (engineShare)
        std::snprintf(engineText, sizeof engineText, "%.3f %%", *engineShare * 100);
    std::printf("app: idle CPU of ravlo %.3f %% of one core over %d s (engine %s); target %.1f %%: %.2fx\n",
                *appShare * 100, options->idleSeconds, engineText, kIdleTargetShare * 100,
                *appShare / kIdleTargetShare);
    return 0;
}
