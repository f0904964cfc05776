#include "GraniteSmokeTest.h"

#include "GraniteCore.h"

#include <sndfile.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace ravlo::GraniteSmokeTest {
namespace {

constexpr char kOption[] = "--rv-transcribe";
constexpr int kSampleRate = 16000;
// 0.15 s at 16 kHz.
constexpr std::size_t kChunk = 2400;
// The most frames a file may have (the audio reader's 32-bit frame count).
constexpr sf_count_t kMaxFrames = 4294967295LL;
// Frames read at a time.
constexpr sf_count_t kReadBlock = 65536;

// Why a run stopped: the text after "rv-transcribe: ".
struct Stop {
    QString description;
};

struct SoundFileCloser {
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

Stop stopped(const GraniteCore::Failure &failure)
{
    return {failure.description()};
}

// The samples of the first channel of an open file, read a block at a time; the reader's error
// when a read fails. A file that holds fewer frames than its header says gives what it holds.
Result<std::vector<float>, Stop> readFirstChannel(SNDFILE *file, const SF_INFO &format)
{
    std::vector<float> samples;
    samples.reserve(std::size_t(format.frames));
    const std::size_t channels = std::size_t(format.channels);
    std::vector<float> block(std::size_t(kReadBlock) * channels);
    for (sf_count_t left = format.frames; left > 0;) {
        const sf_count_t read = sf_readf_float(file, block.data(), std::min(left, kReadBlock));
        if (sf_error(file) != SF_ERR_NO_ERROR)
            return Stop{QString::fromLocal8Bit(sf_strerror(file))};
        if (read <= 0)
            break;
        for (sf_count_t frame = 0; frame < read; ++frame)
            samples.push_back(block[std::size_t(frame) * channels]);
        left -= read;
    }
    return samples;
}

// The first channel of the 16 kHz file at `path`, as 32-bit floats.
Result<std::vector<float>, Stop> firstChannel(const char *path)
{
    const QString shown = QString::fromLocal8Bit(path);
    SF_INFO format{};
    const SoundFile file(sf_open(path, SFM_READ, &format));
    if (!file)
        return Stop{QString::fromLocal8Bit(sf_strerror(nullptr))};
    const GraniteCore::Failure notAt16kHz = GraniteCore::Failure::stream(shown + QStringLiteral(" is not 16 kHz"));
    if (format.samplerate != kSampleRate)
        return stopped(notAt16kHz);
    if (format.frames > kMaxFrames)
        return stopped(GraniteCore::Failure::stream(shown + QStringLiteral(" is longer than 4294967295 frames")));
    try {
        return readFirstChannel(file.get(), format);
    } catch (const std::bad_alloc &) {
        // No room for the file's samples: the reader's buffer could not be made.
        return stopped(notAt16kHz);
    }
}

// One file through one stream: its final text.
Result<QString, Stop> transcribe(GraniteCore &core, const char *path)
{
    Result<std::vector<float>, Stop> samples = firstChannel(path);
    if (!samples)
        return samples.error();
    if (Result<void, GraniteCore::Failure> begun = core.begin(); !begun)
        return stopped(begun.error());
    const std::vector<float> &all = samples.value();
    for (std::size_t at = 0; at < all.size(); at += kChunk) {
        const auto from = all.begin() + std::ptrdiff_t(at);
        const std::vector<float> chunk(from, from + std::ptrdiff_t(std::min(kChunk, all.size() - at)));
        if (const auto updated = core.update(chunk); !updated)
            return stopped(updated.error());
    }
    Result<QString, GraniteCore::Failure> text = core.finish({});
    if (!text)
        return stopped(text.error());
    return text.value();
}

// The mode over the files after the option: the exit status.
int run(int fileCount, char **files)
{
    GraniteCore core(Clock::system());
    if (Result<void, GraniteCore::Failure> loaded = core.load(); !loaded) {
        std::fprintf(stderr, "rv-transcribe: %s\n", loaded.error().description().toLocal8Bit().constData());
        return 1;
    }
    for (int i = 0; i < fileCount; ++i) {
        const Result<QString, Stop> text = transcribe(core, files[i]);
        if (!text) {
            std::fprintf(stderr, "rv-transcribe: %s\n", text.error().description.toLocal8Bit().constData());
            return 1;
        }
        const QByteArray bytes = text.value().toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

void runIfAsked(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], kOption) == 0) {
            const int status = run(argc - i - 1, argv + i + 1);
            std::fflush(stdout);
            std::fflush(stderr);
            std::exit(status);
        }
    }
}

} // namespace ravlo::GraniteSmokeTest
