#!/usr/bin/python3
"""Writes the reference features of the recognizer's log-mel front end.

usage: frontend_reference.py OUT_FILE

Computes, with numpy in 64-bit floats, the feature rows of audio::Frontend::features for a few
small fixed inputs and writes inputs and rows to OUT_FILE (committed as
recognizer/src/audio/tests/frontend_reference.bin). Every input is a fixed function of its
index or of a seeded generator: two runs write the same bytes.

The computation is written independently of the C++ code: the window and the filterbank are
built with plain loops over the formulas, rounded to 32-bit floats as the front end stores them,
and then every later step runs in 64-bit floats, so the rows are the exact outcome of the front
end's arithmetic up to the final rounding to 32-bit floats.

Steps: 400-point periodic Hann window centred in 512 points; 80 HTK-mel triangles over the 257
bins of a 512-point FFT at 16 kHz (peak 1, no area normalisation); for n samples, k = n // 160
and T = 2 * ((k + 1) // 2) frames; one zero appended when n < 320 * ((k + 1) // 2) - 159;
reflection padding by min(n' - 1, 256) on each side; frames of 512 at hop 160; power spectrum;
mel energies; log10 with a floor of 1e-10; values below the block's peak minus 8 raised to it;
value / 4 + 1; deltas (y[t+1] - y[t-1]) / 2 with the edge rows repeated; rows of two frames,
each as 80 log-mel values then 80 deltas.

File layout (all little-endian):
  bytes 0-3   magic "RVFE"
  u32         version (1)
  u32         number of cases
  per case:
    char[16]  name, NUL-padded
    u32       n, the number of input samples
    u32       R, the number of feature rows
    i16[n]    the input samples; sample = value / 32768 (exact in 32-bit float)
    f32[R*320] the feature rows, row after row
"""

import math
import struct
import sys

import numpy as np

SAMPLE_RATE = 16000
WINDOW_LENGTH = 400
FFT_LENGTH = 512
HOP = 160
BANDS = 80
BINS = FFT_LENGTH // 2 + 1


def hann_window_512():
    """The 400-point periodic Hann window placed at 56 ... 455 of 512 zeros, as f32 values."""
    window = np.zeros(FFT_LENGTH, dtype=np.float64)
    offset = (FFT_LENGTH - WINDOW_LENGTH) // 2
    for k in range(WINDOW_LENGTH):
        window[offset + k] = 0.5 * (1.0 - math.cos(2.0 * math.pi * k / WINDOW_LENGTH))
    return window.astype(np.float32).astype(np.float64)


def htk_mel(hz):
    return 2595.0 * math.log10(1.0 + hz / 700.0)


def htk_hz(mel):
    return 700.0 * (10.0 ** (mel / 2595.0) - 1.0)


def mel_filters():
    """Triangles [257 bins, 80 bands] with peak 1, as f32 values."""
    top = htk_mel(SAMPLE_RATE / 2)
    corners = [htk_hz(top * i / (BANDS + 1)) for i in range(BANDS + 2)]
    filters = np.zeros((BINS, BANDS), dtype=np.float64)
    for k in range(BINS):
        f = (SAMPLE_RATE / 2) * k / (BINS - 1)
        for b in range(BANDS):
            low, centre, high = corners[b], corners[b + 1], corners[b + 2]
            rising = (f - low) / (centre - low)
            falling = (high - f) / (high - centre)
            filters[k, b] = max(0.0, min(rising, falling))
    return filters.astype(np.float32).astype(np.float64)


def features(samples):
    """Feature rows [R, 320] of the f32 samples, or None for fewer than 160 samples."""
    n = len(samples)
    k = n // HOP
    if k == 0:
        return None
    pairs = (k + 1) // 2
    frames_kept = 2 * pairs
    x = np.asarray(samples, dtype=np.float64)
    if n < 320 * pairs - 159:
        x = np.concatenate([x, np.zeros(320 * pairs - 159 - n)])
    pad = min(len(x) - 1, FFT_LENGTH // 2)
    padded = np.pad(x, (pad, pad), mode="reflect")
    frame_count = (len(padded) - FFT_LENGTH) // HOP + 1
    if frame_count < frames_kept:
        raise ValueError("too few samples for a row")
    window = hann_window_512()
    frames = np.stack([padded[HOP * j : HOP * j + FFT_LENGTH] * window for j in range(frames_kept)])
    power = np.abs(np.fft.rfft(frames, n=FFT_LENGTH, axis=-1)) ** 2
    energies = power @ mel_filters()
    logs = np.log10(np.maximum(energies, float(np.float32(1e-10))))
    logs = np.maximum(logs, logs.max() - 8.0)
    y = logs / 4.0 + 1.0
    before = np.concatenate([y[:1], y[:-1]])
    after = np.concatenate([y[1:], y[-1:]])
    delta = (after - before) / 2.0
    return np.concatenate([y, delta], axis=1).reshape(-1, 4 * BANDS)


def to_i16(values):
    return np.clip(np.round(np.asarray(values) * 32768.0), -32768, 32767).astype(np.int16)


def cases():
    rng = np.random.default_rng(20261216)
    t = np.arange(480) / SAMPLE_RATE
    # A 1 kHz tone with a little noise under it (so that no band sits at the floor); 480 samples
    # take the appended zero.
    tone = 0.5 * np.sin(2.0 * math.pi * 1000.0 * t) + 0.01 * rng.uniform(-1.0, 1.0, 480)
    # One sample of 0.75 at index 100 of 320: a flat spectrum shaped by the window, in both frames.
    impulse = np.zeros(320)
    impulse[100] = 0.75
    # Uniform noise in [-0.3, 0.3], 640 samples (four frames, two rows).
    noise = 0.3 * rng.uniform(-1.0, 1.0, 640)
    # 250 samples: reflection by 249 rather than 256; a rising tone plus noise.
    t = np.arange(250) / SAMPLE_RATE
    short = 0.4 * np.sin(2.0 * math.pi * (300.0 + 4000.0 * t) * t) + 0.05 * rng.uniform(-1.0, 1.0, 250)
    return [("tone", tone), ("impulse", impulse), ("noise", noise), ("short", short)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = bytearray(b"RVFE")
    all_cases = cases()
    out += struct.pack("<II", 1, len(all_cases))
    for name, values in all_cases:
        pcm = to_i16(values)
        rows = features(pcm.astype(np.float32) / np.float32(32768.0))
        out += name.encode().ljust(16, b"\0")
        out += struct.pack("<II", len(pcm), rows.shape[0])
        out += pcm.astype("<i2").tobytes()
        out += rows.astype("<f4").tobytes()
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
