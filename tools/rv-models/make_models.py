#!/usr/bin/python3
"""Writes the recognizer's test model folders, byte for byte those of rv-make-models.

usage: make_models.py OUT_DIR
       make_models.py --random DIR [--width C] [--conv-width C] [--feed-forward F]
                      [--vocabulary V] [--seed S]

OUT_DIR gets random/ (the tiny geometry, seed 0), tone/ and malformed/<case>/; those three are
removed first. --random writes one random model folder of the given geometry. ModelMaker.h
describes the folders: the hashed tensors of the random model, the tone model's weights and the
malformed cases. Needs only numpy.
"""

import argparse
import math
import os
import shutil
import sys

import numpy as np

MARKER = "\u2581"
INPUT_WIDTH = 320
FRAME_WIDTH = 160

# The tone model (ModelMaker.h).
TONE_BANDS = (20, 50)
REFERENCE_BAND = 79
TONE_THRESHOLD = 2.0
TONE_GAIN = 4.0


class Geometry:
    def __init__(self, width=16, conv_width=8, kernel=7, feed_forward=64, vocabulary=12, blocks=16):
        self.width = width
        self.conv_width = conv_width
        self.kernel = kernel
        self.feed_forward = feed_forward
        self.vocabulary = vocabulary
        self.blocks = blocks


def fnv1a32(text):
    h = 0x811C9DC5
    for b in text.encode("utf-8"):
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def hashed_values(name, n, scale, offset, seed=0):
    mix = (fnv1a32(name) * 0x9E3779B9 + seed * 0x85EBCA6B) & 0xFFFFFFFF
    x = np.arange(n, dtype=np.uint64).astype(np.uint32) ^ np.uint32(mix)
    x ^= x >> np.uint32(16)
    x *= np.uint32(0x7FEB352D)
    x ^= x >> np.uint32(15)
    x *= np.uint32(0x846CA68B)
    x ^= x >> np.uint32(16)
    u = (x >> np.uint32(8)).astype(np.float64) / float(1 << 24)
    return (offset + scale * (2.0 * u - 1.0)).astype(np.float32)


class Tensor:
    def __init__(self, name, dtype, shape, data):
        self.name = name
        self.dtype = dtype
        self.shape = list(shape)
        self.data = data


def float_tensor(name, shape, values):
    return Tensor(name, "F32", shape, np.asarray(values, dtype="<f4").tobytes())


def elements(shape):
    n = 1
    for d in shape:
        n *= d
    return n


def hashed_tensor(name, shape, scale, offset=0.0, seed=0):
    return float_tensor(name, shape, hashed_values(name, elements(shape), scale, offset, seed))


def model_layout(g):
    """(name, shape, scale, offset) of every tensor, in the recognizer's order."""
    inner, head_dim, positions = 1024, 128, 640
    out = []

    def linear(name, n_out, n_in, bias=True):
        out.append((name + ".weight", [n_out, n_in], 1.0 / math.sqrt(n_in), 0.0))
        if bias:
            out.append((name + ".bias", [n_out], 0.1, 0.0))

    def norm(name, width):
        out.append((name + ".weight", [width], 0.1, 1.0))
        out.append((name + ".bias", [width], 0.1, 0.0))

    C, CONV, FF = g.width, g.conv_width, g.feed_forward
    linear("encoder.input_linear", C, INPUT_WIDTH)
    for i in range(g.blocks):
        p = "encoder.layers.%d." % i
        out.append((p + "conv.depthwise_conv.weight", [CONV, 1, g.kernel], 0.3, 0.0))
        norm(p + "norm_feed_forward1", C)
        linear(p + "feed_forward1.linear1", FF, C)
        linear(p + "feed_forward1.linear2", C, FF)
        norm(p + "norm_self_att", C)
        linear(p + "self_attn.q_proj", inner, C)
        linear(p + "self_attn.k_proj", inner, C, False)
        linear(p + "self_attn.v_proj", inner, C)
        linear(p + "self_attn.o_proj", C, inner)
        out.append((p + "self_attn.rel_pos_emb.weight", [positions, head_dim], 0.5, 0.0))
        norm(p + "norm_conv", C)
        linear(p + "conv.pointwise_lin1", 2 * CONV, C)
        out.append((p + "conv.norm.weight", [CONV], 0.1, 1.0))
        out.append((p + "conv.norm.bias", [CONV], 0.1, 0.0))
        out.append((p + "conv.norm.running_mean", [CONV], 0.1, 0.0))
        out.append((p + "conv.norm.running_var", [CONV], 0.5, 1.0))
        linear(p + "conv.pointwise_lin2", C, CONV)
        norm(p + "norm_feed_forward2", C)
        linear(p + "feed_forward2.linear1", FF, C)
        linear(p + "feed_forward2.linear2", C, FF)
        norm(p + "norm_out", C)
    linear("encoder.out", g.vocabulary, C)
    linear("encoder.out_mid", C, g.vocabulary)
    return out


def random_model(g, seed=0):
    return [hashed_tensor(name, shape, scale, offset, seed) for name, shape, scale, offset in model_layout(g)]


def length_prefixed(header, data):
    return len(header).to_bytes(8, "little") + header + data


def safetensors_bytes(tensors):
    entries, chunks, end = [], [], 0
    for t in tensors:
        begin, end = end, end + len(t.data)
        chunks.append(t.data)
        entries.append('"%s":{"dtype":"%s","shape":[%s],"data_offsets":[%d,%d]}'
                       % (t.name, t.dtype, ",".join(str(d) for d in t.shape), begin, end))
    return length_prefixed(("{" + ",".join(entries) + "}").encode("utf-8"), b"".join(chunks))


def random_vocabulary(size):
    tokens = ["<blk>", ",", ".", "?"] + [MARKER + "w%d" % i for i in range(4, size)]
    return tokens[:max(size, 4)]


def json_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def tokenizer_json(tokens):
    vocab = ",".join("%s:%d" % (json_string(t), i) for i, t in enumerate(tokens))
    return ('{"model":{"vocab":{' + vocab + '},"merges":[]}}').encode("utf-8")


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_model_folder(directory, tensors, tokens):
    write_file(os.path.join(directory, "model.safetensors"), safetensors_bytes(tensors))
    write_file(os.path.join(directory, "tokenizer.json"), tokenizer_json(tokens))


def write_random_folder(directory, g, seed):
    write_model_folder(directory, random_model(g, seed), random_vocabulary(g.vocabulary))


# ---- The tone model ----------------------------------------------------------------------------

def tone_vocabulary():
    return ["<blk>", ",", ".", "?", MARKER + "hello", MARKER + "world"]


def tone_geometry():
    return Geometry(16, 8, 7, 64, 6, 16)


def tone_model():
    g = tone_geometry()
    tensors = []
    for name, shape, _, _ in model_layout(g):
        values = np.zeros(elements(shape), dtype=np.float32)
        if name == "encoder.input_linear.weight":
            for tone in (0, 1):
                for frame in (0, 1):
                    values[tone * INPUT_WIDTH + frame * FRAME_WIDTH + TONE_BANDS[tone]] = 1.0
                    values[tone * INPUT_WIDTH + frame * FRAME_WIDTH + REFERENCE_BAND] = -1.0
        elif name == "encoder.input_linear.bias":
            values[2] = TONE_THRESHOLD
        elif name == "encoder.out.weight":
            values[0 * g.width + 2] = TONE_GAIN
            values[4 * g.width + 0] = TONE_GAIN
            values[5 * g.width + 1] = TONE_GAIN
        elif name.startswith("encoder.layers."):
            norm_weight = "norm" in name and name.endswith(".weight")
            if norm_weight or name.endswith(".running_var"):
                values[:] = 1.0
        tensors.append(float_tensor(name, shape, values))
    return tensors


# ---- Malformed model folders -------------------------------------------------------------------

INPUT_WEIGHT = "encoder.input_linear.weight"
INPUT_BIAS = "encoder.input_linear.bias"


def usable_tokenizer(directory):
    write_file(os.path.join(directory, "tokenizer.json"), tokenizer_json(random_vocabulary(12)))


def tokenizer_text(text):
    def write(directory):
        write_file(os.path.join(directory, "tokenizer.json"), text.encode("utf-8"))
    return write


def raw_tokenizer(vocab):
    return '{"model":{"vocab":{' + vocab + '},"merges":[]}}'


def weights_bytes(data):
    def write(directory):
        usable_tokenizer(directory)
        write_file(os.path.join(directory, "model.safetensors"), data)
    return write


def weights_header(header, data_size):
    return weights_bytes(length_prefixed(header.encode("utf-8"), bytes(data_size)))


def entry(name, fields):
    return '"%s":%s' % (name, fields)


def one_entry(fields, data_size):
    return weights_header("{" + entry(INPUT_WEIGHT, fields) + "}", data_size)


def weights_tensors(make):
    def write(directory):
        usable_tokenizer(directory)
        write_file(os.path.join(directory, "model.safetensors"), safetensors_bytes(make()))
    return write


def random_part(prefixes, left_out=""):
    return [t for t in random_model(Geometry())
            if any(t.name.startswith(p) for p in prefixes) and t.name != left_out]


def make_directory(path):
    os.makedirs(path, exist_ok=True)


def weights_directory(directory):
    usable_tokenizer(directory)
    make_directory(os.path.join(directory, "model.safetensors"))


def depthwise_two_dimensions():
    return random_part(["encoder.input_linear."]) + [
        hashed_tensor("encoder.layers.0.conv.depthwise_conv.weight", [8, 7], 0.3)]


def input_width_384():
    tensors = random_model(Geometry())
    tensors[0] = hashed_tensor(INPUT_WEIGHT, [16, 384], 0.05)
    return tensors


def malformed_cases():
    """(name, writer) in the order of malformed_cases() in MalformedModels.cpp."""
    return [
        ("tokenizer-missing", make_directory),
        ("tokenizer-directory", lambda d: make_directory(os.path.join(d, "tokenizer.json"))),
        ("tokenizer-not-json", tokenizer_text('{"model":{"vocab":')),
        ("tokenizer-not-an-object", tokenizer_text('["<blk>",",",".","?"]')),
        ("tokenizer-without-model", tokenizer_text('{"vocab":{"<blk>":0,",":1,".":2,"?":3}}')),
        ("tokenizer-vocabulary-list", tokenizer_text('{"model":{"vocab":[["<blk>",0],[",",0],[".",0],["?",0]]}}')),
        ("tokenizer-huge-id",
         tokenizer_text(raw_tokenizer('"<blk>":0,",":1,".":2,"?":3,"' + MARKER + 'far":18446744073709551615'))),
        ("tokenizer-id-past-allowance",
         tokenizer_text(raw_tokenizer('"<blk>":0,",":1,".":2,"?":3,"' + MARKER + 'far":4101'))),
        ("vocabulary-without-comma", tokenizer_text(tokenizer_json(["<blk>", ".", "?", MARKER + "a"]).decode())),
        ("vocabulary-without-full-stop", tokenizer_text(tokenizer_json(["<blk>", ",", "?", MARKER + "a"]).decode())),
        ("vocabulary-without-question-mark",
         tokenizer_text(tokenizer_json(["<blk>", ",", ".", MARKER + "a"]).decode())),

        ("weights-missing", usable_tokenizer),
        ("weights-directory", weights_directory),
        ("weights-shorter-than-length", weights_bytes(b"\x01\0\0\0\0")),
        ("header-too-long", weights_bytes((100000001).to_bytes(8, "little"))),
        ("header-past-end", weights_bytes((64).to_bytes(8, "little") + b"{}")),
        ("header-not-json", weights_header('{"a":', 0)),
        ("header-not-an-object", weights_header("[]", 0)),
        ("metadata-not-an-object", weights_header('{"__metadata__":[]}', 0)),
        ("metadata-value-not-text", weights_header('{"__metadata__":{"format":1}}', 0)),
        ("tensor-not-an-object", one_entry("[]", 0)),
        ("tensor-without-dtype", one_entry('{"shape":[1],"data_offsets":[0,4]}', 4)),
        ("tensor-unknown-dtype", one_entry('{"dtype":"F12","shape":[1],"data_offsets":[0,4]}', 4)),
        ("tensor-without-shape", one_entry('{"dtype":"F32","data_offsets":[0,4]}', 4)),
        ("tensor-negative-shape", one_entry('{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}', 4)),
        ("tensor-shape-too-large",
         one_entry('{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,4]}', 4)),
        ("tensor-without-offsets", one_entry('{"dtype":"F32","shape":[1]}', 4)),
        ("tensor-offsets-descending", one_entry('{"dtype":"F32","shape":[1],"data_offsets":[4,0]}', 4)),
        ("tensor-size-mismatch", one_entry('{"dtype":"F32","shape":[2],"data_offsets":[0,4]}', 4)),
        ("tensor-past-data", one_entry('{"dtype":"F32","shape":[2],"data_offsets":[0,8]}', 4)),
        ("tensors-overlap",
         weights_header("{" + entry(INPUT_WEIGHT, '{"dtype":"F32","shape":[2],"data_offsets":[0,8]}') + "," +
                        entry(INPUT_BIAS, '{"dtype":"F32","shape":[2],"data_offsets":[4,12]}') + "}", 12)),
        ("data-gap", one_entry('{"dtype":"F32","shape":[1],"data_offsets":[4,8]}', 8)),
        ("data-left-over", one_entry('{"dtype":"F32","shape":[1],"data_offsets":[0,4]}', 8)),
        ("element-type-unusable", one_entry('{"dtype":"I8","shape":[2],"data_offsets":[0,2]}', 2)),

        ("weight-missing",
         weights_tensors(lambda: random_part(["encoder.input_linear.", "encoder.layers.0."],
                                             "encoder.layers.0.self_attn.rel_pos_emb.weight"))),
        ("input-weight-one-dimension", weights_tensors(lambda: [Tensor(INPUT_WEIGHT, "F32", [320], bytes(320 * 4))])),
        ("depthwise-kernel-two-dimensions", weights_tensors(depthwise_two_dimensions)),
        ("quantised-scales-empty",
         weights_tensors(lambda: [Tensor(INPUT_WEIGHT, "U32", [16, 40], bytes(16 * 40 * 4)),
                                  Tensor("encoder.input_linear.scales", "F32", [16, 0], b""),
                                  Tensor("encoder.input_linear.biases", "F32", [16, 0], b"")])),
        ("fifteen-blocks", weights_tensors(lambda: random_model(Geometry(blocks=15)))),
        ("seventeen-blocks", weights_tensors(lambda: random_model(Geometry(blocks=17)))),
        ("input-width-384", weights_tensors(input_width_384)),
    ]


def write_test_folders(directory):
    for name in ("random", "tone", "malformed"):
        shutil.rmtree(os.path.join(directory, name), ignore_errors=True)
    write_random_folder(os.path.join(directory, "random"), Geometry(), 0)
    write_model_folder(os.path.join(directory, "tone"), tone_model(), tone_vocabulary())
    for name, write in malformed_cases():
        write(os.path.join(directory, "malformed", name))


def whole_number(least, most=0xFFFFFFFF):
    def parse(text):
        if not text.isdigit() or not least <= int(text) <= most:
            raise argparse.ArgumentTypeError("not a whole number from %d to %d: %s" % (least, most, text))
        return int(text)
    return parse


def main(argv):
    if len(argv) == 1 and argv[0] and not argv[0].startswith("-"):
        write_test_folders(argv[0])
        return 0
    parser = argparse.ArgumentParser(prog="make_models.py")
    parser.add_argument("--random", required=True, metavar="DIR")
    parser.add_argument("--width", type=whole_number(1), default=16)
    parser.add_argument("--conv-width", type=whole_number(1), default=8)
    parser.add_argument("--feed-forward", type=whole_number(1), default=64)
    parser.add_argument("--vocabulary", type=whole_number(4), default=12)
    parser.add_argument("--seed", type=whole_number(0), default=0)
    args = parser.parse_args(argv)
    g = Geometry(args.width, args.conv_width, 7, args.feed_forward, args.vocabulary, 16)
    write_random_folder(args.random, g, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
