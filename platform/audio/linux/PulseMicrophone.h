#pragma once

#include "../Microphone.h"

#include <deque>
#include <memory>
#include <mutex>

namespace ravlo {

class PulseRecordStream;
class PulseSourceWatch;

// The microphone of a PulseAudio server (PipeWire serves the same protocol): the default
// source, recorded by PulseRecordStream on its connection's event thread and handed to this
// object's thread as queued calls, which keeps the fragments in order. finish() also takes
// the fragments whose call has not run yet, and the stream's last, partial one.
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
    // The longest wait of a finish for the server's last block of audio, which comes within
    // about 20 ms; the bound is for a server that has stopped answering.
    static constexpr std::chrono::milliseconds kFinishTimeout{1000};

    explicit PulseMicrophone(QObject *parent = nullptr);
    explicit PulseMicrophone(StreamRequest request, QObject *parent = nullptr);
    ~PulseMicrophone() override;

    bool isAuthorised(std::chrono::milliseconds timeout) const override;
    Outcome<> start() override;
    void stop() override;
    std::vector<float> finish() override;
    bool isRunning() const override { return stream_ != nullptr; }

private:
    void deliver(quint64 session);
    std::vector<float> takeInFlight();
    void handleFailure(quint64 session, const QString &reason);

    StreamRequest request_;
    mutable std::mutex sourcesMutex_;                   // isAuthorised() may be called from any thread
    mutable std::unique_ptr<PulseSourceWatch> sources_; // the authorisation's connection
    std::unique_ptr<PulseRecordStream> stream_;
    quint64 session_ = 0; // counts starts, so that calls queued by an ended stream are ignored
    // Fragments the event thread has handed over, oldest first, with their start's session,
    // each with a queued call to deliver it; stop() and finish() take those whose call has not
    // run yet.
    struct InFlight {
        quint64 session;
        std::vector<float> samples;
    };
    std::mutex inFlightMutex_;
    std::deque<InFlight> inFlight_;
};

} // namespace ravlo
