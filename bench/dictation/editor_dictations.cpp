// editor_dictations: whole dictations into a real editor, as a user meets them: how many land
// twice, how many never land, how well the words come through, and how long a user waits.
//
//     editor_dictations <mousepad|featherpad|xterm> [N] [--load]
//
// N dictations (100 unless given) through the built bundle, made as the end-to-end test makes
// them (DictationHarness: the application with its real engine under the sandbox, right Ctrl
// held by XTest while flite speech plays into the null sink), into the editor in front in place
// of the harness's own text target. Each editor starts on a new empty file in the harness's
// folder:
//   mousepad (GTK 3) and featherpad (Qt): the text is the focused field's whole text, read
//     through the accessibility bus;
//   xterm: its shell runs `stty -icanon -echo; cat > FILE`, so that what is pasted reaches the
//     file at once, without waiting for a line; the text is the file's.
// Twelve sentences, spoken by flite's voices slt, awb, rms and kal16 in turn; the sentences
// start one later every twelve dictations, so that each meets every voice.
//
// With --load the benchmark starts `stress-ng --cpu K` itself, K being the number of cores of
// its affinity mask (so that under `taskset -c 4-14` it keeps exactly those cores busy), once
// the first half of the dictations is done, and stops it at the end.
//
// What each dictation added is the text just before the next dictation (or, after the last,
// once the application has stopped) less the text just before this one, so that a late landing
// is counted too. An addition is "twice" when the sentence twice over matches it better than
// the sentence once, "lost" when it is empty, else "once". Beside the word error rate of what
// landed, the engine's decode of the same sound: after each dictation the recording it kept
// (engine/recordings/<id>.f32) is sent to the engine's socket as a "transcribe" of its own,
// keeping nothing. Release to text is the dictation log's "released" mark to its "inserted="
// mark.
//
// Prints one line, for example
//     editor_dictations mousepad: 100 dictations (50 quiet, 50 under load): 0 twice, 0 lost;
//     word errors 2.1 % in the editor, 1.9 % in the engine's decode (of 100); release to text
//     median 612 ms, max 1350 ms (quiet 580/900 ms, load 650/1350 ms); target 0 twice and 0
//     lost: 0.00x
// (the word errors of the editor over the texts that landed, the engine's over the recordings it
// decoded; the halves' release to text as median/max; the ratio is the count of twice and lost
// over one, the least count that misses the target)
// and exits with 1 when a program or a service is missing or a dictation is not logged (after
// printing the figures of the dictations before it). With RAVLO_BENCH_SHOW set it also prints
// every dictation, and the dictation log lines of one that did not land once.
//
// It needs mousepad, featherpad or xterm (whichever is named), paplay and pactl, stress-ng with
// --load, and the services of scripts/test (an X display with a window manager, a D-Bus session
// with the accessibility bus, PulseAudio with its null sink); it is never run as a test. From the
// source folder, after a build into build/:
//     taskset -c 4-14 bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//         start_x11; start_atspi; start_pulse;
//         build/bench/dictation/editor_dictations mousepad 100 --load'

#include "DictationHarness.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sched.h>

namespace {

using ravlo::testing::DictationHarness;
using ravlo::testing::DictationLogFile;
using ravlo::testing::Landing;
using ravlo::testing::landingOf;
using ravlo::testing::SpokenSentence;
using ravlo::testing::wordErrorRate;

constexpr int kDefaultDictations = 100;

const QStringList kVoices = {QStringLiteral("slt"), QStringLiteral("awb"), QStringLiteral("rms"),
                             QStringLiteral("kal16")};
const QStringList kSentences = {
    QStringLiteral("please call me back when you get home tonight"),
    QStringLiteral("the train to the city leaves early in the morning"),
    QStringLiteral("we need more milk and bread for the weekend"),
    QStringLiteral("she bought a new phone at the store yesterday"),
    QStringLiteral("the weather should be warm and sunny tomorrow"),
    QStringLiteral("can you print the letters before the end of the day"),
    QStringLiteral("he left his keys on the kitchen table again"),
    QStringLiteral("the children played in the garden all afternoon"),
    QStringLiteral("i will finish the letter after dinner"),
    QStringLiteral("the meeting has been moved to friday morning"),
    QStringLiteral("turn left at the church and park near the bank"),
    QStringLiteral("my brother is learning to play the piano"),
};

const char *nameOf(Landing landing)
{
    switch (landing) {
    case Landing::once:
        return "once";
    case Landing::twice:
        return "twice";
    case Landing::lost:
        return "lost";
    }
    return "?";
}

// How an editor is started and how its text is read.
struct Editor {
    QString name;
    QString program;
    QStringList arguments;
    DictationHarness::ProgramReady ready;
    QString file; // the file it edits; xterm's text is read from it
    bool onAccessibilityBus = true;
};

std::optional<Editor> editorNamed(const QString &name, const DictationHarness &harness)
{
    const QString file = harness.folderPath(QStringLiteral("dictations.txt"));
    if (name == QLatin1String("mousepad") || name == QLatin1String("featherpad"))
        return Editor{name, name, {file}, DictationHarness::ProgramReady::textFieldFocused, file, true};
    if (name == QLatin1String("xterm"))
        return Editor{name,
                      name,
                      {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("stty -icanon -echo; exec cat > \"$1\""), QStringLiteral("sh"), file},
                      DictationHarness::ProgramReady::inFront,
                      file,
                      false};
    return std::nullopt;
}

std::optional<QString> readText(DictationHarness &harness, const Editor &editor)
{
    if (editor.onAccessibilityBus)
        return harness.focusedText();
    QFile in(editor.file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(in.readAll());
}

// The editor's text, read again while a read fails (a bus call may time out on a busy
// machine), at most 30 s; none when every read failed.
std::optional<QString> editorText(DictationHarness &harness, const Editor &editor)
{
    std::optional<QString> text;
    ravlo::waitUntil([&] { return (text = readText(harness, editor)).has_value(); }, std::chrono::seconds(30));
    return text;
}

// The number of cores this process may run on.
int affinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// stress-ng on every core of the affinity mask while it lives.
class CpuLoad {
public:
    bool start()
    {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(affinityCores()),
                                                     QStringLiteral("--timeout"), QStringLiteral("3h")});
        return process_.waitForStarted(10000);
    }
    ~CpuLoad()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate(); // stress-ng ends its workers on SIGTERM
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
};

// The engine's own decode of the recording the last dictation kept (the one not in `before`),
// keeping nothing; none when no such recording was kept within 10 s or the engine did not answer.
std::optional<QString> engineDecode(DictationHarness &harness, const QStringList &before)
{
    // The engine may keep the recording (a file moved into place whole) after the text lands.
    std::optional<QString> recording;
    ravlo::waitUntil([&] { return (recording = harness.newRecording(before)).has_value(); }, std::chrono::seconds(10));
    const std::optional<ravlo::Param::Object> params =
        recording ? DictationHarness::transcribeParameters(*recording) : std::nullopt;
    if (!params)
        return std::nullopt;
    const std::optional<QJsonObject> reply = harness.askEngine(QStringLiteral("transcribe"), *params);
    if (!reply)
        return std::nullopt;
    return reply->value(QLatin1String("text")).toString();
}

// The dictation log's lines of dictation `index` (from 0): from the line after the previous
// dictation's "inserted=" mark to its own.
QStringList logLinesOf(const DictationLogFile &log, int index)
{
    QStringList lines;
    int inserted = 0;
    for (const QString &text : log.texts()) {
        if (inserted == index)
            lines.append(text);
        if (text.startsWith(QLatin1String("inserted=")) && ++inserted > index)
            break;
    }
    return lines;
}

struct Dictation {
    int sentence = 0;
    int voice = 0;
    bool loaded = false;
    double releaseToTextMs = 0;
    std::optional<QString> engineText;
    QString added;
    Landing landing = Landing::once;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void printFigures(const Editor &editor, const std::vector<Dictation> &done)
{
    int twice = 0;
    int lost = 0;
    int loaded = 0;
    double landedErrors = 0;
    int landed = 0;
    double engineErrors = 0;
    int decoded = 0;
    std::vector<double> all;
    std::vector<double> quiet;
    std::vector<double> load;
    for (const Dictation &dictation : done) {
        twice += dictation.landing == Landing::twice;
        lost += dictation.landing == Landing::lost;
        loaded += dictation.loaded;
        const QString &sentence = kSentences.at(dictation.sentence);
        if (dictation.landing != Landing::lost) {
            landedErrors += wordErrorRate(sentence, dictation.added);
            ++landed;
        }
        if (dictation.engineText) {
            engineErrors += wordErrorRate(sentence, *dictation.engineText);
            ++decoded;
        }
        all.push_back(dictation.releaseToTextMs);
        (dictation.loaded ? load : quiet).push_back(dictation.releaseToTextMs);
    }
    std::printf("editor_dictations %s: %d dictations (%d quiet, %d under load): %d twice, %d lost; word errors "
                "%.1f %% in the editor, %.1f %% in the engine's decode (of %d); release to text median %.0f ms, max "
                "%.0f ms (quiet %.0f/%.0f ms, load %.0f/%.0f ms); target 0 twice and 0 lost: %.2fx\n",
                qPrintable(editor.name), int(done.size()), int(done.size()) - loaded, loaded, twice, lost,
                landed ? 100 * landedErrors / landed : 0.0, decoded ? 100 * engineErrors / decoded : 0.0, decoded,
                median(all), maximum(all), median(quiet), maximum(quiet), median(load), maximum(load),
                double(twice + lost));
    std::fflush(stdout);
}

int failWith(const DictationHarness &harness, const char *step)
{
    std::fprintf(stderr, "editor_dictations: %s: %s\n", step, qPrintable(harness.report()));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool underLoad = arguments.removeAll(QStringLiteral("--load")) > 0;
    const int dictations = arguments.size() > 1 ? arguments.at(1).toInt() : kDefaultDictations;
    if (arguments.isEmpty() || arguments.size() > 2 || dictations < 1) {
        std::fprintf(stderr, "usage: editor_dictations <mousepad|featherpad|xterm> [N] [--load]\n");
        return 1;
    }
    if (!ravlo::testing::servicesPresent("editor_dictations"))
        return 1;

    DictationHarness harness({QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                              QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
    const std::optional<Editor> editor = editorNamed(arguments.front(), harness);
    if (!editor) {
        std::fprintf(stderr, "editor_dictations: no editor \"%s\"; name mousepad, featherpad or xterm\n",
                     qPrintable(arguments.front()));
        return 1;
    }
    QStringList needed = {editor->program, QStringLiteral("paplay"), QStringLiteral("pactl")};
    if (underLoad)
        needed.append(QStringLiteral("stress-ng"));
    for (const QString &program : needed)
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            std::fprintf(stderr, "editor_dictations: this benchmark needs %s, which is not installed\n",
                         qPrintable(program));
            return 1;
        }

    std::vector<SpokenSentence> spoken;
    for (const QString &voice : kVoices)
        for (const QString &sentence : kSentences) {
            const std::optional<SpokenSentence> made = harness.speak(sentence, voice);
            if (!made)
                return failWith(harness, "no speech");
            spoken.push_back(*made);
        }
    if (QFile empty(editor->file); !empty.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "editor_dictations: cannot make %s\n", qPrintable(editor->file));
        return 1;
    }
    if (!harness.startApplication())
        return failWith(harness, "the application did not start");
    if (!harness.startProgram(editor->program, editor->arguments, editor->ready))
        return failWith(harness, "the editor did not come up");

    const bool show = qEnvironmentVariableIsSet("RAVLO_BENCH_SHOW");
    std::vector<Dictation> done;
    std::optional<CpuLoad> load;
    const std::optional<QString> first = editorText(harness, *editor);
    if (!first)
        return failWith(harness, "the editor's text could not be read");
    QString before = *first;
    // Settles what dictation `done.back()` added, once the text before the next one is read.
    const auto count = [&](const QString &now) {
        Dictation &last = done.back();
        last.added = now.startsWith(before) ? now.mid(before.size()) : now;
        last.landing = landingOf(kSentences.at(last.sentence), last.added);
        before = now;
        if (!show)
            return;
        std::fprintf(stderr, "%3d %-5s %-5s %s %5.0f ms \"%s\" (engine: \"%s\")\n", int(done.size()),
                     qPrintable(kVoices.at(last.voice)), last.loaded ? "load" : "quiet", nameOf(last.landing),
                     last.releaseToTextMs, qPrintable(last.added.trimmed()), qPrintable(last.engineText.value_or("?")));
        if (last.landing != Landing::once)
            std::fprintf(stderr, "    %s\n",
                         qPrintable(logLinesOf(DictationLogFile::read(harness.dictationLog()), int(done.size()) - 1)
                                        .join(QStringLiteral("\n    "))));
    };
    const auto failAfter = [&](const char *step) {
        if (!done.empty())
            printFigures(*editor, done);
        return failWith(harness, step);
    };

    for (int run = 0; run < dictations; ++run) {
        if (run > 0) {
            const std::optional<QString> now = editorText(harness, *editor);
            if (!now)
                return failAfter("the editor's text could not be read");
            count(*now);
        }
        if (underLoad && run == dictations / 2 && !load) {
            load.emplace();
            if (!load->start())
                return failAfter("stress-ng did not start");
        }
        Dictation dictation;
        dictation.voice = run % int(kVoices.size());
        dictation.sentence = (run + run / int(kSentences.size())) % int(kSentences.size());
        dictation.loaded = load.has_value();
        const QStringList kept = harness.keptRecordings();
        const int logged = harness.insertedMarks();
        if (!harness.holdTrigger() ||
            !harness.speakAndRelease(
                spoken.at(std::size_t(dictation.voice * kSentences.size() + dictation.sentence))) ||
            !harness.waitForInsertion(logged))
            return failAfter("a dictation was not logged");
        const DictationLogFile log = DictationLogFile::read(harness.dictationLog());
        const auto released = log.nth(QStringLiteral("released"), run);
        const auto inserted = log.nth(QStringLiteral("inserted="), run);
        if (!released || !inserted)
            return failAfter("the dictation log lacks the timeline of a dictation");
        dictation.releaseToTextMs = double(inserted->milliseconds - released->milliseconds);
        dictation.engineText = engineDecode(harness, kept);
        done.push_back(dictation);
    }
    if (!harness.stopApplication())
        return failAfter("the application did not stop cleanly");
    const std::optional<QString> last = editorText(harness, *editor);
    if (!last)
        return failAfter("the editor's text could not be read");
    count(*last);
    load.reset();
    printFigures(*editor, done);
    return 0;
}
