#pragma once

// Small recognizer model folders for tests and benchmarks: "model.safetensors" and
// "tokenizer.json" written from tensors whose every value is a fixed function of a seed, the
// tensor's name and the element's index, so that the same folder can be written byte for byte
// from C++ (here) or from Python (make_models.py).
//
// Element i of tensor `name` is offset + scale * (2u - 1) rounded to float32, where
// u = (h(i) >> 8) / 2^24 and h is the 32-bit hash
//     x = i ^ (fnv1a32(name) * 0x9E3779B9 + seed * 0x85EBCA6B   mod 2^32)
//     x ^= x >> 16; x *= 0x7FEB352D; x ^= x >> 15; x *= 0x846CA68B; x ^= x >> 16   (mod 2^32)

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rv_models {

// One tensor of a safetensors file: its name, its safetensors type ("F32", "U32", ...), its
// shape and its little-endian bytes.
struct Tensor {
    std::string name;
    std::string dtype;
    std::vector<std::int64_t> shape;
    std::string bytes;
};

// The free sizes of a model (the attention geometry, 8 heads of 128, and the input width 320
// are fixed by the recognizer).
struct Geometry {
    std::int64_t width = 16;        // C
    std::int64_t conv_width = 8;    // C'
    std::int64_t kernel = 7;        // depthwise kernel
    std::int64_t feed_forward = 64; // feed-forward inner width
    std::int64_t vocabulary = 12;   // V, the CTC blank included
    int blocks = 16;
};

std::uint32_t fnv1a32(const std::string &text);
// n values of the hash above.
std::vector<float> hashed_values(const std::string &name, std::int64_t n, double scale, double offset,
                                 std::uint32_t seed = 0);
// A float32 tensor of hashed values.
Tensor hashed_tensor(const std::string &name, const std::vector<std::int64_t> &shape, double scale, double offset = 0.0,
                     std::uint32_t seed = 0);
Tensor float_tensor(const std::string &name, const std::vector<std::int64_t> &shape, const std::vector<float> &values);

// Every tensor of a model of `geometry` with hashed values: linear weights of scale 1/sqrt(in),
// biases 0.1, norms 1 ± 0.1, in the order the recognizer's model lists them.
std::vector<Tensor> random_model(const Geometry &geometry, std::uint32_t seed = 0);

// A safetensors file: the header's length (8 bytes), `header`, `data`, as given.
std::string safetensors_bytes(const std::string &header, const std::string &data);
// A safetensors file of `tensors`, laid out in the given order; the header is compact JSON with
// the tensors in that order.
std::string safetensors_bytes(const std::vector<Tensor> &tensors);

// The vocabulary of a random model of `size` tokens (at least 4): the blank "<blk>", ",", ".",
// "?", then word starts "▁w4", "▁w5", ...
std::vector<std::string> random_vocabulary(std::int64_t size);
// A tokenizer.json holding `tokens` with their indices as ids, and no merges.
std::string tokenizer_json(const std::vector<std::string> &tokens);

// Writes `bytes` to `path`, making its folder; throws std::runtime_error when it cannot.
void write_file(const std::filesystem::path &path, const std::string &bytes);
// Writes dir/"model.safetensors" and dir/"tokenizer.json".
void write_model_folder(const std::filesystem::path &dir, const std::vector<Tensor> &tensors,
                        const std::vector<std::string> &tokens);

} // namespace rv_models
