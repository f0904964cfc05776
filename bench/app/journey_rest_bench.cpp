// journey_rest_bench: what RAVLO costs while it rests after a dictation, as a journey measures it.
// The built application runs a journey (JourneyHarness: `ravlo --rv-journey … --rv-home …`, its
// real engine under the sandbox, the pad as its target) that dictates one flite sentence, frees
// the speech models and idles 30 s; the bench reads the journey's "idle" event from its report:
// - "cpu_percent": the application's CPU time over the idle span, as a share of one core,
//   against 0.2 %;
// - "app_mb" and "app_rss_mb": the application's proportional set (Pss, its share of the pages
//   it shares) and its resident set (Rss, every page it maps counted whole) at the end of the
//   idle span, both against 150 MB (the engine, a process of its own, is printed beside them
//   with its proportional set, "helper_mb").
// Prints two lines, for example
//     journey: idle CPU of ravlo 0.1 % of one core over 30.0 s after freeing the models; target 0.2 %: 0.50x
//     journey: memory of ravlo proportional set (Pss) 96.4 MB, resident set (Rss) 112.0 MB (engine Pss 35.2 MB)
//     after freeing the models; target 150 MB: Pss 0.64x, Rss 0.75x
// and exits with 1 when a service is missing or the journey fails.
//
// It needs the services of scripts/test (an X display with a window manager, a D-Bus session
// with the accessibility bus, PulseAudio) and is never run as a test. From the source folder,
// after a build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_x11; start_atspi; start_pulse; build/bench/app/journey_rest_bench'
// `--idle-seconds N` changes the 30 s.

#include "DictationHarness.h"
#include "JourneyHarness.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

using ravlo::testing::JourneyHarness;
using ravlo::testing::JourneyRun;

constexpr double kTargetCpuPercent = 0.2;
constexpr double kTargetMb = 150;

int failWith(const QString &why)
{
    std::fprintf(stderr, "journey: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    double idleSeconds = 30;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--idle-seconds")); at >= 0 && at + 1 < arguments.size())
        idleSeconds = arguments.at(at + 1).toDouble();
    for (const char *service : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"}) {
        if (qEnvironmentVariableIsEmpty(service))
            return failWith(QStringLiteral("%1 is not set: start the services of scripts/test").arg(service));
    }

    JourneyHarness harness({QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_PAD), QStringLiteral(RAVLO_FLITE),
                            QStringLiteral(RAVLO_SOX)});
    const std::optional<QString> sentence =
        harness.isReady() ? harness.speech(QStringLiteral("visit"), ravlo::testing::kVisitSentence) : std::nullopt;
    if (!sentence)
        return failWith(harness.problem());
    const JourneyRun run = harness.run(QJsonArray{
        QJsonObject{{QStringLiteral("dictate"), *sentence}},
        QJsonObject{{QStringLiteral("free"), true}},
        QJsonObject{{QStringLiteral("idle"), idleSeconds}},
    });
    const std::optional<QJsonObject> idle = run.of(QStringLiteral("idle"), 2);
    if (!run.report || !idle || !run.troubles().empty())
        return failWith(
            QStringLiteral("the journey failed: %1\n%2").arg(harness.problem(), QString::fromStdString(run.explain())));

    const double cpu = idle->value(QLatin1String("cpu_percent")).toDouble();
    const double seconds = idle->value(QLatin1String("seconds")).toDouble();
    const double appMb = idle->value(QLatin1String("app_mb")).toDouble();
    if (!idle->contains(QLatin1String("app_rss_mb")))
        return failWith(QStringLiteral("the journey's idle event has no resident set (app_rss_mb)"));
    const double appRssMb = idle->value(QLatin1String("app_rss_mb")).toDouble();
    const QString engine =
        idle->contains(QLatin1String("helper_mb"))
            ? QStringLiteral("engine Pss %1 MB").arg(idle->value(QLatin1String("helper_mb")).toDouble())
            : QStringLiteral("engine not measured");
    std::printf("journey: idle CPU of ravlo %.1f %% of one core over %.1f s after freeing the models; target %.1f %%: "
                "%.2fx\n",
                cpu, seconds, kTargetCpuPercent, cpu / kTargetCpuPercent);
    std::printf("journey: memory of ravlo proportional set (Pss) %.1f MB, resident set (Rss) %.1f MB (%s) after "
                "freeing the models; target %.0f MB: Pss %.2fx, Rss %.2fx\n",
                appMb, appRssMb, qPrintable(engine), kTargetMb, appMb / kTargetMb, appRssMb / kTargetMb);
    return EXIT_SUCCESS;
}
