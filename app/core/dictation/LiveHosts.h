#pragma once

#include "outcome/Result.h"

#include <QString>

#include <optional>
#include <vector>

namespace ravlo {

// Why an in-process model could not do what it was asked: the host's own sentence for it
// (GraniteCore::Failure::description(), LumoPreview::Failure::description()).
struct HostFailure {
    QString description;
    bool operator==(const HostFailure &) const = default;
};

// The in-process live-preview transcriber as the live preview driver uses it: one stream at a
// time, fed with samples and read back as the whole transcript of the stream. Every method may
// be called from any thread and may take as long as a model run; the implementation makes its
// calls one at a time. LumoPreviewHost puts it on LumoPreview.
class PreviewHost {
public:
    virtual ~PreviewHost() = default;

    // Loads the model when needed and opens a fresh stream (an open one is freed first), so
    // that later transcripts cover only audio appended after it.
    virtual Result<void, HostFailure> begin() = 0;
    // Adds samples at `sampleRate` Hz to the open stream; nothing without one.
    virtual void append(const std::vector<float> &samples, int sampleRate) = 0;
    // The whole transcript of the open stream; empty without one.
    virtual QString transcript() = 0;
    // Stops the open stream, returns its final transcript and closes it; empty without one.
    virtual QString end() = 0;
};

// The in-process streaming recognizer as live typing and the final transcription use it. Same
// threading as PreviewHost. GraniteCoreHost puts it on GraniteCore.
class RecognizerHost {
public:
    // The committed text of the whole stream and its tentative tail.
    struct Texts {
        QString committed;
        QString tentative;
        bool operator==(const Texts &) const = default;
    };

    virtual ~RecognizerHost() = default;

    // Loads the model when needed and opens a new stream (an open one is freed first).
    virtual Result<void, HostFailure> begin() = 0;
    // Feeds the open stream without asking for text; nothing without a stream.
    virtual void push(const std::vector<float> &samples) = 0;
    // Feeds `adding` and asks for text; none when nothing is new (also without a stream).
    virtual Result<std::optional<Texts>, HostFailure> update(const std::vector<float> &adding) = 0;
    // Feeds `adding`, finishes the stream and returns its final text; the stream is closed
    // whatever the outcome.
    virtual Result<QString, HostFailure> finish(const std::vector<float> &adding) = 0;
    // Closes the open stream without a result.
    virtual void discard() = 0;
};

} // namespace ravlo
