#pragma once

#include "PulseConnection.h"
#include "SampleConverter.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct pa_stream;

namespace ravlo {

// One recording from the sound server's default source, on a connection of its own. The
// server is asked for `rate` Hz and `channels` channels of 32-bit float; whatever rate and
// channel count it actually gives, SampleConverter turns the audio into 16 kHz mono fragments.
//
// The handlers run on the connection's event thread: `fragment` for each completed fragment
// in order, `failure` at most once when the recording ends by itself (the server went away, the
// source was removed). Neither runs any more once close() has returned. Not synchronised: open
// and close from one thread (not the event thread).
class PulseRecordStream {
public:
    using FragmentHandler = std::function<void(std::vector<float> samples)>;
    using FailureHandler = std::function<void(const QString &reason)>;

    PulseRecordStream(FragmentHandler fragment, FailureHandler failure);
    ~PulseRecordStream() { close(); }
    PulseRecordStream(const PulseRecordStream &) = delete;
    PulseRecordStream &operator=(const PulseRecordStream &) = delete;

    // Connects, checks that there is an input source and starts recording, waiting at most
    // `timeout` for each step. Returns none when recording, else the reason ("no input
    // device", ...) with nothing left running.
    std::optional<QString> open(int rate, int channels, std::chrono::milliseconds timeout);

    // Ends the recording and joins the event thread. Does nothing when not open.
    void close();

    // Ends the recording as close() does, after the audio recorded up to this call has come
    // from the server (waiting for it at most `timeout`): its whole fragments go to the
    // fragment handler, as usual, before this returns, and the samples after the last whole
    // fragment are returned. Empty when not open.
    std::vector<float> finish(std::chrono::milliseconds timeout);

private:
    static void onStreamState(pa_stream *stream, void *self);
    static void onReadable(pa_stream *stream, size_t bytes, void *self);
    static void onTimingInfo(pa_stream *stream, int success, void *self);

    std::optional<QString> connectStream(int rate, int channels, std::chrono::milliseconds timeout);
    std::optional<QString> ensureConverter();
    void disconnectStream();
    void awaitRecordedAudio(std::chrono::milliseconds timeout);
    void readAvailable(size_t readable);
    void convert(std::span<const float> samples);
    void fail(const QString &reason);
    QString streamLostReason() const;

    FragmentHandler fragmentHandler_;
    FailureHandler failureHandler_;
    PulseConnection connection_;
    pa_stream *stream_ = nullptr;
    std::optional<SampleConverter> converter_; // made once the stream's format is known
    std::vector<float> scratch_;               // the samples of a hole or of a block not aligned for floats
    bool recording_ = false;                   // the stream has been ready (guarded by the lock)
    std::uint64_t bytesRead_ = 0;              // taken from the stream so far (guarded by the lock)
    bool timingUpdated_ = false;               // the timing asked by finish() came (guarded by the lock)
    bool failed_ = false;                      // the failure has been reported (guarded by the lock)
};

} // namespace ravlo
