#pragma once

// The recognizer tests' tiny model, and writing weights as a safetensors file.

#include "Model.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rv_testing {

using rv::Array;

// The tiny model of tools/rv-reference/model_reference.py: every element is a fixed hash of
// its tensor's name and index, made the same way there.
constexpr std::int64_t C = 16, CONV = 8, K = 7, FF = 64, V = 12, INNER = 1024;

inline std::uint32_t fnv1a32(const std::string &text)
{
    std::uint32_t h = 0x811C9DC5u;
    for (unsigned char b : text)
        h = (h ^ b) * 0x01000193u;
    return h;
}

inline std::vector<float> values(const std::string &name, std::int64_t n, double scale, double offset)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    const std::uint32_t seed = fnv1a32(name) * 0x9E3779B9u;
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t x = std::uint32_t(i) ^ seed;
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        const double u = double(x >> 8) / double(1 << 24);
        out[std::size_t(i)] = float(offset + scale * (2.0 * u - 1.0));
    }
    return out;
}

inline Array tensor(const std::string &name, const rv::Shape &shape, double scale, double offset = 0.0)
{
    std::int64_t n = 1;
    for (auto d : shape)
        n *= d;
    return Array(values(name, n, scale, offset), shape);
}

inline model::Weights tiny_model(int blocks = 16, std::int64_t vocabulary = V)
{
    model::Weights w;
    auto linear = [&](const std::string &name, std::int64_t out, std::int64_t in, bool bias = true) {
        w.insert(name + ".weight", tensor(name + ".weight", {out, in}, 1.0 / std::sqrt(double(in))));
        if (bias)
            w.insert(name + ".bias", tensor(name + ".bias", {out}, 0.1));
    };
    auto norm = [&](const std::string &name, std::int64_t width) {
        w.insert(name + ".weight", tensor(name + ".weight", {width}, 0.1, 1.0));
        w.insert(name + ".bias", tensor(name + ".bias", {width}, 0.1));
    };
    linear("encoder.input_linear", C, 320);
    for (int i = 0; i < blocks; ++i) {
        const std::string p = "encoder.layers." + std::to_string(i) + ".";
        w.insert(p + "conv.depthwise_conv.weight", tensor(p + "conv.depthwise_conv.weight", {CONV, 1, K}, 0.3));
        norm(p + "norm_feed_forward1", C);
        linear(p + "feed_forward1.linear1", FF, C);
        linear(p + "feed_forward1.linear2", C, FF);
        norm(p + "norm_self_att", C);
        linear(p + "self_attn.q_proj", INNER, C);
        linear(p + "self_attn.k_proj", INNER, C, false);
        linear(p + "self_attn.v_proj", INNER, C);
        linear(p + "self_attn.o_proj", C, INNER);
        w.insert(p + "self_attn.rel_pos_emb.weight", tensor(p + "self_attn.rel_pos_emb.weight", {640, 128}, 0.5));
        norm(p + "norm_conv", C);
        linear(p + "conv.pointwise_lin1", 2 * CONV, C);
        w.insert(p + "conv.norm.weight", tensor(p + "conv.norm.weight", {CONV}, 0.1, 1.0));
        w.insert(p + "conv.norm.bias", tensor(p + "conv.norm.bias", {CONV}, 0.1));
        w.insert(p + "conv.norm.running_mean", tensor(p + "conv.norm.running_mean", {CONV}, 0.1));
        w.insert(p + "conv.norm.running_var", tensor(p + "conv.norm.running_var", {CONV}, 0.5, 1.0));
        linear(p + "conv.pointwise_lin2", C, CONV);
        norm(p + "norm_feed_forward2", C);
        linear(p + "feed_forward2.linear1", FF, C);
        linear(p + "feed_forward2.linear2", C, FF);
        norm(p + "norm_out", C);
    }
    linear("encoder.out", vocabulary, C);
    linear("encoder.out_mid", C, vocabulary);
    return w;
}

inline const char *st_type(rv::Dtype t)
{
    switch (t) {
    case rv::Dtype::float32:
        return "F32";
    case rv::Dtype::uint32:
        return "U32";
    case rv::Dtype::int32:
        return "I32";
    default:
        return "U8";
    }
}

// A safetensors file of `header` and `data` as given.
inline std::string safetensors_file(const std::string &header, const std::string &data)
{
    std::string file;
    std::uint64_t n = header.size();
    for (int i = 0; i < 8; ++i, n >>= 8)
        file.push_back(char(n & 0xFF));
    return file + header + data;
}

// `weights` as the bytes of a safetensors file: the header's length, the header, the data.
inline std::string safetensors_file(const model::Weights &weights)
{
    std::string header = "{", data;
    for (const auto &[name, a] : weights.tensors()) {
        std::string shape;
        for (auto d : a.shape())
            shape += (shape.empty() ? "" : ",") + std::to_string(d);
        const std::size_t begin = data.size();
        data.append(static_cast<const char *>(a.raw()), a.nbytes());
        header += (header.size() > 1 ? "," : "") + std::string("\"") + name + "\":{\"dtype\":\"" + st_type(a.dtype()) +
                  "\",\"shape\":[" + shape + "],\"data_offsets\":[" + std::to_string(begin) + "," +
                  std::to_string(data.size()) + "]}";
    }
    header += "}";
    return safetensors_file(header, data);
}

// Writes `bytes` to `path`, making its folder.
inline void write_file(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace rv_testing
