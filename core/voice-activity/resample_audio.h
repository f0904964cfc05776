#pragma once

// Sample-rate conversion of mono 32-bit float audio. Everything inside the transcriber library
// works at 16 000 Hz; audio that arrives at another rate passes through resample_audio first.
//
// Thread safety: a pure function; it may be called from any thread at once.

#include <vector>

// The lowest and highest sample rate, in Hz, that resample_audio accepts. Real capture rates
// lie well inside; a rate far below would ask for an output of gigabytes.
inline constexpr float kMinimumResampleRate = 1000.0f;
inline constexpr float kMaximumResampleRate = 1000000.0f;

// `input` (samples at `from_rate` Hz) converted to `to_rate` Hz; the input is not changed.
//
// Equal rates give a copy. Otherwise the output holds trunc(to_rate * count / from_rate)
// samples (single precision, fraction dropped). Downsampling averages a box of inputs per
// output: output i is the mean of inputs trunc(ratio * i) to trunc(ratio * (i + 1)) inclusive
// (the end capped at the last input), ratio = from_rate / to_rate; so from 48 000 Hz to
// 16 000 Hz each output averages four inputs, 3i to 3i + 3. Upsampling interpolates linearly
// between neighbours (one fused multiply-add), the outputs past the last pair repeating the
// last input. No other filtering.
//
// Raises std::invalid_argument("Invalid sample rate: ...") when a rate is not a finite number
// between kMinimumResampleRate and kMaximumResampleRate (0, negative, tiny, NaN or infinite);
// the C interface reports it as LUMO_ERROR_INVALID_ARGUMENT (-3). Raises std::bad_alloc only
// when the output cannot be allocated.
std::vector<float> resample_audio(const std::vector<float> &input, float from_rate, float to_rate);
