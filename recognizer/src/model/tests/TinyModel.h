#pragma once

// The recognizer tests' tiny model, and writing weights as a safetensors file, on top of the
// model maker of tools/rv-models.

#include "Model.h"
#include "ModelMaker.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace rv_testing {

using rv::Array;

// The tiny model of tools/rv-reference/model_reference.py (the maker's random model of this
// geometry, seed 0).
constexpr std::int64_t C = 16, CONV = 8, K = 7, FF = 64, V = 12, INNER = 1024;

inline Array tensor(const std::string &name, const rv::Shape &shape, double scale, double offset = 0.0)
{
    std::int64_t n = 1;
    for (auto d : shape)
        n *= d;
    return Array(rv_models::hashed_values(name, n, scale, offset), shape);
}

inline model::Weights tiny_model(int blocks = 16, std::int64_t vocabulary = V)
{
    model::Weights w;
    rv_models::Geometry g{C, CONV, K, FF, vocabulary, blocks};
    for (const auto &t : rv_models::random_model(g)) {
        std::vector<float> values(t.bytes.size() / sizeof(float));
        std::memcpy(values.data(), t.bytes.data(), t.bytes.size());
        w.insert(t.name, Array(std::move(values), rv::Shape(t.shape.begin(), t.shape.end())));
    }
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

inline std::string safetensors_file(const std::string &header, const std::string &data)
{
    return rv_models::safetensors_bytes(header, data);
}

// `weights` as the bytes of a safetensors file: the header's length, the header, the data.
inline std::string safetensors_file(const model::Weights &weights)
{
    std::vector<rv_models::Tensor> tensors;
    for (const auto &[name, a] : weights.tensors())
        tensors.push_back({name, st_type(a.dtype()), std::vector<std::int64_t>(a.shape().begin(), a.shape().end()),
                           std::string(static_cast<const char *>(a.raw()), a.nbytes())});
    return rv_models::safetensors_bytes(tensors);
}

inline void write_file(const std::filesystem::path &path, const std::string &bytes)
{
    rv_models::write_file(path, bytes);
}

} // namespace rv_testing
