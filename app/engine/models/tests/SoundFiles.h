#pragma once

// Audio files for the hosts' tests, through libsndfile: WAV files written from samples, and
// mono files read back as float samples.

#include <sndfile.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ravlo::testing {

// Writes interleaved `samples` of `channels` channels at `rate` Hz as a 32-bit float WAV file,
// which reads back the same samples.
inline void writeWav(const QString &path, int rate, int channels, const std::vector<float> &samples)
{
    SF_INFO format{};
    format.samplerate = rate;
    format.channels = channels;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &format);
    if (!file)
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + sf_strerror(nullptr));
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    if (written != frames)
        throw std::runtime_error("cannot write all of " + path.toStdString());
}

// The samples of a mono file, with its rate.
struct Sound {
    std::vector<float> samples;
    int rate = 0;
};

inline Sound readMono(const QString &path)
{
    SF_INFO format{};
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &format);
    if (!file)
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + sf_strerror(nullptr));
    if (format.channels != 1) {
        sf_close(file);
        throw std::runtime_error(path.toStdString() + " is not mono");
    }
    Sound sound{std::vector<float>(std::size_t(format.frames)), format.samplerate};
    const sf_count_t read = sf_readf_float(file, sound.samples.data(), format.frames);
    sf_close(file);
    sound.samples.resize(std::size_t(read));
    return sound;
}

} // namespace ravlo::testing
