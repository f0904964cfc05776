#include "PulseRecordStream.h"

#include "../Microphone.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ravlo {
namespace {

constexpr char kStreamName[] = "Dictation";
constexpr pa_usec_t kFragmentDuration = 20 * PA_USEC_PER_MSEC; // asked of the server per block

QString formatName(pa_sample_format_t format)
{
    const char *name = pa_sample_format_to_string(format);
    return name ? QString::fromUtf8(name) : QStringLiteral("unknown");
}

} // namespace

PulseRecordStream::PulseRecordStream(FragmentHandler fragment, FailureHandler failure)
    : fragmentHandler_(std::move(fragment)), failureHandler_(std::move(failure))
{}

std::optional<QString> PulseRecordStream::open(int rate, int channels, std::chrono::milliseconds timeout)
{
    if (stream_)
        return std::nullopt;
    failed_ = false;
    bytesRead_ = 0;
    connection_.setLostHandler([this] {
        if (recording_)
            fail(QStringLiteral("the sound server closed the connection (%1)").arg(connection_.errorText()));
    });
    if (auto problem = connection_.open(timeout))
        return problem;

    connection_.lock();
    std::optional<QString> problem;
    const std::optional<int> inputs = connection_.countInputSources(timeout);
    if (!inputs)
        problem = connection_.hasFailed()
                      ? QStringLiteral("the sound server closed the connection (%1)").arg(connection_.errorText())
                      : QStringLiteral("the sound server did not list its sources within %1 ms").arg(timeout.count());
    else if (*inputs == 0)
        problem = QStringLiteral("no input device");
    else
        problem = connectStream(rate, channels, timeout);
    if (!problem)
        problem = ensureConverter();
    recording_ = !problem;
    // The connection carries the recording only, so its reads may wait for one another: the
    // fragments are handed over per 100 ms anyway.
    connection_.setBatchedReads(recording_);
    connection_.unlock();

    if (problem)
        close();
    return problem;
}

void PulseRecordStream::close()
{
    if (connection_.context()) {
        connection_.lock();
        disconnectStream();
        recording_ = false;
        connection_.unlock();
    }
    connection_.close();
    converter_.reset();
}

std::vector<float> PulseRecordStream::finish(std::chrono::milliseconds timeout)
{
    std::vector<float> rest;
    if (connection_.context()) {
        connection_.lock();
        if (stream_ && recording_ && !failed_) {
            awaitRecordedAudio(timeout);
            if (converter_)
                rest = converter_->finish();
        }
        connection_.unlock();
    }
    close();
    return rest;
}

// With the lock held, recording: the server sends its audio in blocks of about 20 ms, so up to
// about that much of what was recorded before this call is still on its way (the batched reads
// end first, so that what has already come is read at once). The stream's latency
// (recorded, not yet read by us) says how much; this waits until it has been read, at most
// `timeout` in all.
void PulseRecordStream::awaitRecordedAudio(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [deadline] {
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    connection_.setBatchedReads(false);
    timingUpdated_ = false;
    if (pa_operation *update = pa_stream_update_timing_info(stream_, &PulseRecordStream::onTimingInfo, this)) {
        pa_operation_unref(update);
        connection_.waitFor([this] { return timingUpdated_ || failed_ || !stream_; }, left());
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (!timingUpdated_ || failed_ || !stream_ || pa_stream_get_latency(stream_, &latency, &negative) < 0 || negative)
        return;
    const std::uint64_t target = bytesRead_ + pa_usec_to_bytes(latency, pa_stream_get_sample_spec(stream_));
    connection_.waitFor([this, target] { return bytesRead_ >= target || failed_ || !stream_; }, left());
}

void PulseRecordStream::onTimingInfo(pa_stream *, int, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    self->timingUpdated_ = true;
    self->connection_.wake();
}

// With the lock held.
std::optional<QString> PulseRecordStream::connectStream(int rate, int channels, std::chrono::milliseconds timeout)
{
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), static_cast<uint8_t>(channels)};
    if (!pa_sample_spec_valid(&spec))
        return QStringLiteral("could not build the %1 Hz, %2-channel format").arg(rate).arg(channels);
    stream_ = pa_stream_new(connection_.context(), kStreamName, &spec, nullptr);
    if (!stream_)
        return QStringLiteral("the sound server refused the recording stream (%1)").arg(connection_.errorText());
    pa_stream_set_state_callback(stream_, &PulseRecordStream::onStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseRecordStream::onReadable, this);

    // Blocks of 20 ms, which the connection's batched reads take together about once per 100 ms,
    // keep the event thread asleep in between; the small blocks keep what the server still holds
    // when the recording finishes (see awaitRecordedAudio) to about 20 ms, which is what the
    // user waits for at the release. The stream stays on the source
    // it began with: when that source goes away the recording fails, rather than being moved by
    // the server to another source, which may be the monitor of an output (the speakers).
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentDuration, &spec));
    if (pa_stream_connect_record(stream_, nullptr, &attributes,
                                 static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0)
        return QStringLiteral("the sound server refused the recording stream (%1)").arg(connection_.errorText());

    const bool ready = connection_.waitFor(
        [this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
        },
        timeout);
    if (!ready)
        return connection_.hasFailed()
                   ? QStringLiteral("the sound server closed the connection (%1)").arg(connection_.errorText())
                   : QStringLiteral("the sound server did not start the recording within %1 ms").arg(timeout.count());
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
        return QStringLiteral("the sound server refused the recording stream (%1)").arg(connection_.errorText());
    return std::nullopt;
}

// With the lock held, the stream ready: the server may give another rate or channel count than
// asked for (the format it always converts), so the converter is made from what it gives. Made
// by the first read at the latest, which may come before open() has looked.
std::optional<QString> PulseRecordStream::ensureConverter()
{
    if (converter_)
        return std::nullopt;
    const pa_sample_spec *actual = pa_stream_get_sample_spec(stream_);
    if (!actual)
        return QStringLiteral("the sound server did not tell the recording's format");
    if (actual->format != PA_SAMPLE_FLOAT32NE)
        return QStringLiteral("the sound server records in an unsupported sample format (%1)")
            .arg(formatName(actual->format));
    converter_.emplace(static_cast<int>(actual->rate), static_cast<int>(actual->channels));
    return std::nullopt;
}

// With the lock held.
void PulseRecordStream::disconnectStream()
{
    if (!stream_)
        return;
    connection_.setBatchedReads(false);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void PulseRecordStream::onStreamState(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (self->recording_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED))
        self->fail(self->streamLostReason());
    self->connection_.wake();
}

QString PulseRecordStream::streamLostReason() const
{
    if (connection_.hasFailed())
        return QStringLiteral("the sound server closed the connection (%1)").arg(connection_.errorText());
    return QStringLiteral("the sound source stopped (%1)").arg(connection_.errorText());
}

void PulseRecordStream::onReadable(pa_stream *, size_t bytes, void *userdata)
{
    static_cast<PulseRecordStream *>(userdata)->readAvailable(bytes);
}

// On the event thread: takes the `readable` bytes the server has sent, block by block. Every
// libpulse call costs a system call of its own (its check for a fork), so no more are made
// than the blocks need.
void PulseRecordStream::readAvailable(size_t readable)
{
    while (stream_ && !failed_ && readable > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) {
            fail(QStringLiteral("the sound server stopped sending audio (%1)").arg(connection_.errorText()));
            return;
        }
        if (bytes == 0)
            return; // nothing more for now
        const size_t samples = bytes / sizeof(float);
        if (!data) {
            scratch_.assign(samples, 0.0f); // a hole: audio the server lost, kept as silence
            convert(scratch_);
        } else if (reinterpret_cast<std::uintptr_t>(data) % alignof(float) == 0) {
            convert(std::span(static_cast<const float *>(data), samples));
        } else {
            scratch_.resize(samples);
            std::memcpy(scratch_.data(), data, samples * sizeof(float));
            convert(scratch_);
        }
        pa_stream_drop(stream_);
        bytesRead_ += bytes;
        readable -= std::min(readable, bytes);
    }
    connection_.wake();
}

void PulseRecordStream::convert(std::span<const float> samples)
{
    if (!fragmentHandler_ || ensureConverter())
        return;
    for (auto &fragment : converter_->push(samples))
        fragmentHandler_(std::move(fragment));
}

void PulseRecordStream::fail(const QString &reason)
{
    if (failed_)
        return;
    failed_ = true;
    if (failureHandler_)
        failureHandler_(reason);
}

} // namespace ravlo
