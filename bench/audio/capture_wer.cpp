// capture_wer: does the microphone path hear as well as the file? Fifteen sentences in five
// synthetic voices (flite's slt, awb, rms and kal16, and espeak-ng), made at run time, are each
// dictated through the built bundle as a user would (DictationHarness: right Ctrl held by
// XTest while the recording plays into the null sink that RAVLO captures from, released when
// the player has drained), and the same recordings are sent to the same engine as files.
//
// Both paths are decoded by the engine's "transcribe": the capture path from the recording the
// engine kept of each dictation (the very samples the application sent), the file path from the
// file itself. The recogniser carries state from one decode to the next, so each of these
// decodes starts from a freshly loaded model ("release_model" before it).
//
// The recogniser's words also depend on where its 10 ms frames fall in the speech and on how
// much silence leads it: the same file with 30 samples of silence before it loses a few words
// in one voice and gains them in another. A capture never starts where its file does, so the
// file is also decoded as the capture placed it ("placed"): with the silence that leads it in
// the capture put before it, nothing of it cut. A word that differs between the capture and the
// placed file differs because the capture lost or changed the sound; the target applies there.
//
// A microphone records all the time, but a null sink's monitor records only while something
// plays into the sink, and when a player starts it drops the first block of what it plays
// (parec hears the same). So that the sink records as a microphone does, a player of silence
// plays into it for the whole run; the recordings are mixed into that silence unchanged.
//
// For each capture it also finds where the file lies in it (cross-correlation) and counts the
// file's samples missing before the capture's first and after its last sample.
//
// Prints the word error rates of the file, the placed file and the capture per voice on one
// line, with the capture's largest gap over the placed file and its ratio to the 0.5-point
// target, for example
//     capture_wer: word errors file/placed file/capture over 15 sentences, slt 11.5/10.8/10.8 %,
//     awb ...; all but espeak-ng 10.0/10.3/10.4 %; largest gap of the capture over the placed
//     file 0.4 points (target 0.5: 0.80x); file samples lost at the start 0, at the end 0 (most
//     of any capture)
// and exits with 1 when a service is missing or a dictation does not land. With
// RAVLO_BENCH_SHOW set it also prints, per sentence, the three decodes and where the file lies
// in its capture.
//
// It needs the services of scripts/test and is never run as a test. From the source folder,
// after a build into build/:
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT;
//              start_x11; start_atspi; start_pulse; build/bench/audio/capture_wer [sentences]'
// (the optional argument takes the first N sentences only).

#include "DictationHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

using ravlo::testing::DictationHarness;
using ravlo::testing::SpokenSentence;

constexpr double kTargetPoints = 0.5;
constexpr int kSampleRate = 16000;

// Everyday sentences of 8 to 11 words, none of them from the recogniser's tests.
const QStringList kSentences = {
    QStringLiteral("the budget summary goes out to everyone on friday morning"),
    QStringLiteral("please call the plumber before the kitchen floods again"),
    QStringLiteral("we drove along the coast and stopped for fresh bread"),
    QStringLiteral("the printer on the second floor is out of paper"),
    QStringLiteral("my brother bought a new bicycle for the summer"),
    QStringLiteral("remember to water the plants while i am away"),
    QStringLiteral("the meeting about the new office was moved to tuesday"),
    QStringLiteral("she found an old photograph inside the wooden box"),
    QStringLiteral("our flight leaves early so we should pack tonight"),
    QStringLiteral("the children played in the garden until it got dark"),
    QStringLiteral("send me the report when you have checked the numbers"),
    QStringLiteral("the doctor said i should walk for an hour every day"),
    QStringLiteral("he left his keys on the table next to the door"),
    QStringLiteral("the train to the city was late again this morning"),
    QStringLiteral("can you book a table for four at the italian place"),
};

const QStringList kVoices = {QStringLiteral("slt"), QStringLiteral("awb"), QStringLiteral("rms"),
                             QStringLiteral("kal16"), QStringLiteral("espeak-ng")};

struct Tally {
    double fileErrors = 0; // word errors, summed over sentences
    double placedErrors = 0;
    double captureErrors = 0;
    int words = 0;
};

std::vector<float> readSamples(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The recording as 16 kHz mono 16-bit WAV (what is played) and as raw floats (what is sent).
std::optional<SpokenSentence> makeRecording(const QString &voice, const QString &text, const QString &stem,
                                            QString *why)
{
    const QString made = stem + QStringLiteral("-made.wav");
    const QString wav = stem + QStringLiteral(".wav");
    const bool spoken =
        voice == QLatin1String("espeak-ng")
            ? ravlo::testing::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), made, text}, why).has_value()
            : ravlo::testing::runTool(
                  QStringLiteral(RAVLO_FLITE),
                  {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), made}, why)
                  .has_value();
    if (!spoken ||
        !ravlo::testing::runTool(QStringLiteral(RAVLO_SOX),
                                 {made, QStringLiteral("-r"), QString::number(kSampleRate), QStringLiteral("-c"),
                                  QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav},
                                 why) ||
        !ravlo::testing::runTool(QStringLiteral(RAVLO_SOX),
                                 {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                  QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                                  stem + QStringLiteral(".f32")},
                                 why))
        return std::nullopt;
    return SpokenSentence{text, wav, 0};
}

// The engine's text for `samples`, decoded by a freshly loaded model.
std::optional<QString> engineDecode(DictationHarness &harness, const std::vector<float> &samples)
{
    if (!harness.askEngine(QStringLiteral("release_model")))
        return std::nullopt;
    const QByteArray bytes(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    const ravlo::Param::Object params{{QStringLiteral("audio"), QString::fromLatin1(bytes.toBase64())},
                                      {QStringLiteral("sample_rate"), kSampleRate},
                                      {QStringLiteral("retain"), false},
                                      {QStringLiteral("speech_seconds"), double(samples.size()) / kSampleRate}};
    const std::optional<QJsonObject> reply = harness.askEngine(QStringLiteral("transcribe"), params);
    if (!reply)
        return std::nullopt;
    return reply->value(QStringLiteral("text")).toString();
}

// Energy of consecutive 10 ms frames.
std::vector<double> frameEnergies(const std::vector<float> &samples)
{
    std::vector<double> energies(samples.size() / 160);
    for (std::size_t f = 0; f < energies.size(); ++f)
        for (std::size_t i = 0; i < 160; ++i)
            energies[f] += double(samples[f * 160 + i]) * samples[f * 160 + i];
    return energies;
}

double correlation(const std::vector<float> &capture, const std::vector<float> &file, long long lag)
{
    double sum = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        const long long j = (long long)i + lag;
        if (j >= 0 && j < (long long)capture.size())
            sum += double(capture[std::size_t(j)]) * file[i];
    }
    return sum;
}

// Where file sample 0 lies in the capture: the frame lag whose energies agree best, refined to
// the sample by cross-correlation around it.
long long fileOffset(const std::vector<float> &capture, const std::vector<float> &file)
{
    const std::vector<double> c = frameEnergies(capture);
    const std::vector<double> f = frameEnergies(file);
    long long bestFrames = 0;
    double best = -1;
    for (long long lag = -(long long)f.size(); lag < (long long)c.size(); ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i < f.size(); ++i) {
            const long long j = (long long)i + lag;
            if (j >= 0 && j < (long long)c.size())
                sum += std::sqrt(c[std::size_t(j)] * f[i]);
        }
        if (sum > best) {
            best = sum;
            bestFrames = lag;
        }
    }
    long long bestLag = bestFrames * 160;
    best = -1e300;
    for (long long lag = bestFrames * 160 - 320; lag <= bestFrames * 160 + 320; ++lag)
        if (const double r = correlation(capture, file, lag); r > best) {
            best = r;
            bestLag = lag;
        }
    return bestLag;
}

int failWith(const DictationHarness &harness, const QString &step)
{
    std::fprintf(stderr, "capture_wer: %s: %s\n", qPrintable(step), qPrintable(harness.report()));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!ravlo::testing::servicesPresent("capture_wer"))
        return 1;
    const qsizetype sentences =
        argc > 1 ? std::clamp<qsizetype>(QString::fromLocal8Bit(argv[1]).toInt(), 1, kSentences.size())
                 : kSentences.size();
    const bool show = qEnvironmentVariableIsSet("RAVLO_BENCH_SHOW");

    QTemporaryDir folder;
    QProcess silence;
    silence.setStandardInputFile(QStringLiteral("/dev/zero"));
    silence.start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"),
                   QStringLiteral("--device=") + qEnvironmentVariable("RAVLO_TEST_SINK", QStringLiteral("vsink")),
                   QStringLiteral("--latency-msec=100"), QStringLiteral("--raw")});
    if (!silence.waitForStarted()) {
        std::fprintf(stderr, "capture_wer: pacat did not start\n");
        return 1;
    }
    DictationHarness harness({QStringLiteral(RAVLO_BUNDLE_DIR), QStringLiteral(RAVLO_TEXT_TARGET),
                              QStringLiteral(RAVLO_FLITE), QStringLiteral(RAVLO_SOX)});
    if (!folder.isValid() || !harness.startApplication())
        return failWith(harness, QStringLiteral("the application did not start"));
    if (!harness.startTarget(QStringLiteral("plain")))
        return failWith(harness, QStringLiteral("the text target did not come up"));

    std::map<QString, Tally> tallies;
    long long lostAtStart = 0;
    long long lostAtEnd = 0;
    for (const QString &voice : kVoices) {
        for (qsizetype n = 0; n < sentences; ++n) {
            const QString &text = kSentences[n];
            const QString stem = folder.filePath(QStringLiteral("%1-%2").arg(voice).arg(n + 1));
            QString why;
            const std::optional<SpokenSentence> recording = makeRecording(voice, text, stem, &why);
            if (!recording)
                return failWith(harness, QStringLiteral("no speech: ") + why);

            const QDir kept(harness.dataFolder() + QStringLiteral("/engine/recordings"));
            const QStringList before = kept.entryList({QStringLiteral("*.f32")}, QDir::Files);
            const int inserted = harness.insertedMarks();
            if (!harness.holdTrigger() || !harness.speakAndRelease(*recording) || !harness.waitForInsertion(inserted))
                return failWith(harness, QStringLiteral("a dictation did not land"));
            QStringList added = kept.entryList({QStringLiteral("*.f32")}, QDir::Files);
            added.removeIf([&](const QString &name) { return before.contains(name); });
            if (added.size() != 1)
                return failWith(harness, QStringLiteral("the engine did not keep the dictation's recording"));

            const std::vector<float> file = readSamples(stem + QStringLiteral(".f32"));
            const std::vector<float> capture = readSamples(kept.filePath(added.front()));
            const long long offset = fileOffset(capture, file);
            std::vector<float> placed(std::size_t(std::max(0LL, offset)), 0.0f);
            placed.insert(placed.end(), file.begin(), file.end());
            const std::optional<QString> fileText = engineDecode(harness, file);
            const std::optional<QString> placedText = engineDecode(harness, placed);
            const std::optional<QString> captureText = engineDecode(harness, capture);
            if (!fileText || !placedText || !captureText)
                return failWith(harness, QStringLiteral("the engine's transcribe failed"));

            const long long start = std::max(0LL, -offset);
            const long long end = std::max(0LL, offset + (long long)file.size() - (long long)capture.size());
            lostAtStart = std::max(lostAtStart, start);
            lostAtEnd = std::max(lostAtEnd, end);

            Tally &tally = tallies[voice];
            const int words = int(ravlo::testing::comparableWords(text).size());
            tally.words += words;
            tally.fileErrors += words * ravlo::testing::wordErrorRate(text, *fileText);
            tally.placedErrors += words * ravlo::testing::wordErrorRate(text, *placedText);
            tally.captureErrors += words * ravlo::testing::wordErrorRate(text, *captureText);
            if (show)
                std::fprintf(stderr,
                             "%s %lld: file \"%s\", placed \"%s\", capture \"%s\" (%zu samples, file at %lld, "
                             "lost %lld + %lld)\n",
                             qPrintable(voice), (long long)n + 1, qPrintable(*fileText), qPrintable(*placedText),
                             qPrintable(*captureText), capture.size(), offset, start, end);
        }
    }
    if (!harness.stopApplication())
        return failWith(harness, QStringLiteral("the application did not stop cleanly"));
    silence.kill();
    silence.waitForFinished();

    QStringList perVoice;
    Tally flite;
    double largestGap = 0;
    for (const QString &voice : kVoices) {
        const Tally &t = tallies[voice];
        const double file = 100 * t.fileErrors / t.words;
        const double placed = 100 * t.placedErrors / t.words;
        const double capture = 100 * t.captureErrors / t.words;
        largestGap = std::max(largestGap, capture - placed);
        perVoice.append(QStringLiteral("%1 %2/%3/%4 %")
                            .arg(voice)
                            .arg(file, 0, 'f', 1)
                            .arg(placed, 0, 'f', 1)
                            .arg(capture, 0, 'f', 1));
        if (voice != QLatin1String("espeak-ng")) {
            flite.words += t.words;
            flite.fileErrors += t.fileErrors;
            flite.placedErrors += t.placedErrors;
            flite.captureErrors += t.captureErrors;
        }
    }
    std::printf("capture_wer: word errors file/placed file/capture over %lld sentences, %s; all but espeak-ng "
                "%.1f/%.1f/%.1f %%; largest gap of the capture over the placed file %.1f points (target %.1f: %.2fx); "
                "file samples lost at the start %lld, at the end %lld (most of any capture)\n",
                (long long)sentences, qPrintable(perVoice.join(QStringLiteral(", "))),
                100 * flite.fileErrors / flite.words, 100 * flite.placedErrors / flite.words,
                100 * flite.captureErrors / flite.words, largestGap, kTargetPoints, largestGap / kTargetPoints,
                lostAtStart, lostAtEnd);
    return 0;
}
