#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The Silero voice-activity model in ONNX Runtime's ORT format, built into the library.
 * Inputs "input" (float [1, 576]: 64 samples of context, then 512 new samples at 16 kHz),
 * "state" (float [2, 1, 128]) and "sr" (int64 scalar, 16000); outputs "output" (the speech
 * probability first) and "stateN" (the next state, 256 floats). The bytes are read-only and
 * live for the whole process; `silero_vad_onnx_len` is their count. */
extern const unsigned char silero_vad_onnx[];
extern const uint32_t silero_vad_onnx_len;

#ifdef __cplusplus
}
#endif
