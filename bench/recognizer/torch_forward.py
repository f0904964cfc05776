#!/usr/bin/python3
"""The recognizer's forward pass beside PyTorch's CPU forward of the same model and input.

usage:
  torch_forward.py compare BENCH_EXE [THREADS ...]   (default 2 8)
      Writes a model of the shipped size and a 10 s window's features into a temporary folder
      (BENCH_EXE write), then per thread count runs our forward (BENCH_EXE forward) and this
      script's `time` in turn, ROUNDS times, each in a process of its own with the thread count
      set (OPENBLAS_NUM_THREADS and OMP_NUM_THREADS in its environment; torch.set_num_threads,
      and openblas_set_num_threads in our executable). Torch is timed twice a round: as it
      comes, and with OMP_WAIT_POLICY=PASSIVE (OpenMP's spinning waits compete for the cores
      with OpenBLAS's own thread pool, which Debian's torch calls for its products, and with any
      other work; with as many threads as free cores or more that makes torch many times
      slower). Each round's ratio divides our time by the faster of torch's two, so that the
      verdict is against the best torch does here. Prints per thread count the medians, the
      ratio ours/torch against its target (at most 1.0) and the largest difference of the two
      sides' logits (tolerance 1e-3); once, the difference between the batched torch forward
      timed here and the per-window forward of tools/rv-reference/model_reference.py.
  torch_forward.py time DIR THREADS RUNS [LOGITS_FILE]
      Times the torch forward of DIR/features.f32 with DIR/model.safetensors: three untimed
      runs, then RUNS timed ones (fewer when at least three took 10 s), as our side does.

The torch forward here is model_reference.py's computation with the attention batched over
windows and heads (one product per step for all of them, as our forward does) so that the
timing is of the same work rather than of a Python loop; `compare` checks that the two agree.
Only the weights' index table is made ahead; everything else is done in each call, as ours does.
Weights are read from the safetensors file with numpy (no safetensors package needed).
"""

import json
import math
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "..", "..", "tools", "rv-reference")

HEADS, HEAD_DIM, WINDOW, INNER = 8, 128, 128, 1024
ROWS, WIDTH = 500, 320
RUNS, ROUNDS = 20, 3
BUDGET_MS = 10000.0  # a timing stops early once its timed runs (at least three) took this long
TOLERANCE = 1e-3
RATIO_TARGET = 1.0


def read_safetensors(path):
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8 : 8 + length])
    body = 8 + length
    out = {}
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        if entry["dtype"] != "F32":
            raise SystemExit("%s: %s is %s; this script reads float32 only" % (path, name, entry["dtype"]))
        begin, end = entry["data_offsets"]
        a = np.frombuffer(data, dtype="<f4", count=(end - begin) // 4, offset=body + begin)
        out[name] = torch.from_numpy(a.reshape(entry["shape"]).copy())
    return out


def read_features(folder):
    a = np.fromfile(os.path.join(folder, "features.f32"), dtype="<f4")
    return torch.from_numpy(a.reshape(1, ROWS, WIDTH).copy())


class Model:
    """The forward pass. Like ours, it gathers each block's relative-position table E and
    applies the batch norm in every call (only the index table is made once)."""

    def __init__(self, w):
        self.w = w
        self.blocks = sum(1 for name in w if name.endswith(".norm_out.weight"))
        c = torch.arange(WINDOW)
        self.rel = torch.clamp(c[:, None] - c[None, :], -128, 128) + 512

    def linear(self, name, x):
        bias = self.w.get(name + ".bias")
        return torch.nn.functional.linear(x, self.w[name + ".weight"], bias)

    def norm(self, name, x):
        return torch.nn.functional.layer_norm(x, (x.shape[-1],), self.w[name + ".weight"], self.w[name + ".bias"],
                                              1e-5)

    def attention(self, p, n):
        b, t, _ = n.shape
        pad = (-t) % WINDOW
        n = torch.nn.functional.pad(n, (0, 0, 0, pad))
        m = (t + pad) // WINDOW

        def heads(s):
            return self.linear(p + "self_attn." + s, n).view(b, m, WINDOW, HEADS, HEAD_DIM).transpose(2, 3)

        q, k, v = heads("q_proj"), heads("k_proj"), heads("v_proj")  # [b, m, h, c, d]
        e = self.w[p + "self_attn.rel_pos_emb.weight"][self.rel] / math.sqrt(HEAD_DIM)  # [c, r, d]
        scores = (q @ k.transpose(-1, -2)) / math.sqrt(HEAD_DIM) + torch.einsum("bmhcd,crd->bmhcr", q, e)
        if pad:
            valid = (torch.arange(t + pad) < t).view(1, m, 1, 1, WINDOW)
            scores = scores.masked_fill(~valid, float("-inf"))
        o = (torch.softmax(scores, -1) @ v).transpose(2, 3).reshape(b, t + pad, INNER)
        return self.linear(p + "self_attn.o_proj", o[:, :t])

    def convolution(self, p, x, stride):
        h = self.linear(p + "conv.pointwise_lin1", self.norm(p + "norm_conv", x))
        half = h.shape[-1] // 2
        g = h[..., :half] * torch.sigmoid(h[..., half:])
        kernel = self.w[p + "conv.depthwise_conv.weight"]
        y = torch.nn.functional.conv1d(g.transpose(1, 2), kernel, stride=stride, padding=kernel.shape[-1] // 2,
                                       groups=half).transpose(1, 2)
        w = self.w
        y = (y - w[p + "conv.norm.running_mean"]) / torch.sqrt(w[p + "conv.norm.running_var"] + 1e-5)
        y = y * w[p + "conv.norm.weight"] + w[p + "conv.norm.bias"]
        return self.linear(p + "conv.pointwise_lin2", torch.nn.functional.silu(y))

    def feed_forward(self, name, x):
        return self.linear(name + ".linear2", torch.nn.functional.silu(self.linear(name + ".linear1", x)))

    def block(self, i, x):
        p = "encoder.layers.%d." % i
        x = x + 0.5 * self.feed_forward(p + "feed_forward1", self.norm(p + "norm_feed_forward1", x))
        x = x + self.attention(p, self.norm(p + "norm_self_att", x))
        c = self.convolution(p, x, 2 if i < 2 else 1)
        if i < 2:
            h = x.shape[1] // 2
            x = x[:, : 2 * h].reshape(x.shape[0], h, 2, x.shape[2]).mean(2) + c[:, :h]
        else:
            x = x + c
        x = x + 0.5 * self.feed_forward(p + "feed_forward2", self.norm(p + "norm_feed_forward2", x))
        return self.norm(p + "norm_out", x)

    def forward(self, x):
        x = self.linear("encoder.input_linear", x)
        for i in range(self.blocks):
            x = self.block(i, x)
            if i == 7:
                x = x + self.linear("encoder.out_mid", torch.softmax(self.linear("encoder.out", x), -1))
        return self.linear("encoder.out", x)


def time_forward(folder, threads, runs, logits_path):
    torch.set_num_threads(threads)
    model = Model(read_safetensors(os.path.join(folder, "model.safetensors")))
    x = read_features(folder)
    times = []
    with torch.inference_mode():
        for i in range(3 + runs):
            if len(times) >= 3 and sum(times) > BUDGET_MS:
                break
            start = time.perf_counter()
            logits = model.forward(x)
            done = time.perf_counter()
            if i >= 3:
                times.append((done - start) * 1000.0)
    if logits_path:
        logits[0].numpy().astype("<f4").tofile(logits_path)
    print("recognizer: torch %s forward of a 10 s window (%d rows -> [%d, %d]), %d thread%s: median %.2f ms "
          "(min %.2f, max %.2f, %d runs)" % (torch.__version__, ROWS, logits.shape[1], logits.shape[2], threads,
                                             "" if threads == 1 else "s", statistics.median(times), min(times),
                                             max(times), len(times)))
    return 0


def reference_difference(folder):
    """The largest difference between this script's forward and model_reference.py's."""
    sys.path.insert(0, REFERENCE)
    import model_reference as ref

    w = read_safetensors(os.path.join(folder, "model.safetensors"))
    # The reference reads its geometry from module constants; the convolution width is the only
    # one its forward uses that differs here.
    ref.CONV = w["encoder.layers.0.conv.pointwise_lin2.weight"].shape[1]
    x = read_features(folder)
    with torch.inference_mode():
        ours = Model(w).forward(x)
        theirs = ref.forward(w, x)
    return float((ours - theirs).abs().max())


def median_of(line):
    found = re.search(r"median ([0-9.]+) ms", line)
    if not found:
        raise SystemExit("recognizer: no median in: " + line)
    return float(found.group(1))


def run(command, threads, extra=None):
    env = dict(os.environ, OPENBLAS_NUM_THREADS=str(threads), OMP_NUM_THREADS=str(threads), **(extra or {}))
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise SystemExit("recognizer: %s failed (exit %d)" % (" ".join(command), done.returncode))
    return done.stdout.strip()


def compare(bench, thread_counts):
    with tempfile.TemporaryDirectory(prefix="recognizer-torch-") as folder:
        run([bench, "write", folder], 1)
        ours_logits, torch_logits = os.path.join(folder, "ours.f32"), os.path.join(folder, "torch.f32")
        print("recognizer: this script's batched torch forward against model_reference.py's: max abs "
              "difference %.2e" % reference_difference(folder))
        for threads in thread_counts:
            ours, theirs, passive, fastest, ratios = [], [], [], [], []
            load = [os.getloadavg()[0]]
            torch_command = [sys.executable, os.path.abspath(__file__), "time", folder, str(threads), str(RUNS)]
            for _ in range(ROUNDS):
                a = median_of(run([bench, "forward", folder, str(threads), str(RUNS), ours_logits], threads))
                b = median_of(run(torch_command + [torch_logits], threads))
                # OpenMP's spinning waits fight OpenBLAS's threads (and other work) for the cores:
                # the same torch with sleeping waits, as a second yardstick.
                c = median_of(run(torch_command, threads, {"OMP_WAIT_POLICY": "PASSIVE"}))
                ours.append(a)
                theirs.append(b)
                passive.append(c)
                fastest.append(min(b, c))
                ratios.append(a / min(b, c))
            load.append(os.getloadavg()[0])
            difference = float(np.abs(np.fromfile(ours_logits, "<f4") - np.fromfile(torch_logits, "<f4")).max())
            ratio = statistics.median(ratios)
            print("recognizer: forward of a 10 s window at C = 144, %d thread%s: ours %.2f ms, torch %.2f ms, torch "
                  "with OMP_WAIT_POLICY=PASSIVE %.2f ms, the faster torch of each round %.2f ms (medians of %d rounds "
                  "of up to %d runs): ratio ours/torch %.2f against the faster (target at most %.1f: ratio %.2f; "
                  "rounds %s); logits max abs difference %.2e (%s %.0e); load average %.1f to %.1f"
                  % (threads, "" if threads == 1 else "s", statistics.median(ours), statistics.median(theirs),
                     statistics.median(passive), statistics.median(fastest), ROUNDS, RUNS, ratio, RATIO_TARGET,
                     ratio / RATIO_TARGET, " ".join("%.2f" % r for r in ratios), difference,
                     "within" if difference <= TOLERANCE else "OVER", TOLERANCE, load[0], load[1]))
            sys.stdout.flush()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "compare":
        counts = [int(a) for a in argv[2:]] or [2, 8]
        return compare(os.path.abspath(argv[1]), counts)
    if len(argv) in (4, 5) and argv[0] == "time":
        return time_forward(argv[1], int(argv[2]), int(argv[3]), argv[4] if len(argv) == 5 else None)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
