#!/usr/bin/python3
"""Writes the small streaming test models of the live-preview transcriber library.

usage: make_models.py --converter ORT_CONVERT --out OUT_DIR --work WORK_DIR

Builds the five ONNX graphs of a streaming model (front end, encoder, adapter, cross-attention
key/value projection, decoder with self-attention caches) with onnx.helper, converts each one to
ORT format with ORT_CONVERT, and writes one folder per variant under OUT_DIR with the .ort files,
"streaming_config.json" and "tokenizer.bin", plus OUT_DIR/expected.json with the facts tests
assert (see README.md). Every value is a fixed constant: two runs write the same bytes.

The models compute exact, simple functions so that every output can be worked out by hand:
- front end: 80-sample frames; a frame's level is the mean absolute sample value;
- encoder and adapter: fixed linear maps of each frame;
- decoder: a next-token table chosen by the segment's mean level (its "route").
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
BIG = 2**62

# Model sizes (streaming_config.json of the valid model).
ENCODER_DIM = 4
DECODER_DIM = 6
DEPTH = 2
NHEADS = 2
HEAD_DIM = 4
HOP = 80  # samples per feature frame
SAMPLE_BUFFER = 79  # samples the front end carries (fixed by the library)
D_MODEL_FRONTEND = 1  # channels of conv1_buffer
C1 = 2  # channels of conv2_buffer
BOX = 5  # frames summed by the front end's two box filters
TOTAL_LOOKAHEAD = 4
MAX_SEQ_LEN = 32

MARKER = "\u2581"

# Route of the decoder: the segment's mean level picks one next-token table.
ROUTE_THRESHOLDS = [0.001, 0.3, 0.6]  # route = number of thresholds the level reaches
NEXT_LOGIT = 3.0
ALT_LOGIT = 1.5


def build_vocabulary():
    """Returns (tokens as bytes, ids by name)."""
    tokens = [b"<unk>", b"<s>", b"</s>", b"", b"<|laugh|>"]
    byte_offset = len(tokens)
    tokens += [bytes([b]) for b in range(256)]
    words = ["hello", "world", "there", "yellow", "la", "caf"]
    for word in words:
        # Every prefix of the marked word, so that byte-pair merging of " word" ends in one token.
        for end in range(1, len(word) + 1):
            prefix = (MARKER + word[:end]).encode()
            if prefix not in tokens:
                tokens.append(prefix)
    ids = {
        "unk": 0,
        "bos": 1,
        "eos": 2,
        "empty": 3,
        "laugh": 4,
        "byte_offset": byte_offset,
    }
    for word in words:
        ids[word] = tokens.index((MARKER + word).encode())
    return tokens, ids


TOKENS, IDS = build_vocabulary()
VOCAB = len(TOKENS)
BOS = IDS["bos"]
EOS = IDS["eos"]


def byte_token(value):
    return IDS["byte_offset"] + value


def build_routes():
    """Returns the routes: name, level range, next-token map, alternative map."""
    hello, world, there, yellow, la, caf = (IDS[w] for w in ["hello", "world", "there", "yellow", "la", "caf"])
    routes = [
        {"name": "silence", "next": {}, "alt": {}, "default": EOS},
        {
            "name": "hello-world",
            "next": {BOS: hello, hello: world, yellow: world},
            "alt": {BOS: yellow},
            "default": EOS,
        },
        {
            "name": "hello-there",
            "next": {
                BOS: hello,
                hello: there,
                there: IDS["laugh"],
                IDS["laugh"]: caf,
                caf: byte_token(0xC3),
                byte_token(0xC3): byte_token(0xA9),
            },
            "alt": {},
            "default": EOS,
        },
        {"name": "la-loop", "next": {}, "alt": {}, "default": la},
    ]
    bounds = [0.0] + ROUTE_THRESHOLDS + [None]
    for r, route in enumerate(routes):
        route["level_min"] = bounds[r] if r > 0 else None
        route["level_below"] = bounds[r + 1]
    return routes


ROUTES = build_routes()


def next_tables():
    nxt = np.zeros((len(ROUTES), VOCAB), dtype=np.int64)
    alt = np.full((len(ROUTES), VOCAB), -1, dtype=np.int64)
    for r, route in enumerate(ROUTES):
        nxt[r, :] = route["default"]
        for token, follower in route["next"].items():
            nxt[r, token] = follower
        for token, other in route["alt"].items():
            alt[r, token] = other
    return nxt.reshape(-1), alt.reshape(-1)


def greedy(route, start=BOS, limit=MAX_SEQ_LEN):
    """The tokens greedy decoding yields after `start` (not included), before the end token."""
    out = []
    token = route["next"].get(start, route["default"])
    while token != EOS and len(out) < limit:
        out.append(token)
        token = route["next"].get(token, route["default"])
    return out


def decode_text(ids, skip_special):
    data = b""
    for i in ids:
        t = TOKENS[i]
        if skip_special and len(t) >= 3 and t[:1] == b"<" and t[-1:] == b">":
            continue
        data += t
    return data.decode("utf-8", errors="replace").replace(MARKER, " ").strip(" \t")


class Graph:
    """A small builder over onnx.helper that names intermediate values itself."""

    def __init__(self, name):
        self.name = name
        self.nodes = []
        self.inits = []
        self.inputs = []
        self.outputs = []
        self.count = 0

    def fresh(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def input(self, name, elem, shape):
        self.inputs.append(helper.make_tensor_value_info(name, elem, shape))
        return name

    def output(self, value, name, elem, shape):
        self.op("Identity", [value], name=name)
        self.outputs.append(helper.make_tensor_value_info(name, elem, shape))

    def const(self, array, hint="c"):
        name = self.fresh(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(array), name))
        return name

    def i64(self, values):
        return self.const(np.array(values, dtype=np.int64), "i")

    def f32(self, values):
        return self.const(np.array(values, dtype=np.float32), "f")

    def op(self, op_type, inputs, name=None, **attrs):
        out = name or self.fresh(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], name=self.fresh("n"), **attrs))
        return out

    def slice(self, x, starts, ends, axes):
        return self.op("Slice", [x, starts, ends, axes])

    def dim(self, x, axis):
        """Dimension `axis` of x as an int64 tensor of shape [1]."""
        return self.slice(self.op("Shape", [x]), self.i64([axis]), self.i64([axis + 1]), self.i64([0]))

    def model(self):
        graph = helper.make_graph(self.nodes, self.name, self.inputs, self.outputs, self.inits)
        model = helper.make_model(graph, opset_imports=[helper.make_operatorsetid("", OPSET)],
                                  producer_name="lumo-models")
        model.ir_version = 8
        onnx.checker.check_model(model)
        return model


def box_sum(g, seq, frames, weights):
    """Sum over k of weights[k] * seq[..., 4 - k + f] for f in 0..frames-1 (last axis); seq holds
    4 carried frames followed by the new ones, so the result is a causal sum over 5 frames."""
    total = None
    for k in range(BOX):
        start = g.i64([BOX - 1 - k])
        end = g.op("Add", [start, frames])
        part = g.slice(seq, start, end, g.i64([2]))
        w = g.op("Gather", [weights, g.i64(k)], axis=0)
        part = g.op("Mul", [part, w])
        total = part if total is None else g.op("Add", [total, part])
    return total


def frontend_graph(split):
    g = Graph("frontend")
    audio = g.input("audio_chunk", TensorProto.FLOAT, [1, "n"])
    sbuf = g.input("sample_buffer", TensorProto.FLOAT, [1, SAMPLE_BUFFER])
    slen = g.input("sample_len", TensorProto.INT64, [1])
    conv1 = g.input("conv1_buffer", TensorProto.FLOAT, [1, D_MODEL_FRONTEND, 4])
    conv2 = g.input("conv2_buffer", TensorProto.FLOAT, [1, C1, 4])
    fcount = g.input("frame_count", TensorProto.INT64, [1])
    if split:
        weights = g.input("box_weights", TensorProto.FLOAT, [BOX])
    else:
        weights = g.f32(np.ones(BOX))

    # Carried samples first, then the chunk; whole frames of HOP samples, the rest carried on.
    prev = g.slice(sbuf, g.i64([0]), slen, g.i64([1]))
    both = g.op("Concat", [prev, audio], axis=1)
    total = g.dim(both, 1)
    frames = g.op("Div", [total, g.i64([HOP])])
    used = g.op("Mul", [frames, g.i64([HOP])])
    flat = g.slice(both, g.i64([0]), used, g.i64([1]))
    shaped = g.op("Reshape", [flat, g.op("Concat", [g.i64([1]), frames, g.i64([HOP])], axis=0)])
    level = g.op("ReduceMean", [g.op("Abs", [shaped])], axes=[2], keepdims=0)  # [1, T]

    rest = g.slice(both, used, total, g.i64([1]))
    rest_len = g.op("Sub", [total, used])
    pads = g.op("Concat", [g.i64([0, 0, 0]), g.op("Sub", [g.i64([SAMPLE_BUFFER]), rest_len])], axis=0)
    g.output(g.op("Pad", [rest, pads, g.f32(0.0)]), "sample_buffer_out", TensorProto.FLOAT, [1, SAMPLE_BUFFER])
    g.output(rest_len, "sample_len_out", TensorProto.INT64, [1])
    g.output(g.op("Add", [fcount, frames]), "frame_count_out", TensorProto.INT64, [1])

    # Frame index from the carried counter.
    first = g.op("Squeeze", [fcount, g.i64([0])])
    last = g.op("Add", [first, g.op("Squeeze", [frames, g.i64([0])])])
    index = g.op("Range", [first, last, g.const(np.array(1, dtype=np.int64))])
    index = g.op("Unsqueeze", [g.op("Cast", [index], to=TensorProto.FLOAT), g.i64([0])])  # [1, T]

    # Box filter 1 over the levels, carrying the last 4 levels in conv1_buffer.
    level3 = g.op("Unsqueeze", [level, g.i64([1])])  # [1, 1, T]
    seq1 = g.op("Concat", [conv1, level3], axis=2)
    box1 = box_sum(g, seq1, frames, weights)  # [1, 1, T]
    g.output(g.slice(seq1, g.i64([-4]), g.i64([BIG]), g.i64([2])), "conv1_buffer_out", TensorProto.FLOAT,
             [1, D_MODEL_FRONTEND, 4])

    # Box filter 2 over (level, box1), carrying their last 4 frames in conv2_buffer; its two
    # channels are added.
    seq2 = g.op("Concat", [conv2, g.op("Concat", [level3, box1], axis=1)], axis=2)
    box2 = g.op("ReduceSum", [box_sum(g, seq2, frames, weights), g.i64([1])], keepdims=0)  # [1, T]
    g.output(g.slice(seq2, g.i64([-4]), g.i64([BIG]), g.i64([2])), "conv2_buffer_out", TensorProto.FLOAT,
             [1, C1, 4])

    channels = [level, index, g.op("Squeeze", [box1, g.i64([1])]), box2]
    features = g.op("Concat", [g.op("Unsqueeze", [c, g.i64([2])]) for c in channels], axis=2)
    g.output(features, "features", TensorProto.FLOAT, [1, "T", ENCODER_DIM])
    # The outputs in the order the library documents them.
    order = ["features", "sample_buffer_out", "sample_len_out", "conv1_buffer_out", "conv2_buffer_out",
             "frame_count_out"]
    g.outputs.sort(key=lambda value: order.index(value.name))
    return g.model()


def frontend_weights_graph(with_int64):
    g = Graph("frontend_weights")
    g.output(g.f32(np.ones(BOX)), "box_weights", TensorProto.FLOAT, [BOX])
    if with_int64:
        g.output(g.i64([HOP]), "frame_hop", TensorProto.INT64, [1])
    return g.model()


# encoded = features . ENCODER_MAP + ENCODER_BIAS:
#   e0 = 2 f0, e1 = f1, e2 = f2 + f3, e3 = 1 - f0
ENCODER_MAP = np.array([[2, 0, 0, -1], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 1, 0]], dtype=np.float32)
ENCODER_BIAS = np.array([0, 0, 0, 1], dtype=np.float32)


def encoder_graph(channels=ENCODER_DIM, drop_last_frame=False):
    g = Graph("encoder")
    x = g.input("features", TensorProto.FLOAT, [1, "W", ENCODER_DIM])
    y = g.op("Add", [g.op("MatMul", [x, g.f32(ENCODER_MAP[:, :channels])]), g.f32(ENCODER_BIAS[:channels])])
    frames = "W"
    if drop_last_frame:
        y = g.slice(y, g.i64([0]), g.i64([-1]), g.i64([1]))
        frames = "W_less_one"
    g.output(y, "encoded", TensorProto.FLOAT, [1, frames, channels])
    return g.model()


# memory = encoded . ADAPTER_MAP + ADAPTER_BIAS, plus the frame position in channel 2:
#   m0 = e0 / 2, m1 = e1, m2 = pos_offset + i, m3 = e2, m4 = e3, m5 = 1
ADAPTER_MAP = np.zeros((ENCODER_DIM, DECODER_DIM), dtype=np.float32)
ADAPTER_MAP[0, 0] = 0.5
ADAPTER_MAP[1, 1] = 1
ADAPTER_MAP[2, 3] = 1
ADAPTER_MAP[3, 4] = 1
ADAPTER_BIAS = np.array([0, 0, 0, 0, 0, 1], dtype=np.float32)


def adapter_graph():
    g = Graph("adapter")
    x = g.input("encoded", TensorProto.FLOAT, [1, "N", ENCODER_DIM])
    pos = g.input("pos_offset", TensorProto.INT64, [1])
    lin = g.op("Add", [g.op("MatMul", [x, g.f32(ADAPTER_MAP)]), g.f32(ADAPTER_BIAS)])
    first = g.op("Squeeze", [pos, g.i64([0])])
    last = g.op("Add", [first, g.op("Squeeze", [g.dim(x, 1), g.i64([0])])])
    position = g.op("Cast", [g.op("Range", [first, last, g.const(np.array(1, dtype=np.int64))])],
                    to=TensorProto.FLOAT)
    position = g.op("Unsqueeze", [position, g.i64([0, 2])])  # [1, N, 1]
    column = np.zeros(DECODER_DIM, dtype=np.float32)
    column[2] = 1
    g.output(g.op("Add", [lin, g.op("Mul", [position, g.f32(column)])]), "memory", TensorProto.FLOAT,
             [1, "N", DECODER_DIM])
    return g.model()


# k_cross[l, 0, h, j, d] = memory[j][(h * HEAD_DIM + d) % DECODER_DIM] + l; v_cross = -k_cross
CROSS_CHANNELS = [(h * HEAD_DIM + d) % DECODER_DIM for h in range(NHEADS) for d in range(HEAD_DIM)]


def cross_kv_graph():
    g = Graph("cross_kv")
    mem = g.input("memory", TensorProto.FLOAT, [1, "L", DECODER_DIM])
    picked = g.op("Gather", [mem, g.i64(CROSS_CHANNELS)], axis=2)  # [1, L, H*hd]
    heads = g.op("Reshape", [picked, g.i64([1, -1, NHEADS, HEAD_DIM])])
    heads = g.op("Unsqueeze", [g.op("Transpose", [heads], perm=[0, 2, 1, 3]), g.i64([0])])  # [1, 1, H, L, hd]
    layers = [g.op("Add", [heads, g.f32(float(layer))]) for layer in range(DEPTH)]
    k = g.op("Concat", layers, axis=0)
    shape = [DEPTH, 1, NHEADS, "L", HEAD_DIM]
    g.output(k, "k_cross", TensorProto.FLOAT, shape)
    g.output(g.op("Neg", [k]), "v_cross", TensorProto.FLOAT, shape)
    return g.model()


def decoder_graph(with_attention):
    g = Graph("decoder_kv")
    token = g.input("token", TensorProto.INT64, [1, "n"])
    k_self = g.input("k_self", TensorProto.FLOAT, [DEPTH, 1, NHEADS, "S", HEAD_DIM])
    v_self = g.input("v_self", TensorProto.FLOAT, [DEPTH, 1, NHEADS, "S", HEAD_DIM])
    k_cross = g.input("out_k_cross", TensorProto.FLOAT, [DEPTH, 1, NHEADS, "L", HEAD_DIM])
    v_cross = g.input("out_v_cross", TensorProto.FLOAT, [DEPTH, 1, NHEADS, "L", HEAD_DIM])

    # The segment's mean level: channel 0 of layer 0, head 0 over every memory frame, from the
    # keys and the (negated) values alike.
    def first_channel_mean(x):
        part = g.slice(x, g.i64([0, 0, 0, 0, 0]), g.i64([1, 1, 1, BIG, 1]), g.i64([0, 1, 2, 3, 4]))
        return g.op("ReduceMean", [part], keepdims=0)

    level = g.op("Mul", [g.op("Sub", [first_channel_mean(k_cross), first_channel_mean(v_cross)]), g.f32(0.5)])
    route = None
    for threshold in ROUTE_THRESHOLDS:
        reached = g.op("Cast", [g.op("GreaterOrEqual", [level, g.f32(threshold)])], to=TensorProto.INT64)
        route = reached if route is None else g.op("Add", [route, reached])

    nxt, alt = next_tables()
    index = g.op("Add", [g.op("Mul", [route, g.const(np.array(VOCAB, dtype=np.int64))]), token])  # [1, n]
    ids = g.i64(np.arange(VOCAB))

    def one_hot(table, weight):
        chosen = g.op("Unsqueeze", [g.op("Gather", [g.i64(table), index], axis=0), g.i64([2])])  # [1, n, 1]
        hot = g.op("Cast", [g.op("Equal", [chosen, ids])], to=TensorProto.FLOAT)  # [1, n, V]
        return g.op("Mul", [hot, g.f32(weight)])

    g.output(g.op("Add", [one_hot(nxt, NEXT_LOGIT), one_hot(alt, ALT_LOGIT)]), "logits", TensorProto.FLOAT,
             [1, "n", VOCAB])

    # New cache entries: the token's id in every slot of its position (keys) and its negation (values).
    n = g.dim(token, 1)
    new_shape = g.op("Concat", [g.i64([DEPTH, 1, NHEADS]), n, g.i64([HEAD_DIM])], axis=0)
    fresh = g.op("Unsqueeze", [g.op("Cast", [token], to=TensorProto.FLOAT), g.i64([1, 2, 4])])  # [1,1,1,n,1]
    fresh = g.op("Expand", [fresh, new_shape])
    out_shape = [DEPTH, 1, NHEADS, "S_plus_n", HEAD_DIM]
    g.output(g.op("Concat", [k_self, fresh], axis=3), "out_k_self", TensorProto.FLOAT, out_shape)
    g.output(g.op("Concat", [v_self, g.op("Neg", [fresh])], axis=3), "out_v_self", TensorProto.FLOAT, out_shape)

    if with_attention:
        # Uniform attention over the memory: 1 / L for every head, token and frame.
        frames = g.dim(k_cross, 3)
        weight = g.op("Reciprocal", [g.op("Cast", [frames], to=TensorProto.FLOAT)])
        shape = g.op("Concat", [g.i64([1, NHEADS]), n, frames], axis=0)
        for layer in range(DEPTH):
            g.output(g.op("Expand", [weight, shape]), f"cross_attentions.{layer}", TensorProto.FLOAT,
                     [1, NHEADS, "n", "L"])
    return g.model()


def config_text(**changes):
    fields = {
        "encoder_dim": ENCODER_DIM,
        "decoder_dim": DECODER_DIM,
        "depth": DEPTH,
        "nheads": NHEADS,
        "head_dim": HEAD_DIM,
        "vocab_size": VOCAB,
        "bos_id": BOS,
        "eos_id": EOS,
        "frame_len": HOP,
        "total_lookahead": TOTAL_LOOKAHEAD,
        "d_model_frontend": D_MODEL_FRONTEND,
        "c1": C1,
        "c2": 0,
        "max_seq_len": MAX_SEQ_LEN,
    }
    fields.update(changes)
    return "{\n" + ",\n".join(f'  "{k}": {v}' for k, v in fields.items()) + "\n}\n"


def tokenizer_bytes():
    data = bytearray()
    for token in TOKENS:
        n = len(token)
        if n < 128:
            data.append(n)
        else:
            data += bytes([128 + n % 128, n // 128])
        data += token
    return bytes(data)


VALID_FILES = {
    "frontend.ort": "frontend",
    "encoder.ort": "encoder",
    "adapter.ort": "adapter",
    "cross_kv.ort": "cross_kv",
    "decoder_kv.ort": "decoder",
    "decoder_kv_with_attention.ort": "decoder_attention",
}
BASE_FILES = {k: v for k, v in VALID_FILES.items() if k != "decoder_kv_with_attention.ort"}
SPLIT_FILES = dict(BASE_FILES)
del SPLIT_FILES["frontend.ort"]


def variants():
    """name -> (files: {file name: graph key}, config changes, description, expected fault)."""
    return {
        "valid": (VALID_FILES, {}, "the normal model, with the optional decoder that outputs its "
                  "cross-attention weights", None),
        "split": (dict(SPLIT_FILES, **{"frontend.model.ort": "frontend_model",
                                       "frontend.weights.ort": "frontend_weights"}), {},
                  "a split front end: frontend.model.ort takes the input \"box_weights\" float [5], "
                  "which frontend.weights.ort outputs (all ones); computes what valid computes", None),
        "split-int64-weight": (dict(SPLIT_FILES, **{"frontend.model.ort": "frontend_model",
                                                    "frontend.weights.ort": "frontend_weights_int64"}), {},
                               "the weights model also outputs \"frame_hop\", int64 [1]",
                               {"operation": "load", "reason": "split weight frame_hop is not float32"}),
        "mismatched-sizes": (dict(BASE_FILES, **{"encoder.ort": "encoder_narrow"}), {},
                             "the encoder outputs 3 values per frame where encoder_dim is 4",
                             {"operation": "encode", "reason": "encoded has 3 values per frame, not 4"}),
        "encoder-drops-frame": (dict(BASE_FILES, **{"encoder.ort": "encoder_drop"}), {},
                                "the encoder returns one frame fewer than it was given",
                                {"operation": "encode", "reason": "Encoder window misaligned"}),
        "mismatched-memory": (BASE_FILES, {"decoder_dim": 8},
                              "streaming_config.json says decoder_dim 8; the adapter gives 6 values per frame",
                              {"operation": "encode", "reason": "memory has 6 values per frame, not 8"}),
        "mismatched-vocab": (BASE_FILES, {"vocab_size": VOCAB + 13},
                             f"streaming_config.json says vocab_size {VOCAB + 13}; the decoder gives {VOCAB} logits",
                             {"operation": "decode", "reason": f"logits hold {VOCAB} values per token, not {VOCAB + 13}"}),
        "truncated": (BASE_FILES, {}, "decoder_kv.ort holds only the first half of its bytes",
                      {"operation": "load", "reason": "decoder_kv.ort is truncated"}),
        "missing-cross-kv": ({k: v for k, v in BASE_FILES.items() if k != "cross_kv.ort"}, {},
                             "no cross_kv.ort", {"operation": "load", "reason": "cross_kv.ort does not exist"}),
        "bad-config": (BASE_FILES, {}, "streaming_config.json writes \"depth\" with a blank before its colon, "
                       "so depth reads as 0", {"operation": "load", "reason": "Failed to parse streaming config JSON"}),
    }


def convert(converter, work, key, model):
    onnx_path = os.path.join(work, key + ".onnx")
    ort_path = os.path.join(work, key + ".ort")
    onnx.save(model, onnx_path)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    subprocess.run([converter, onnx_path, ort_path], check=True, env=env)
    return ort_path


def expected_facts(variant_table):
    routes = []
    for r, route in enumerate(ROUTES):
        tokens = greedy(route)
        ends = len(tokens) < MAX_SEQ_LEN
        first = route["next"].get(BOS, route["default"])
        routes.append({
            "route": r,
            "name": route["name"],
            "level_min": route["level_min"],
            "level_below": route["level_below"],
            "first_token": first,
            "ends_with_eos": ends,
            # Without an end token: the one token repeated up to the decoding limit.
            "greedy_tokens": tokens if ends else None,
            "text": decode_text(tokens, True) if ends else None,
            "text_with_special": decode_text(tokens, False) if ends else None,
            "loop_token": None if ends else first,
            "loop_text": None if ends else decode_text([first], True),
            "next": {str(k): v for k, v in sorted(route["next"].items())},
            "next_otherwise": route["default"],
            "alternative": {str(k): v for k, v in sorted(route["alt"].items())},
        })
    return {
        "config": json.loads(config_text()),
        "hop_samples": HOP,
        "frames_per_second": 16000 // HOP,
        "sample_buffer": SAMPLE_BUFFER,
        "route_thresholds": ROUTE_THRESHOLDS,
        "next_logit": NEXT_LOGIT,
        "alternative_logit": ALT_LOGIT,
        "tokens": {
            "count": VOCAB,
            "bos": BOS,
            "eos": EOS,
            "empty_slot": IDS["empty"],
            "special": [IDS["unk"], BOS, EOS, IDS["laugh"]],
            "byte_fallback_offset": IDS["byte_offset"],
            "words": {w: IDS[w] for w in ["hello", "world", "there", "yellow", "la", "caf"]},
            "text": {str(i): t.decode("utf-8", errors="replace") for i, t in enumerate(TOKENS)
                     if not (IDS["byte_offset"] <= i < IDS["byte_offset"] + 256)},
        },
        "encodings": {
            " hello world": [IDS["hello"], IDS["world"]],
            " yellow": [IDS["yellow"]],
            " café": [IDS["caf"], byte_token(0xC3), byte_token(0xA9)],
            "hello": [byte_token(c) for c in b"hello"],
        },
        "routes": routes,
        "variants": {name: {"files": sorted(files) + ["streaming_config.json", "tokenizer.bin"],
                            "description": description, "fault": fault}
                     for name, (files, _, description, fault) in variant_table.items()},
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.out, exist_ok=True)

    graphs = {
        "frontend": lambda: frontend_graph(split=False),
        "frontend_model": lambda: frontend_graph(split=True),
        "frontend_weights": lambda: frontend_weights_graph(with_int64=False),
        "frontend_weights_int64": lambda: frontend_weights_graph(with_int64=True),
        "encoder": encoder_graph,
        "encoder_narrow": lambda: encoder_graph(channels=ENCODER_DIM - 1),
        "encoder_drop": lambda: encoder_graph(drop_last_frame=True),
        "adapter": adapter_graph,
        "cross_kv": cross_kv_graph,
        "decoder": lambda: decoder_graph(with_attention=False),
        "decoder_attention": lambda: decoder_graph(with_attention=True),
    }
    converted = {key: convert(args.converter, args.work, key, build()) for key, build in graphs.items()}
    tokenizer = tokenizer_bytes()

    table = variants()
    for name, (files, changes, _, _) in table.items():
        folder = os.path.join(args.out, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for file_name, key in files.items():
            shutil.copyfile(converted[key], os.path.join(folder, file_name))
        config = config_text(**changes)
        if name == "bad-config":
            config = config.replace('"depth":', '"depth" :')
        with open(os.path.join(folder, "streaming_config.json"), "w", encoding="utf-8") as f:
            f.write(config)
        with open(os.path.join(folder, "tokenizer.bin"), "wb") as f:
            f.write(tokenizer)
        if name == "truncated":
            path = os.path.join(folder, "decoder_kv.ort")
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[: len(data) // 2])

    with open(os.path.join(args.out, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected_facts(table), f, indent=1, ensure_ascii=False)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
