// doubled_dictations: how often a whole dictation lands twice in the field, or not at all.
// N dictations (100 unless given as the first argument) of a 3 s sentence through the built
// bundle, as the end-to-end test makes them (DictationHarness: the application with its real
// engine under the sandbox, the text target in front, right Ctrl held by XTest while flite
// speech plays into the null sink), each appended to the text target's line field.
//
// What each dictation added is the field's text just before the next dictation (or, after the
// last one, once the application has stopped) less its text just before this one, so that a
// write that lands after its dictation was logged as done is counted too. An addition is "twice"
// when the sentence twice over matches it better than the sentence once, "lost" when it is
// empty, else "once". The figure is the texts that landed twice; its target is none.
//
// Prints one line, for example
//     doubled_dictations: 0 of 100 dictations landed twice, 0 lost, 100 once (paths: 100
//     accessibility); target 0 twice: 0.00x
// (the ratio is the count over one, the least count that misses the target) and exits with 1
// when a service is missing or a dictation is not logged. With RAVLO_BENCH_SHOW set it also
// prints every addition that did not land once.
//
// It needs the services of scripts/test (an X display with a window manager, a D-Bus session
// with the accessibility bus, PulseAudio with its null sink) and is never run as a test. From
// the source folder, after a build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_x11; start_atspi; start_pulse; build/bench/typing/doubled_dictations 100'

#include "DictationHarness.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <cstdio>

namespace {

using ravlo::testing::DictationHarness;
using ravlo::testing::DictationLogFile;
using ravlo::testing::kVisitSentence;
using ravlo::testing::Landing;
using ravlo::testing::landingOf;

constexpr int kDefaultDictations = 100;

// The way the insertion note of the last dictation names ("via=..."), up to its end.
QString lastPath(const DictationHarness &harness)
{
    const QStringList notes = DictationLogFile::read(harness.dictationLog()).insertionNotes();
    if (notes.isEmpty())
        return QStringLiteral("?");
    const qsizetype via = notes.back().indexOf(QLatin1String(" via="));
    return via < 0 ? QStringLiteral("?") : notes.back().mid(via + 5).trimmed();
}

int failWith(const DictationHarness &harness, const char *step)
{
    std::fprintf(stderr, "doubled_dictations: %s: %s\n", step, qPrintable(harness.report()));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!ravlo::testing::servicesPresent("doubled_dictations"))
        return 1;
    const int dictations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kDefaultDictations;
    if (dictations < 1) {
        std::fprintf(stderr, "doubled_dictations: the number of dictations must be positive\n");
        return 1;
    }

    DictationHarness harness({QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                              QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
    if (!harness.startApplication())
        return failWith(harness, "the application did not start");
    if (!harness.startTarget(QStringLiteral("line")))
        return failWith(harness, "the text target did not come up");
    const std::optional<ravlo::testing::SpokenSentence> sentence = harness.speak(kVisitSentence);
    if (!sentence)
        return failWith(harness, "no speech");

    QMap<Landing, int> landings;
    QMap<QString, int> paths;
    QString before = harness.fieldText(QStringLiteral("line"));
    const auto count = [&](const QString &now) {
        const QString added = now.startsWith(before) ? now.mid(before.size()) : now;
        const Landing landing = landingOf(kVisitSentence, added);
        ++landings[landing];
        if (landing != Landing::once && qEnvironmentVariableIsSet("RAVLO_BENCH_SHOW"))
            std::fprintf(stderr, "%s: \"%s\"\n", landing == Landing::twice ? "twice" : "lost", qPrintable(added));
        before = now;
    };
    for (int run = 0; run < dictations; ++run) {
        if (run > 0)
            count(harness.fieldText(QStringLiteral("line")));
        const int logged = harness.insertedMarks();
        // A dictation that is not typed (its text copied instead) leaves the field as it was,
        // which dictate() takes for a failure: the log's mark is what counts here.
        if (!harness.dictate(*sentence, QStringLiteral("line")) && harness.insertedMarks() == logged)
            return failWith(harness, "a dictation was not logged");
        ++paths[lastPath(harness)];
    }
    if (!harness.stopApplication())
        return failWith(harness, "the application did not stop cleanly");
    count(harness.fieldText(QStringLiteral("line")));

    QStringList listed;
    for (auto path = paths.cbegin(); path != paths.cend(); ++path)
        listed.append(QString::number(path.value()) + QLatin1Char(' ') + path.key());
    const int twice = landings.value(Landing::twice);
    std::printf("doubled_dictations: %d of %d dictations landed twice, %d lost, %d once (paths: %s); target 0 "
                "twice: %.2fx\n",
                twice, dictations, landings.value(Landing::lost), landings.value(Landing::once),
                qPrintable(listed.join(QStringLiteral("; "))), double(twice));
    return 0;
}
