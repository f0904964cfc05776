#pragma once

#include "../Microphone.h"

#include <memory>
#include <mutex>

namespace ravlo {

class PulseRecordStream;
class PulseSourceWatch;

// The microphone of a PulseAudio server (PipeWire serves the same protocol): the default
// source, recorded by PulseRecordStream on its connection's event thread and handed to this
// object's thread as queued calls, which keeps the fragments in order.
//
// The authorisation check keeps its connection (PulseSourceWatch) from one check to the next
// while the answer is yes, so that a check every few seconds makes no new connection, thread or
// round trip while the server and its input stay; a server that went away, or an input that
// went, is asked afresh on a new connection by the next check. A capture stream started by
// this object closes the check's connection (the stream has its own).
class PulseMicrophone final : public Microphone {
    Q_OBJECT
public:
    // What the stream asks of the server. The application asks for what it stores, 16 kHz
    // mono; the conversion on our side covers servers that give something else.
    struct StreamRequest {
        int rate = kSampleRate; // Hz
        int channels = 1;
    };

    static constexpr std::chrono::milliseconds kStartTimeout{5000}; // per step of a start

    explicit PulseMicrophone(QObject *parent = nullptr);
    explicit PulseMicrophone(StreamRequest request, QObject *parent = nullptr);
    ~PulseMicrophone() override;

    bool isAuthorised(std::chrono::milliseconds timeout) const override;
    Outcome<> start() override;
    void stop() override;
    bool isRunning() const override { return stream_ != nullptr; }

private:
    void deliver(quint64 session, const std::vector<float> &samples);
    void handleFailure(quint64 session, const QString &reason);

    StreamRequest request_;
    mutable std::mutex sourcesMutex_;                  // isAuthorised() may be called from any thread
    mutable std::unique_ptr<PulseSourceWatch> sources_; // the authorisation's connection
    std::unique_ptr<PulseRecordStream> stream_;
    quint64 session_ = 0; // counts starts, so that calls queued by an ended stream are ignored
};

} // namespace ravlo
