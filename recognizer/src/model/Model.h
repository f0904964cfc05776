#pragma once

// The acoustic model: a 16-block Conformer encoder with a CTC output layer, read from
// "model.safetensors", and its forward pass from feature rows to CTC logits.
//
// Loading returns rv::Result values; the forward functions of the layers throw rv::ArrayError
// from the array layer (Model::forward catches it and returns it as a failure). A loaded
// Model is read-only: its arrays are immutable and shared, so it may be read from any thread;
// the library's callers serialise calls into one engine.
//
// Shapes: features [B, R, 320] -> logits [B, floor(floor(R / 2) / 2), V]. C (the model width)
// and C' (the convolution width) come from the file; the attention's inner width is 1024
// (8 heads of 128) and works inside blocks of 128 consecutive frames.

#include "Result.h"
#include "array.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model {

// The tensors of a weights file by name. Lives only while a model is loaded.
class Weights {
public:
    // Every tensor of the safetensors file at `path`. Fails with the reader's text, or with
    // "<name> has the element type <type>, which the model cannot use" for a type the array
    // layer does not have.
    static rv::Result<Weights> read(const std::string &path);

    // The array named `name` (sharing its data), or "missing weight " + name.
    rv::Result<rv::Array> get(const std::string &name) const;
    // The array named `name`, or nullptr.
    const rv::Array *find(const std::string &name) const;
    bool contains(const std::string &name) const { return find(name) != nullptr; }
    void insert(const std::string &name, rv::Array array);
    const std::map<std::string, rv::Array> &tensors() const { return tensors_; }

private:
    std::map<std::string, rv::Array> tensors_;
};

// A 0-dimensional array holding the 32-bit float `value` converted to `dtype`.
rv::Array scalar(float value, rv::Dtype dtype);

// y = x * weight^T + bias, plain or with affine-quantised weights (groups of 64 inputs).
struct Linear {
    std::optional<rv::Array> bias; // [out]
    bool quantised = false;
    rv::Array scales; // [out, in / 64], quantised only
    rv::Array biases; // [out, in / 64], quantised only
    std::int32_t bits = 0;
    rv::Array weight; // plain: [out, in]; quantised: uint32 [out, in * bits / 32]

    // X.weight, optionally X.bias, and X.scales with X.biases (both, else the layer is plain).
    static rv::Result<Linear> load(const Weights &weights, const std::string &name);
    // x is [..., in].
    rv::Array forward(const rv::Array &x) const;
    // The number of inputs.
    std::int64_t inputs() const;
};

struct LayerNorm {
    rv::Array weight; // [C]
    rv::Array bias;   // [C]

    static rv::Result<LayerNorm> load(const Weights &weights, const std::string &name);
    // Normalises the last axis (epsilon 1e-5).
    rv::Array forward(const rv::Array &x) const;
};

struct FeedForward {
    Linear linear1;
    Linear linear2;

    // linear2(SiLU(linear1(x))).
    rv::Array forward(const rv::Array &x) const;
};

struct Attention {
    Linear q_proj; // C -> 1024
    Linear k_proj;
    Linear v_proj;
    Linear o_proj;         // 1024 -> C
    rv::Array rel_pos_emb; // [>= 640, 128]

    // n: the normalised activations [B, T, C]. The position term uses the rows of rel_pos_emb
    // that Model::rel_index names.
    rv::Array forward(const rv::Array &n, bool fused) const;
};

struct Convolution {
    Linear pointwise_lin1; // C -> 2C'
    rv::Array depthwise;   // [C', K, 1]
    std::int32_t stride = 1;
    rv::Array norm_weight; // batch norm, float32 [C']
    rv::Array norm_bias;
    rv::Array running_mean;
    rv::Array running_var;
    Linear pointwise_lin2; // C' -> C

    // x [B, T, C] -> [B, T or ceil(T / 2), C].
    rv::Array forward(const rv::Array &x) const;
};

struct Block {
    LayerNorm norm_feed_forward1;
    FeedForward feed_forward1;
    LayerNorm norm_self_att;
    Attention self_attn;
    LayerNorm norm_conv;
    Convolution conv;
    LayerNorm norm_feed_forward2;
    FeedForward feed_forward2;
    LayerNorm norm_out;
    bool downsample = false;

    // The tensors of "encoder.layers.<index>."; the first missing one fails the load.
    static rv::Result<Block> load(const Weights &weights, int index);
    rv::Array forward(const rv::Array &x, bool fused) const;
};

class Model {
public:
    static constexpr int block_count = 16;
    static constexpr std::int64_t input_width = 320;

    Linear input_linear; // 320 -> C
    std::vector<Block> blocks;
    Linear out;          // C -> V
    Linear out_mid;      // V -> C
    rv::Array rel_index; // int32 [128, 128]: clamp(i - j, -128, 128) + 512

    // Reads directory/"model.safetensors".
    static rv::Result<Model> load(const std::string &directory);
    // The model in `weights` (which it shares the arrays of).
    static rv::Result<Model> load(const Weights &weights);

    // Features [B, R, 320] -> logits [B, T', V], with the attention kernel fused_attention()
    // chooses. Fewer than 4 rows give an empty time axis.
    rv::Result<rv::Array> forward(const rv::Array &x) const;
    rv::Result<rv::Array> forward(const rv::Array &x, bool fused) const;
};

// Whether RAVLO_ATTENTION selects the fused attention kernel: read once per process, true
// only for exactly "fused".
bool fused_attention();
// The same decision for one value of the variable (nullptr: not set).
bool selects_fused_attention(const char *value);

// The tensors of directory/"model.safetensors" with every 2-D ".weight" (other than the
// relative-position tables) affine-quantised to `bits` bits in groups of 64.
rv::Result<Weights> quantize_weights(const std::string &directory, int bits);

} // namespace model
