#!/usr/bin/python3
"""Writes small stand-ins of the Silero voice-activity model for the runner's tests.

usage: make_standins.py --converter ORT_CONVERT --out OUT_DIR

Each stand-in has the Silero interface (inputs "input" float [1, 576], "state" float [2, 1, 128],
"sr" int64 scalar; outputs "output" float [1, 1], "stateN" float [2, 1, 128]) and computes a
simple function whose value tells the test what the runner fed it. Every output adds sr - 16000,
so a wrong sample rate shows too. Written as ONNX with onnx.helper, converted to ORT format.

- first_context.ort: output = input[0, 0] (the first of the 64 context samples); stateN = state.
- context_sum.ort: output = sum of input[0, 0:64] (all context samples); stateN = state.
- state.ort: output = mean of the 256 state values; stateN = state + 0.25.
- short_state.ort: output = 0.5; stateN has only 128 values (a model that does not fit).
"""

import argparse
import os
import subprocess

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17


def const(name, values, dtype=np.float32):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def graph(name, nodes, initializers, state_out_shape=(2, 1, 128)):
    inputs = [
        helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, 576]),
        helper.make_tensor_value_info("state", TensorProto.FLOAT, [2, 1, 128]),
        helper.make_tensor_value_info("sr", TensorProto.INT64, []),
    ]
    outputs = [
        helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1]),
        helper.make_tensor_value_info("stateN", TensorProto.FLOAT, list(state_out_shape)),
    ]
    # rate_term = float(sr) - 16000, added to every probability.
    rate_nodes = [
        helper.make_node("Cast", ["sr"], ["sr_float"], to=TensorProto.FLOAT),
        helper.make_node("Sub", ["sr_float", "rate_16k"], ["rate_term"]),
        helper.make_node("Add", ["probability", "rate_term"], ["output"]),
    ]
    initializers = initializers + [const("rate_16k", 16000.0)]
    g = helper.make_graph(nodes + rate_nodes, name, inputs, outputs, initializers)
    model = helper.make_model(g, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model


def context_slice(out):
    return helper.make_node("Slice", ["input", "zero", "ctx_end", "axis1"], [out])


def first_context():
    nodes = [
        helper.make_node("Slice", ["input", "zero", "one", "axis1"], ["probability"]),
        helper.make_node("Identity", ["state"], ["stateN"]),
    ]
    inits = [const("zero", [0], np.int64), const("one", [1], np.int64), const("axis1", [1], np.int64)]
    return graph("first_context", nodes, inits)


def context_sum():
    nodes = [
        context_slice("context"),
        helper.make_node("ReduceSum", ["context", "axis1"], ["probability"], keepdims=1),
        helper.make_node("Identity", ["state"], ["stateN"]),
    ]
    inits = [const("zero", [0], np.int64), const("ctx_end", [64], np.int64), const("axis1", [1], np.int64)]
    return graph("context_sum", nodes, inits)


def state():
    nodes = [
        helper.make_node("Reshape", ["state", "flat_shape"], ["flat"]),
        helper.make_node("ReduceMean", ["flat"], ["probability"], axes=[1], keepdims=1),
        helper.make_node("Add", ["state", "step"], ["stateN"]),
    ]
    inits = [const("flat_shape", [1, 256], np.int64), const("step", 0.25)]
    return graph("state", nodes, inits)


def short_state():
    nodes = [
        helper.make_node("Identity", ["half"], ["probability"]),
        helper.make_node("Slice", ["state", "zero", "one", "zero"], ["stateN"]),
    ]
    inits = [const("half", [[0.5]]), const("zero", [0], np.int64), const("one", [1], np.int64)]
    return graph("short_state", nodes, inits, state_out_shape=(1, 1, 128))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for key, build in {"first_context": first_context, "context_sum": context_sum, "state": state,
                       "short_state": short_state}.items():
        onnx_path = os.path.join(args.out, key + ".onnx")
        onnx.save(build(), onnx_path)
        subprocess.run([args.converter, onnx_path, os.path.join(args.out, key + ".ort")], check=True, env=env)


if __name__ == "__main__":
    main()
