// app_hold_bench: what RAVLO costs while the user holds the trigger and the HUD is up, beside
// what the sound server's own recorder costs on the same source.
// - ravlo: the built application as the dictation harness starts it (its real engine under the
//   sandbox, the text target in front with its line field focused), right Ctrl held by XTest
//   until the application records from the capture source, and its HUD ("RAVLO dictation")
//   shown on the screen. Silence plays into the null sink the whole time (pacat from /dev/zero
//   with a 20 ms latency), so that the source delivers as a microphone does; no word is spoken,
//   so no live preview runs. After 2 s to settle, the CPU time of the `ravlo` process (utime +
//   stime of all its threads in /proc; its child the engine is printed beside it) over 20 s, as
//   a share of one core. The HUD must be shown at the start and at the end of the span.
// - the reference: parecord on the same source in the format the application asks for (16 kHz
//   mono 32-bit float, 100 ms fragments), its raw samples thrown away, after the trigger was let
//   go, with the same silence playing, over the same span after the same settling.
// No target is set yet. Prints one line, for example
//     hold: ravlo with the trigger held and the HUD up 7.26 % of one core over 20 s (engine 0.05 %);
//     parecord on the same source 1.26 %: 5.76x parecord; target: none yet
// and exits with 1 when a service is missing, the application does not record or its HUD is not
// shown.
//
// It needs the services of scripts/test (an X display with a window manager, a D-Bus session
// with the accessibility bus, PulseAudio with its null sink and the capture source fed by it)
// and is never run as a test. From the source folder, after a build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_x11; start_atspi; start_pulse; build/bench/app/app_hold_bench'
// `--seconds N` changes the 20 s.

#include "DesktopWindows.h"
#include "DictationHarness.h"
#include "ProcessFigures.h"

#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using ravlo::bench::cpuSeconds;
using ravlo::testing::DesktopWindows;
using ravlo::testing::DictationHarness;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kSettle{2};
const QString kHudTitle = QStringLiteral("RAVLO dictation");

int failWith(const QString &why)
{
    std::fprintf(stderr, "hold: %s\n", qPrintable(why));
    return 1;
}

// A program the bench starts and stops (SIGTERM, then SIGKILL) when it goes, its output
// thrown away.
class Program {
public:
    Program(const QString &program, const QStringList &arguments, bool inputFromZero)
    {
        if (inputFromZero)
            process_.setStandardInputFile(QStringLiteral("/dev/zero"));
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(program, arguments);
        started_ = process_.waitForStarted(10000);
    }
    ~Program()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool running() const { return started_ && process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()).trimmed(); }

private:
    QProcess process_;
    bool started_ = false;
};

// The shares of one core that processes use over `span`, after `kSettle`, in their order; none
// for one that is not found or ends first.
std::vector<std::optional<double>> sharesOfOneCore(const std::vector<std::optional<qint64>> &pids,
                                                   std::chrono::seconds span)
{
    const auto readAll = [&] {
        std::vector<std::optional<double>> seconds;
        for (const std::optional<qint64> &pid : pids)
            seconds.push_back(pid ? cpuSeconds(*pid) : std::nullopt);
        return seconds;
    };
    ravlo::runEventsFor(kSettle);
    const std::vector<std::optional<double>> before = readAll();
    ravlo::runEventsFor(span);
    const std::vector<std::optional<double>> after = readAll();
    std::vector<std::optional<double>> shares;
    for (std::size_t i = 0; i < pids.size(); ++i)
        shares.push_back(before[i] && after[i] ? std::optional((*after[i] - *before[i]) / double(span.count()))
                                               : std::nullopt);
    return shares;
}

QString percentText(const std::optional<double> &share)
{
    return share ? QStringLiteral("%1 %").arg(*share * 100, 0, 'f', 2) : QStringLiteral("not found");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::chrono::seconds span{20};
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--seconds")); at >= 0 && at + 1 < arguments.size())
        span = std::chrono::seconds(std::max(1, arguments.at(at + 1).toInt()));
    for (const char *service : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
        if (qEnvironmentVariableIsEmpty(service))
            return failWith(
                QStringLiteral("%1 is not set; run under the services of scripts/lib/services.sh").arg(service));
    const QString sink = qEnvironmentVariable("RAVLO_TEST_SINK", QStringLiteral("vsink"));
    const QString source = qEnvironmentVariable("RAVLO_TEST_SOURCE", QStringLiteral("@DEFAULT_SOURCE@"));

    Program silence(QStringLiteral("pacat"),
                    {QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                     QStringLiteral("--latency-msec=20"), QStringLiteral("--format=s16le"),
                     QStringLiteral("--rate=48000"), QStringLiteral("--channels=2")},
                    true);
    if (!silence.running())
        return failWith(QStringLiteral("pacat does not play silence into %1: %2").arg(sink, silence.errors()));

    DictationHarness harness({QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                              QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
    if (!harness.startApplication() || !harness.waitForEngine() || !harness.startTarget(QStringLiteral("line")))
        return failWith(QStringLiteral("the application or its target did not come up: ") + harness.report());
    DesktopWindows desktop;
    if (!desktop.isOpen())
        return failWith(QStringLiteral("the display cannot be opened"));
    const qint64 pid = harness.applicationPid();
    const auto hudShown = [&] { return desktop.shownWindow(long(pid), kHudTitle).has_value(); };

    if (!harness.holdTrigger())
        return failWith(QStringLiteral("the trigger did not start a recording: ") + harness.report());
    if (!ravlo::waitUntil(hudShown, DictationHarness::kStartTimeout))
        return failWith(QStringLiteral("no HUD while the trigger was held: ") + harness.report());
    const std::vector<std::optional<double>> held = sharesOfOneCore({pid, harness.enginePid()}, span);
    const std::optional<double> application = held[0];
    const bool hudStayed = hudShown();
    (void)harness.releaseTrigger();
    if (!application)
        return failWith(QStringLiteral("the application's CPU time could not be read: ") + harness.report());
    if (!hudStayed)
        return failWith(QStringLiteral("the HUD went while the trigger was held: ") + harness.report());
    // The rejected dictation's announcement goes before the reference is measured.
    ravlo::waitUntil([&] { return !hudShown(); }, DictationHarness::kDictationTimeout);

    Program recorder(QStringLiteral("parecord"),
                     {QStringLiteral("--device=") + source, QStringLiteral("--rate=16000"),
                      QStringLiteral("--channels=1"), QStringLiteral("--format=float32le"),
                      QStringLiteral("--latency-msec=100"), QStringLiteral("--raw")},
                     false);
    if (!recorder.running())
        return failWith(QStringLiteral("parecord does not record from %1: %2").arg(source, recorder.errors()));
    const std::optional<double> reference = sharesOfOneCore({recorder.pid()}, span)[0];
    if (!reference || !recorder.running())
        return failWith(QStringLiteral("parecord stopped: ") + recorder.errors());
    if (!harness.stopApplication())
        return failWith(QStringLiteral("the application did not stop cleanly: ") + harness.report());

    std::printf("hold: ravlo with the trigger held and the HUD up %.2f %% of one core over %lld s (engine %s); "
                "parecord on the same source %.2f %%: %.2fx parecord; target: none yet\n",
                *application * 100, static_cast<long long>(span.count()), qPrintable(percentText(held[1])),
                *reference * 100, *reference > 0 ? *application / *reference : 0.0);
    return EXIT_SUCCESS;
}
