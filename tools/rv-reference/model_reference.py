#!/usr/bin/python3
"""Writes the reference logits of the recognizer's Conformer forward pass for a tiny model.

usage: model_reference.py OUT_FILE [SAFETENSORS_FILE]

Builds a tiny model (width C = 16, convolution width 8, kernel 7, feed-forward width 64,
vocabulary 12, the fixed attention geometry of 8 heads of 128 and 16 blocks) whose every
value is a fixed function of its tensor's name and its index, runs it with torch in 32-bit
floats on a few inputs made the same way, and writes the logits to OUT_FILE (committed as
recognizer/src/model/tests/model_reference.bin). The unit test makes the same tensors with
the same function, writes them to a safetensors file, loads and runs the model and compares.
With SAFETENSORS_FILE the weights are also written there (numpy, safetensors layout).

Values: element i of tensor `name` is offset + scale * (2u - 1) rounded to float32, where
u = (h(i) >> 8) / 2^24 and h is the 32-bit hash
    x = i ^ (fnv1a32(name) * 0x9E3779B9 mod 2^32)
    x ^= x >> 16; x *= 0x7FEB352D; x ^= x >> 15; x *= 0x846CA68B; x ^= x >> 16   (mod 2^32)

File layout (little-endian): "RVMD", u32 version (1), u32 number of cases; per case u32 R
(feature rows), u32 T (output frames), u32 V, then T * V float32 logits row by row. The input
of a case is the tensor "input.<R>" of shape [1, R, 320], scale 1.

The forward pass is written from the model's description, not from the C++ code: attention by
explicit 128-frame windows with a bias q . E[clamp(c - r, -128, 128) + 512] / sqrt(128).
"""

import math
import os
import struct
import sys

import numpy as np
import torch

# The weights are the model maker's (tools/rv-models/make_models.py): the same values the unit
# test's C++ maker writes.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rv-models"))
import make_models  # noqa: E402

C, CONV, K, FF, V = 16, 8, 7, 64, 12
INNER, HEADS, HEAD_DIM, WINDOW = 1024, 8, 128, 128
ROWS = [50, 530]


def values(name, shape, scale, offset=0.0):
    n = int(np.prod(shape))
    return make_models.hashed_values(name, n, scale, offset).reshape(shape)


def tensor_table():
    """(name, shape, scale, offset) of every tensor of the tiny model, in a fixed order."""
    return make_models.model_layout(make_models.Geometry(C, CONV, K, FF, V, 16))


def write_safetensors(path, arrays):
    tensors = [make_models.float_tensor(name, a.shape, a) for name, a in arrays.items()]
    with open(path, "wb") as f:
        f.write(make_models.safetensors_bytes(tensors))


def linear(w, name, x):
    y = x @ w[name + ".weight"].T
    if name + ".bias" in w:
        y = y + w[name + ".bias"]
    return y


def layer_norm(w, name, x):
    return torch.nn.functional.layer_norm(x, (x.shape[-1],), w[name + ".weight"], w[name + ".bias"], 1e-5)


def attention(w, p, n):
    b, t, _ = n.shape
    pad = (-t) % WINDOW
    n = torch.cat([n, torch.zeros(b, pad, n.shape[2])], 1)
    q, k, v = (linear(w, p + "self_attn." + s, n) for s in ("q_proj", "k_proj", "v_proj"))
    emb = w[p + "self_attn.rel_pos_emb.weight"]
    c = torch.arange(WINDOW)
    rel = torch.clamp(c[:, None] - c[None, :], -128, 128) + 512
    e = emb[rel]  # [c, r, d]
    out = torch.zeros(b, t + pad, INNER)
    for m in range((t + pad) // WINDOW):
        rows = slice(m * WINDOW, (m + 1) * WINDOW)
        valid = torch.arange(m * WINDOW, (m + 1) * WINDOW) < t
        for h in range(HEADS):
            cols = slice(h * HEAD_DIM, (h + 1) * HEAD_DIM)
            qh, kh, vh = q[:, rows, cols], k[:, rows, cols], v[:, rows, cols]
            scores = (qh @ kh.transpose(1, 2) + torch.einsum("bcd,crd->bcr", qh, e)) / math.sqrt(HEAD_DIM)
            scores = scores.masked_fill(~valid[None, None, :], float("-inf"))
            out[:, rows, cols] = torch.softmax(scores, -1) @ vh
    return linear(w, p + "self_attn.o_proj", out[:, :t])


def convolution(w, p, x, stride):
    h = linear(w, p + "conv.pointwise_lin1", layer_norm(w, p + "norm_conv", x))
    g = h[..., :CONV] * torch.sigmoid(h[..., CONV:])
    y = torch.nn.functional.conv1d(g.transpose(1, 2), w[p + "conv.depthwise_conv.weight"], stride=stride,
                                   padding=3, groups=CONV).transpose(1, 2)
    y = (y - w[p + "conv.norm.running_mean"]) / torch.sqrt(w[p + "conv.norm.running_var"] + 1e-5)
    y = y * w[p + "conv.norm.weight"] + w[p + "conv.norm.bias"]
    return linear(w, p + "conv.pointwise_lin2", torch.nn.functional.silu(y))


def feed_forward(w, name, x):
    return linear(w, name + ".linear2", torch.nn.functional.silu(linear(w, name + ".linear1", x)))


def block(w, i, x):
    p = "encoder.layers.%d." % i
    x = x + 0.5 * feed_forward(w, p + "feed_forward1", layer_norm(w, p + "norm_feed_forward1", x))
    x = x + attention(w, p, layer_norm(w, p + "norm_self_att", x))
    c = convolution(w, p, x, 2 if i < 2 else 1)
    if i < 2:
        h = x.shape[1] // 2
        x = x[:, : 2 * h].reshape(x.shape[0], h, 2, x.shape[2]).mean(2) + c[:, :h]
    else:
        x = x + c
    x = x + 0.5 * feed_forward(w, p + "feed_forward2", layer_norm(w, p + "norm_feed_forward2", x))
    return layer_norm(w, p + "norm_out", x)


def forward(w, x):
    x = linear(w, "encoder.input_linear", x)
    for i in range(16):
        x = block(w, i, x)
        if i == 7:
            x = x + linear(w, "encoder.out_mid", torch.softmax(linear(w, "encoder.out", x), -1))
    return linear(w, "encoder.out", x)


def main():
    arrays = {name: values(name, shape, scale, offset) for name, shape, scale, offset in tensor_table()}
    if len(sys.argv) > 2:
        write_safetensors(sys.argv[2], arrays)
    w = {name: torch.from_numpy(a) for name, a in arrays.items()}
    out = bytearray(b"RVMD" + struct.pack("<II", 1, len(ROWS)))
    with torch.no_grad():
        for rows in ROWS:
            x = torch.from_numpy(values("input.%d" % rows, [1, rows, 320], 1.0))
            logits = forward(w, x)[0].numpy().astype("<f4")
            out += struct.pack("<III", rows, logits.shape[0], logits.shape[1]) + logits.tobytes()
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
