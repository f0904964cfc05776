/*
 * Builds recognizer model folders in memory and writes them to disk. random_model turns a Geometry
 * into named tensors through hashed_tensor, safetensors_bytes packs such a list into one string,
 * tokenizer_json does the same for the tokens, and write_model_folder sends both results to
 * write_file. A hashed value depends on the tensor's name, the element index, the seed, scale and
 * offset, not on the order of creation, so renaming a tensor changes its contents.
 * write_test_folders also draws on tone_model and malformed_cases.
 */
#include "ModelMaker.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace rv_models {

std::uint32_t fnv1a32(const std::string &text)
{
    std::uint32_t h = 0x811C9DC5u;
    // Reading bytes as unsigned keeps those above 0x7F from being sign-extended before the xor
    // where char is signed, which would change the hash.
    for (unsigned char b : text)
        h = (h ^ b) * 0x01000193u;
    return h;
}

std::vector<float> hashed_values(const std::string &name, std::int64_t n, double scale, double offset,
                                 std::uint32_t seed)
{
    std::vector<float> out(static_cast<std::size_t>(n));
    // Unsigned arithmetic wraps mod 2^32, as the formula needs. With seed 0 the second term
    // vanishes and the name alone selects the values.
    const std::uint32_t mix = fnv1a32(name) * 0x9E3779B9u + seed * 0x85EBCA6Bu;
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t x = std::uint32_t(i) ^ mix;
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        // The top 24 bits give u from 0 to 1 - 2^-24, so before rounding values run from offset -
        // scale to just under offset + scale. For example, x = 0x80000000 gives u = 0.5 and hence
        // exactly offset.
        const double u = double(x >> 8) / double(1 << 24);
        out[std::size_t(i)] = float(offset + scale * (2.0 * u - 1.0));
    }
    return out;
}

Tensor float_tensor(const std::string &name, const std::vector<std::int64_t> &shape, const std::vector<float> &values)
{
    // The byte count comes from values, not from shape, so the caller must pass as many values as
    // the product of the dimensions.
    Tensor t{name, "F32", shape, std::string(values.size() * sizeof(float), '\0')};
    // Little-endian machines only (the recognizer reads safetensors in the host order too).
    std::memcpy(t.bytes.data(), values.data(), t.bytes.size());
    return t;
}

Tensor hashed_tensor(const std::string &name, const std::vector<std::int64_t> &shape, double scale, double offset,
                     std::uint32_t seed)
{
    std::int64_t n = 1;
    for (auto d : shape)
        n *= d;
    return float_tensor(name, shape, hashed_values(name, n, scale, offset, seed));
}

std::vector<Tensor> random_model(const Geometry &g, std::uint32_t seed)
{
    constexpr std::int64_t inner = 1024, head_dim = 128, positions = 640, input = 320;
    std::vector<Tensor> t;
    auto linear = [&](const std::string &name, std::int64_t out, std::int64_t in, bool bias = true) {
        // Weights are stored one row per output. The scale shrinks with the number of inputs: 16
        // inputs give values within ±0.25.
        t.push_back(hashed_tensor(name + ".weight", {out, in}, 1.0 / std::sqrt(double(in)), 0.0, seed));
        if (bias)
            t.push_back(hashed_tensor(name + ".bias", {out}, 0.1, 0.0, seed));
    };
    auto norm = [&](const std::string &name, std::int64_t width) {
        t.push_back(hashed_tensor(name + ".weight", {width}, 0.1, 1.0, seed));
        t.push_back(hashed_tensor(name + ".bias", {width}, 0.1, 0.0, seed));
    };
    const std::int64_t C = g.width, CONV = g.conv_width, FF = g.feed_forward;
    linear("encoder.input_linear", C, input);
    for (int i = 0; i < g.blocks; ++i) {
        const std::string p = "encoder.layers." + std::to_string(i) + ".";
        t.push_back(hashed_tensor(p + "conv.depthwise_conv.weight", {CONV, 1, g.kernel}, 0.3, 0.0, seed));
        norm(p + "norm_feed_forward1", C);
        linear(p + "feed_forward1.linear1", FF, C);
        linear(p + "feed_forward1.linear2", C, FF);
        norm(p + "norm_self_att", C);
        linear(p + "self_attn.q_proj", inner, C);
        linear(p + "self_attn.k_proj", inner, C, false);
        linear(p + "self_attn.v_proj", inner, C);
        linear(p + "self_attn.o_proj", C, inner);
        t.push_back(hashed_tensor(p + "self_attn.rel_pos_emb.weight", {positions, head_dim}, 0.5, 0.0, seed));
        norm(p + "norm_conv", C);
        linear(p + "conv.pointwise_lin1", 2 * CONV, C);
        t.push_back(hashed_tensor(p + "conv.norm.weight", {CONV}, 0.1, 1.0, seed));
        t.push_back(hashed_tensor(p + "conv.norm.bias", {CONV}, 0.1, 0.0, seed));
        t.push_back(hashed_tensor(p + "conv.norm.running_mean", {CONV}, 0.1, 0.0, seed));
        // Scale 0.5 around 1.0 keeps every running variance between 0.5 and 1.5, so none is zero
        // or negative.
        t.push_back(hashed_tensor(p + "conv.norm.running_var", {CONV}, 0.5, 1.0, seed));
        linear(p + "conv.pointwise_lin2", C, CONV);
        norm(p + "norm_feed_forward2", C);
        linear(p + "feed_forward2.linear1", FF, C);
        linear(p + "feed_forward2.linear2", C, FF);
        norm(p + "norm_out", C);
    }
    linear("encoder.out", g.vocabulary, C);
    linear("encoder.out_mid", C, g.vocabulary);
    return t;
}

std::string safetensors_bytes(const std::string &header, const std::string &data)
{
    std::string file;
    std::uint64_t n = header.size();
    // Shifting writes the lowest byte first whatever the host's byte order: a header of 300 bytes
    // (0x12C) starts the file with 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i, n >>= 8)
        file.push_back(char(n & 0xFF));
    return file + header + data;
}

std::string safetensors_bytes(const std::vector<Tensor> &tensors)
{
    std::string header = "{", data;
    for (const Tensor &t : tensors) {
        std::string shape;
        for (auto d : t.shape)
            shape += (shape.empty() ? "" : ",") + std::to_string(d);
        // Offsets count from the start of the data section, not of the file, and leave no gaps:
        // after a first tensor of 24 bytes at [0,24], the next begins at 24.
        const std::size_t begin = data.size();
        data += t.bytes;
        header += (header.size() > 1 ? "," : "") + std::string("\"") + t.name + "\":{\"dtype\":\"" + t.dtype +
                  "\",\"shape\":[" + shape + "],\"data_offsets\":[" + std::to_string(begin) + "," +
                  std::to_string(data.size()) + "]}";
    }
    header += "}";
    return safetensors_bytes(header, data);
}

// The number in a word token is its own id: size 6 appends w4 at index 4 and w5 at index 5. A size
// below 4 still returns the four fixed tokens.
std::vector<std::string> random_vocabulary(std::int64_t size)
{
    std::vector<std::string> tokens{"<blk>", ",", ".", "?"};
    for (std::int64_t i = 4; i < size; ++i)
        tokens.push_back("\xE2\x96\x81w" + std::to_string(i));
    tokens.resize(static_cast<std::size_t>(size < 4 ? 4 : size));
    return tokens;
}

namespace {

// `text` as a JSON string literal (the tokens hold no control characters but may hold quotes).
std::string json_string(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        // The backslash needs escaping as well, or it would swallow the character after it, even
        // the closing quote. UTF-8 bytes pass through unchanged.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

std::string tokenizer_json(const std::vector<std::string> &tokens)
{
    std::string vocab;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        vocab += (i ? "," : "") + json_string(tokens[i]) + ":" + std::to_string(i);
    return "{\"model\":{\"vocab\":{" + vocab + "},\"merges\":[]}}";
}

void write_file(const std::filesystem::path &path, const std::string &bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here brings a failed open, write or flush to this one check; left to the
    // destructor, a late write error would go unreported.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void write_model_folder(const std::filesystem::path &dir, const std::vector<Tensor> &tensors,
                        const std::vector<std::string> &tokens)
{
    write_file(dir / "model.safetensors", safetensors_bytes(tensors));
    write_file(dir / "tokenizer.json", tokenizer_json(tokens));
}

// geometry.vocabulary sizes both the output layer and the token list, so it must be at least 4 for
// the two to agree.
void write_random_folder(const std::filesystem::path &dir, const Geometry &geometry, std::uint32_t seed)
{
    write_model_folder(dir, random_model(geometry, seed), random_vocabulary(geometry.vocabulary));
}

void write_test_folders(const std::filesystem::path &dir)
{
    // Clearing first keeps files of an earlier run from surviving, such as a case since renamed.
    // Anything else in dir stays, and a missing folder is no error.
    for (const char *name : {"random", "tone", "malformed"})
        std::filesystem::remove_all(dir / name);
    write_random_folder(dir / "random", Geometry{}, 0);
    write_model_folder(dir / "tone", tone_model(), tone_vocabulary());
    for (const MalformedCase &c : malformed_cases())
        c.write(dir / "malformed" / c.name);
}

} // namespace rv_models
