#pragma once

#include "outcome/Outcome.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace ravlo {

// The microphone, as dictation needs it: one capture stream at a time from the desktop's
// default input, delivered as 16 kHz mono 32-bit float samples (full scale ±1) in fragments of
// 100 ms, whatever rate and channel count the device has.
//
// The stream runs on a thread of its own, which only reads and converts; every fragment and
// the failure signal are emitted on the thread that made the object (the GUI thread), in the
// order the audio was recorded. All functions except isAuthorised() are called on that thread.
class Microphone : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;     // Hz, of every delivered sample
    static constexpr int kFragmentSamples = 1600; // samples per fragment (100 ms)

    using QObject::QObject;

    // Whether the microphone may be used: the sound server answers and has a source (an input
    // device, not the monitor of an output). Waits at most `timeout` for the server. May be
    // called from any thread; it uses a connection of its own, which the backend keeps for
    // the next check while the server stays.
    virtual bool isAuthorised(std::chrono::milliseconds timeout) const = 0;

    // Starts a capture stream from the default source. Done when it runs; else the problem
    // says why ("no input device", or why the sound server refused) and nothing runs. Does
    // nothing and is done when a stream already runs.
    virtual Outcome<> start() = 0;

    // Ends the stream and joins its thread. No fragment or failure is emitted after it returns,
    // not even for audio that was recorded before. Does nothing when no stream runs.
    virtual void stop() = 0;

    // Ends the stream as stop() does, keeping what stop() drops: returns the audio recorded
    // up to this call that no fragment has carried, in recording order: the fragments still
    // on their way to this thread and the samples after the last whole fragment (so fewer
    // than kFragmentSamples may end it). It waits a moment for what the sound server still
    // holds of that audio. Empty when no stream runs.
    virtual std::vector<float> finish() = 0;

    virtual bool isRunning() const = 0;

signals:
    // kFragmentSamples samples of 16 kHz mono float, in recording order.
    void fragment(const std::vector<float> &samples);

    // The running stream ended by itself: the sound server went away or the source stopped.
    // `reason` is readable, e.g. "the sound server closed the connection (Connection
    // terminated)". When it is emitted the stream is stopped and its thread joined.
    void failed(const QString &reason);
};

// The microphone of this process: PulseAudio (also served by PipeWire), or the scripted fake
// when RAVLO_AUDIO_BACKEND=fake.
std::unique_ptr<Microphone> createMicrophone(QObject *parent = nullptr);

} // namespace ravlo
