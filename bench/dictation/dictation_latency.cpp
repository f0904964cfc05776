// dictation_latency: how long a user waits for the words, and how much of it is the engine's.
// Ten dictations of a 3 s sentence through the built bundle, exactly as the end-to-end test
// makes them (DictationHarness: the application with its real engine under the sandbox, the
// text target in front, right Ctrl held by XTest while flite speech plays into the null sink),
// after one warm-up dictation that is not counted. Each is timed by the application's own
// dictation log: from its "released" mark to its "inserted=true" mark, which covers the context
// read, the encoding, the engine's transcription and the typing.
//
// The reference, measured in the same run: after each dictation the bench sends the recording
// that dictation kept (the engine's engine/recordings/<id>.f32, the very samples the application
// sent) to the same engine as a "transcribe" of its own, over the socket and with the same peer
// check as the application, without the field's context and keeping nothing, and times the round
// trip. The rest of the wait, the median latency less the median of these, is the application's
// own share.
//
// Prints every value, the medians, the 90th percentile and their ratios to the 0.4 s target
// on one line, for example
//     dictation: key release to text in the field median 412 ms, p90 455 ms over 10 dictations
//     (398 405 ... ms), word errors 0.0 %; target 400 ms: median 1.03x, p90 1.14x; the engine's
//     transcribe of the same recordings median 301 ms (290 298 ... ms): median 1.37x the
//     engine's, 111 ms ours
// and exits with 1 when a service is missing or a dictation does not land. With RAVLO_BENCH_SHOW
// set it also prints each dictation's text and the marks of its timeline.
//
// It needs the services of scripts/test (an X display with a window manager, a D-Bus session
// with the accessibility bus, PulseAudio with its null sink) and is never run as a test. From
// the source folder, after a build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_x11; start_atspi; start_pulse; build/bench/dictation/dictation_latency'

#include "DictationHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using ravlo::testing::DictationHarness;
using ravlo::testing::DictationLogFile;

constexpr int kDictations = 10;
constexpr double kTargetMs = 400;
const QString kSentence = QStringLiteral("my sister will visit us next week with her children");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The nearest-rank 90th percentile: the smallest value that at least 90 % of them do not exceed.
double percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t rank = (values.size() * 9 + 9) / 10; // ceil(0.9 n), 1-based
    return values[std::max<std::size_t>(rank, 1) - 1];
}

QString listed(const std::vector<double> &values)
{
    QStringList each;
    for (const double value : values)
        each.append(QString::number(value, 'f', 0));
    return each.join(QLatin1Char(' '));
}

// Milliseconds from the request to the reply of the engine's "transcribe" of a kept recording.
std::optional<double> engineTranscribe(DictationHarness &harness, const QString &file)
{
    const std::optional<ravlo::Param::Object> params = DictationHarness::transcribeParameters(file);
    if (!params)
        return std::nullopt;
    QElapsedTimer elapsed;
    elapsed.start();
    if (!harness.askEngine(QStringLiteral("transcribe"), *params))
        return std::nullopt;
    return double(elapsed.nsecsElapsed()) / 1e6;
}

int failWith(const DictationHarness &harness, const char *step)
{
    std::fprintf(stderr, "dictation: %s: %s\n", step, qPrintable(harness.report()));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!ravlo::testing::servicesPresent("dictation"))
        return 1;

    DictationHarness harness({QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                              QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
    if (!harness.startApplication())
        return failWith(harness, "the application did not start");
    if (!harness.startTarget(QStringLiteral("line")))
        return failWith(harness, "the text target did not come up");
    const std::optional<ravlo::testing::SpokenSentence> sentence = harness.speak(kSentence);
    if (!sentence)
        return failWith(harness, "no speech");

    // Each dictation adds its sentence to the line field, after the ones before it.
    std::vector<double> latencies;
    std::vector<double> engineLatencies;
    double wordErrors = 0;
    QString field = harness.fieldText(QStringLiteral("line"));
    for (int run = 0; run <= kDictations; ++run) {
        const QStringList kept = harness.keptRecordings();
        const std::optional<QString> typed = harness.dictate(*sentence, QStringLiteral("line"));
        if (!typed)
            return failWith(harness, "a dictation did not land");
        const QString added = typed->startsWith(field) ? typed->mid(field.size()) : *typed;
        field = *typed;
        const DictationLogFile log = DictationLogFile::read(harness.dictationLog());
        const auto released = log.nth(QStringLiteral("released"), run);
        const auto inserted = log.nth(QStringLiteral("inserted="), run);
        if (!released || !inserted || inserted->label != QLatin1String("inserted=true"))
            return failWith(harness, "the dictation log lacks the timeline of a dictation");
        const std::optional<QString> recording = harness.newRecording(kept);
        if (!recording)
            return failWith(harness, "the engine did not keep the dictation's recording");
        const std::optional<double> engine = engineTranscribe(harness, *recording);
        if (!engine)
            return failWith(harness, "the engine's transcribe of the kept recording failed");
        if (run == 0)
            continue; // the warm-up
        engineLatencies.push_back(*engine);
        latencies.push_back(double(inserted->milliseconds - released->milliseconds));
        if (qEnvironmentVariableIsSet("RAVLO_BENCH_SHOW")) {
            // The marks of this dictation: from its own "released" on.
            QStringList steps;
            int releases = 0;
            for (const auto &mark : log.marks()) {
                if (mark.label == QLatin1String("released"))
                    ++releases;
                if (releases == run + 1)
                    steps.append(mark.label + QLatin1Char(' ') + QString::number(mark.milliseconds));
            }
            std::fprintf(stderr, "%s\n  %s\n", qPrintable(added), qPrintable(steps.join(QStringLiteral(", "))));
        }
        wordErrors += ravlo::testing::wordErrorRate(kSentence, added);
    }
    if (!harness.stopApplication())
        return failWith(harness, "the application did not stop cleanly");

    const double middle = median(latencies);
    const double high = percentile90(latencies);
    const double engine = median(engineLatencies);
    std::printf("dictation: key release to text in the field median %.0f ms, p90 %.0f ms over %d dictations (%s ms), "
                "word errors %.1f %%; target %.0f ms: median %.2fx, p90 %.2fx; the engine's transcribe of the same "
                "recordings median %.0f ms (%s ms): median %.2fx the engine's, %.0f ms ours\n",
                middle, high, kDictations, qPrintable(listed(latencies)), 100 * wordErrors / kDictations, kTargetMs,
                middle / kTargetMs, high / kTargetMs, engine, qPrintable(listed(engineLatencies)), middle / engine,
                middle - engine);
    return 0;
}
