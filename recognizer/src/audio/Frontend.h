#pragma once

// The log-mel front end: turns a block of 16 kHz mono samples into the feature rows the acoustic
// model reads. Each 10 ms frame gives 80 log-mel energies, normalised against the loudest value
// of the block, followed by their 80 first-order deltas; two consecutive frames make one row of
// 320 values (20 ms of audio per row).
//
// Usage:
//   auto frontend = rv::audio::Frontend::create();       // once per engine
//   if (!frontend) report(frontend.error());
//   auto rows = frontend.value().features(samples);      // per block that is scored
//   if (!rows) report(rows.error());
//   else if (!rows.value()) { /* fewer than 160 samples: no frames */ }
//   else use(*rows.value());                             // float32 [R, 320]
//
// A front end keeps no state between calls: the same samples always give the same rows, and the
// normalisation of one call never sees the audio of another. It is read-only after creation;
// concurrent calls on one front end are safe, but the recognizer's callers serialise them anyway.

#include "Result.h"
#include "array.h"

#include <optional>
#include <span>

namespace rv::audio {

class Frontend {
public:
    // Builds the window and the mel filterbank. A failure of an array operation (an allocation
    // over the memory limit) is returned with the array layer's message.
    static Result<Frontend> create();

    // The feature rows of `samples` (16 kHz, mono, nominally in [-1, 1]; borrowed for the call):
    //   - nothing when there are fewer than 160 samples;
    //   - a float32 array [R, 320] with R = floor((floor(n / 160) + 1) / 2); row i holds frame 2i
    //     and then frame 2i + 1, each as 80 log-mel values followed by their 80 deltas;
    //   - an error for 160 to 224 samples (the padded block holds fewer than the two frames a
    //     row needs) and when an array operation fails (the array layer's message).
    // A block longer than a signed 32-bit sample count throws std::length_error (an internal
    // failure for the C interface).
    Result<std::optional<Array>> features(std::span<const float> samples) const;

    // float32 [512]: a 400-point periodic Hann window at positions 56 ... 455, zeros elsewhere.
    const Array &window() const { return window_; }
    // float32 [257, 80]: one row per FFT bin (0 Hz to 8000 Hz in steps of 31.25 Hz), one column
    // per HTK-mel band; triangles that peak at 1, without area normalisation.
    const Array &mel_filters() const { return mel_filters_; }

private:
    Frontend(Array window, Array mel_filters);

    Array window_;
    Array mel_filters_;
};

} // namespace rv::audio
