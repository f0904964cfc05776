/*
 * Turns a sound file into the mono samples a journey replays, and gives the two values that go
 * with them: how long to hold the trigger and how to write the dictation state in a note. Problems
 * with a file come back as error texts, not exceptions. The file is read in one go, so the whole
 * recording is held in memory.
 */
#include "JourneyRecording.h"

#include "core/state/StrellState.h"

#include <sndfile.h>

#include <memory>

namespace ravlo::journeys {

namespace {

constexpr int kRate = 16000;

QString quotedEscaped(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            quoted += QStringLiteral("\\\"");
            break;
        case '\\':
            quoted += QStringLiteral("\\\\");
            break;
        case '\n':
            quoted += QStringLiteral("\\n");
            break;
        case '\r':
            quoted += QStringLiteral("\\r");
            break;
        case '\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                quoted += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                quoted += c;
        }
    }
    return quoted + u'"';
}

} // namespace

Result<std::vector<float>, QString> readRecording(const QString &path, double tailSeconds)
{
    SF_INFO info{};
    const QByteArray name = path.toLocal8Bit();
    std::unique_ptr<SNDFILE, int (*)(SNDFILE *)> file(sf_open(name.constData(), SFM_READ, &info), &sf_close);
    if (!file)
        return QStringLiteral("the recording %1 could not be opened: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
    if (info.samplerate != kRate)
        return QStringLiteral("the recording %1 is at %2 Hz, not 16000 Hz").arg(path).arg(info.samplerate);
    // Zero frames pass this test and give a recording of the tail alone.
    if (info.channels < 1 || info.frames < 0)
        return QStringLiteral("the recording %1 holds no audio").arg(path);
    std::vector<float> interleaved(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), info.frames);
    // A short read is an error, so a damaged file is not dictated as if it were complete.
    if (read != info.frames)
        return QStringLiteral("the recording %1 could not be read: %2").arg(path, QString::fromUtf8(sf_strerror(file.get())));
    const std::size_t tail = tailSeconds > 0 ? std::size_t(tailSeconds * kRate) : 0;
    std::vector<float> samples;
    samples.reserve(std::size_t(info.frames) + tail);
    // Frames are interleaved, so the first channel sits at multiples of the channel count: in
    // stereo, frame 3 is at index 6.
    for (sf_count_t frame = 0; frame < info.frames; ++frame)
        samples.push_back(interleaved[std::size_t(frame) * std::size_t(info.channels)]);
    samples.resize(samples.size() + tail, 0.0f);
    return samples;
}

qint64 holdMilliseconds(std::size_t samples)
{
    // 16 samples make one millisecond, and the division drops a remainder: 24,010 samples give
    // 1,500 + 150 = 1,650 ms.
    return qint64(samples / 16) + 150;
}

QString stateText(const StrellState &state)
{
    using Case = StrellState::Case;
    if (state.is(Case::announcing))
        return QStringLiteral("announcing(") + quotedEscaped(state.text()) + u')';
    if (state.is(Case::error))
        return QStringLiteral("error(") + quotedEscaped(state.text()) + u')';
    return state.describe();
}

} // namespace ravlo::journeys
