/*
 * Reads an encoder's weights from a safetensors file, builds its layers from them by name, and
 * runs features through those layers to output scores. Weights is the store that the load
 * functions draw on; quantize_weights produces another such store, whose extra .scales and .biases
 * entries make Linear::load choose the quantised form. In the forward pass the features go through
 * the input projection, then the blocks in order, of which the first two halve the time axis, then
 * the output projection. The layers let rv::ArrayError escape, and the functions that return a
 * Result and work on arrays turn it into an Error.
 */
#include "Model.h"

#include "safetensors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace model {

namespace {

using rv::Array;
using rv::Error;
using rv::Result;

// Gives nullopt for element types outside this list, which Weights::read reports as an error
// naming the tensor.
std::optional<rv::Dtype> array_type(Dtype dtype)
{
    switch (dtype) {
    case Dtype::Bool:
        return rv::bool_;
    case Dtype::U8:
        return rv::uint8;
    case Dtype::U32:
        return rv::uint32;
    case Dtype::I32:
        return rv::int32;
    case Dtype::I64:
        return rv::int64;
    case Dtype::F16:
        return rv::float16;
    case Dtype::BF16:
        return rv::bfloat16;
    case Dtype::F32:
        return rv::float32;
    case Dtype::F64:
        return rv::float64;
    default:
        return std::nullopt;
    }
}

Error internal(const std::string &text)
{
    return Error{"internal error: " + text};
}

// The eight heads of 128 make the 1024 values per frame that the projections in Attention::forward
// must yield. The last constant is finite and still fits bfloat16, so it can stand in as a score
// that softmax turns into practically nothing.
constexpr std::int64_t heads = 8;
constexpr std::int64_t head_dim = 128;
constexpr std::int64_t window = 128;
constexpr float attention_scale = 0.088388346f; // 1 / sqrt(128)
constexpr float lowest_bfloat16 = -3.3895314e38f;

} // namespace

Result<Weights> Weights::read(const std::string &path)
{
    auto file = SafetensorsFile::read(path);
    if (!file)
        return Error{file.error()};
    Weights weights;
    try {
        for (const Tensor &tensor : file.value().tensors()) {
            const auto type = array_type(tensor.dtype);
            if (!type)
                return Error{tensor.name + " has the element type " + std::string(dtype_name(tensor.dtype)) +
                             ", which the model cannot use"};
            rv::Shape shape(tensor.shape.begin(), tensor.shape.end());
            // Each array gets storage of its own, because the file object that holds the bytes is
            // gone once this function returns.
            Array array = Array::empty(shape, *type);
            // An empty tensor may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!tensor.data.empty())
                std::memcpy(array.raw_mutable(), tensor.data.data(), tensor.data.size());
            weights.insert(tensor.name, std::move(array));
        }
    } catch (const rv::ArrayError &e) {
        return Error{e.what()};
    }
    return weights;
}

Result<Array> Weights::get(const std::string &name) const
{
    if (const Array *a = find(name))
        return *a;
    return Error{"missing weight " + name};
}

// For weights that may be absent: nullptr is an answer here, where get makes it an error. The
// pointer leads into the map, so it must not outlive this object.
const Array *Weights::find(const std::string &name) const
{
    auto it = tensors_.find(name);
    return it == tensors_.end() ? nullptr : &it->second;
}

// A name already present gets the new array, so a caller can swap out one weight of a finished
// set.
void Weights::insert(const std::string &name, Array array)
{
    tensors_.insert_or_assign(name, std::move(array));
}

// Builds the constant in the type of the arrays it will be combined with, so that the constant
// itself does not bring float32 into half-precision arithmetic.
Array scalar(float value, rv::Dtype dtype)
{
    return rv::astype(Array(value), dtype);
}

// Only the number of dimensions is checked here. Sizes that do not fit together load without
// complaint and surface as an ArrayError in forward.
Result<Linear> Linear::load(const Weights &weights, const std::string &name)
{
    auto weight = weights.get(name + ".weight");
    if (!weight)
        return Error{weight.error()};
    Linear layer;
    layer.weight = weight.value();
    if (layer.weight.ndim() != 2)
        return internal(name + ".weight has " + std::to_string(layer.weight.ndim()) + " dimensions, not 2");
    const Array *scales = weights.find(name + ".scales");
    const Array *biases = weights.find(name + ".biases");
    // Both arrays must be present for the quantised form. The zero-column check has to come before
    // the division by groups below.
    if (scales && biases) {
        if (scales->ndim() != 2 || scales->shape(1) == 0)
            return internal(name + ".scales is not a matrix of at least one column");
        layer.quantised = true;
        layer.scales = *scales;
        layer.biases = *biases;
        const std::uint32_t width = std::uint32_t(layer.weight.shape(1));
        const std::uint32_t groups = std::uint32_t(scales->shape(1));
        // A row of the packed weight is width 32-bit words for groups * 64 values, so the quotient
        // is the bits per value. For 1024 inputs there are 16 groups: 256 words give 8192 / 1024 =
        // 8 bits, and 128 words give 4.
        layer.bits = std::int32_t((width * 32u) / (groups * 64u));
    }
    if (const Array *bias = weights.find(name + ".bias"))
        layer.bias = *bias;
    return layer;
}

// The second axis of a quantised weight counts packed words, not inputs, so the number is
// recovered from the groups: 16 columns of scales mean 1024 inputs.
std::int64_t Linear::inputs() const
{
    return quantised ? scales.shape(1) * 64 : weight.shape(1);
}

Array Linear::forward(const Array &x) const
{
    if (quantised) {
        Array y = rv::quantized_matmul(x, weight, scales, biases, true, 64, bits, "affine");
        return bias ? y + *bias : y;
    }
    // The weight is stored as [outputs, inputs] and x has its inputs on the last axis, hence the
    // transpose before the product.
    const Array wt = rv::transpose(weight);
    if (bias)
        return rv::addmm(*bias, x, wt, 1.0f, 1.0f);
    return rv::matmul(x, wt);
}

// Both arrays are required, unlike in Linear, where the bias is optional.
Result<LayerNorm> LayerNorm::load(const Weights &weights, const std::string &name)
{
    auto weight = weights.get(name + ".weight");
    if (!weight)
        return Error{weight.error()};
    auto bias = weights.get(name + ".bias");
    if (!bias)
        return Error{bias.error()};
    return LayerNorm{weight.value(), bias.value()};
}

Array LayerNorm::forward(const Array &x) const
{
    // The small constant keeps the division finite for a frame whose values are all equal.
    return rv::layer_norm(x, weight, bias, 1e-5f);
}

Array FeedForward::forward(const Array &x) const
{
    return linear2.forward(rv::silu(linear1.forward(x)));
}

Result<Block> Block::load(const Weights &weights, int index)
{
    const std::string p = "encoder.layers." + std::to_string(index) + ".";
    Block block;
    try {
        auto kernel = weights.get(p + "conv.depthwise_conv.weight");
        if (!kernel)
            return Error{kernel.error()};
        if (kernel.value().ndim() != 3)
            return internal(p + "conv.depthwise_conv.weight has " + std::to_string(kernel.value().ndim()) +
                            " dimensions, not 3");
        // Swaps the last two axes, so that the kernel's width comes second, for a convolution that
        // has time on axis 1 and channels last. The first axis stays the channel count, which
        // Convolution::forward passes as the number of groups.
        block.conv.depthwise = rv::transpose(kernel.value(), {0, 2, 1});

#define RV_LOAD(target, Type, name)                                                                                    \
    do {                                                                                                               \
        auto loaded = Type::load(weights, p + (name));                                                                 \
        if (!loaded)                                                                                                   \
            return Error{loaded.error()};                                                                              \
        target = std::move(loaded.value());                                                                            \
    } while (false)

        // Each RV_LOAD returns from this function at the first weight that cannot be loaded, with
        // that layer's message, so a partly filled block is never handed out.
        RV_LOAD(block.norm_feed_forward1, LayerNorm, "norm_feed_forward1");
        RV_LOAD(block.feed_forward1.linear1, Linear, "feed_forward1.linear1");
        RV_LOAD(block.feed_forward1.linear2, Linear, "feed_forward1.linear2");
        RV_LOAD(block.norm_self_att, LayerNorm, "norm_self_att");
        RV_LOAD(block.self_attn.q_proj, Linear, "self_attn.q_proj");
        RV_LOAD(block.self_attn.k_proj, Linear, "self_attn.k_proj");
        RV_LOAD(block.self_attn.v_proj, Linear, "self_attn.v_proj");
        RV_LOAD(block.self_attn.o_proj, Linear, "self_attn.o_proj");
        auto table = weights.get(p + "self_attn.rel_pos_emb.weight");
        if (!table)
            return Error{table.error()};
        // Kept as a plain table, since attention reads its rows directly. It uses rows up to 639,
        // so the table needs at least 640 rows of 128 values.
        block.self_attn.rel_pos_emb = table.value();
        RV_LOAD(block.norm_conv, LayerNorm, "norm_conv");
        RV_LOAD(block.conv.pointwise_lin1, Linear, "conv.pointwise_lin1");
        // The two lists run in parallel and must keep the same order. The statistics become
        // float32 because the normalisation in Convolution::forward is done in that type.
        Array *stats[] = {&block.conv.norm_weight, &block.conv.norm_bias, &block.conv.running_mean,
                          &block.conv.running_var};
        const char *stat_names[] = {"conv.norm.weight", "conv.norm.bias", "conv.norm.running_mean",
                                    "conv.norm.running_var"};
        for (int s = 0; s < 4; ++s) {
            auto stat = weights.get(p + stat_names[s]);
            if (!stat)
                return Error{stat.error()};
            *stats[s] = rv::astype(stat.value(), rv::float32);
        }
        RV_LOAD(block.conv.pointwise_lin2, Linear, "conv.pointwise_lin2");
        // Must agree with downsample below: a stride of 2 halves the convolution's output, and
        // Block::forward then adds it to frames averaged in pairs.
        block.conv.stride = index < 2 ? 2 : 1;
        RV_LOAD(block.norm_feed_forward2, LayerNorm, "norm_feed_forward2");
        RV_LOAD(block.feed_forward2.linear1, Linear, "feed_forward2.linear1");
        RV_LOAD(block.feed_forward2.linear2, Linear, "feed_forward2.linear2");
        RV_LOAD(block.norm_out, LayerNorm, "norm_out");
#undef RV_LOAD
        block.downsample = index < 2;
    } catch (const rv::ArrayError &e) {
        return Error{e.what()};
    }
    return block;
}

Result<Model> Model::load(const std::string &directory)
{
    auto weights = Weights::read((std::filesystem::path(directory) / "model.safetensors").string());
    if (!weights)
        return Error{weights.error()};
    return load(weights.value());
}

Result<Model> Model::load(const Weights &weights)
{
    Model model;
    try {
        // Entry [i, j] is i - j + 512: 385 for i = 0, j = 127, then 512 on the diagonal, up to 639
        // for i = 127, j = 0.
        std::vector<std::int32_t> index(std::size_t(window * window));
        for (std::int64_t i = 0; i < window; ++i)
            for (std::int64_t j = 0; j < window; ++j)
                index[std::size_t(i * window + j)] = std::int32_t(std::clamp<std::int64_t>(i - j, -128, 128) + 512);
        model.rel_index = Array(index, rv::Shape{window, window});

        auto input = Linear::load(weights, "encoder.input_linear");
        if (!input)
            return Error{input.error()};
        model.input_linear = std::move(input.value());
        for (int i = 0; i < block_count; ++i) {
            auto block = Block::load(weights, i);
            if (!block)
                return Error{block.error()};
            model.blocks.push_back(std::move(block.value()));
        }
        auto out = Linear::load(weights, "encoder.out");
        if (!out)
            return Error{out.error()};
        model.out = std::move(out.value());
        auto out_mid = Linear::load(weights, "encoder.out_mid");
        if (!out_mid)
            return Error{out_mid.error()};
        model.out_mid = std::move(out_mid.value());

        // Too few blocks have already failed above with a missing weight. This catches the other
        // mismatches, a different input width or a block past the last one expected, which would
        // otherwise be ignored.
        if (model.input_linear.inputs() != input_width ||
            weights.contains("encoder.layers." + std::to_string(block_count) + ".norm_out.weight"))
            return Error{"these weights are not Granite Speech 5.0 470M"};
        std::vector<Array> all;
        for (const auto &[name, array] : weights.tensors())
            all.push_back(array);
        // Evaluated inside the try, so that an ArrayError raised by this comes back as a failed
        // load.
        rv::eval(all);
    } catch (const rv::ArrayError &e) {
        return Error{e.what()};
    }
    return model;
}

Result<Weights> quantize_weights(const std::string &directory, int bits)
{
    auto weights = Weights::read((std::filesystem::path(directory) / "model.safetensors").string());
    if (!weights)
        return Error{weights.error()};
    static constexpr std::string_view suffix = ".weight";
    Weights out;
    try {
        for (const auto &[name, array] : weights.value().tensors()) {
            // Only matrices are quantised. One-dimensional weights and the three-dimensional
            // convolution kernel are passed on unchanged, and so is the position table, because
            // attention steps through its rows as dense numbers.
            const bool quantise =
                name.ends_with(suffix) && array.ndim() == 2 && name.find("rel_pos_emb") == std::string::npos;
            if (!quantise) {
                out.insert(name, array);
                continue;
            }
            // "encoder.out.weight" becomes "encoder.out", and the new entries "encoder.out.scales"
            // and "encoder.out.biases" are the names Linear::load looks for. The packed array
            // keeps the original name.
            std::string base = name;
            while (base.ends_with(suffix))
                base.resize(base.size() - suffix.size());
            // The group size of 64 is repeated in Linear::load, inputs and forward; changing it
            // here alone would make them derive wrong widths and bits.
            rv::Quantized q = rv::quantize(array, 64, bits);
            out.insert(name, q.weight);
            out.insert(base + ".scales", q.scales);
            out.insert(base + ".biases", q.biases);
        }
        std::vector<Array> all;
        for (const auto &[name, array] : out.tensors())
            all.push_back(array);
        rv::eval(all);
    } catch (const rv::ArrayError &e) {
        return Error{e.what()};
    }
    return out;
}

// Needs the exact lower-case word; an unset variable arrives as NULL, which must be tested first
// because a string_view cannot be built from it.
bool selects_fused_attention(const char *value)
{
    return value != nullptr && std::string_view(value) == "fused";
}

bool fused_attention()
{
    // Read once, at the first call, and kept for the life of the process, so later changes to the
    // variable have no effect. The two-argument Model::forward takes the choice directly.
    static const bool fused = selects_fused_attention(std::getenv("RAVLO_ATTENTION"));
    return fused;
}

// ---- Forward pass -------------------------------------------------------------------------

Array Attention::forward(const Array &n, bool fused) const
{
    const std::int64_t B = n.shape(0);
    const std::int64_t T = n.shape(1);
    // Frames needed to fill the last window. T = 300 leaves 44 over, so p = 84 and M = 3; the
    // outer remainder turns 128 into 0 when T is already a multiple.
    const std::int64_t p = (window - T % window) % window;
    const Array padded = p > 0 ? rv::pad(n, {1}, {0}, {p}) : n;
    const std::int64_t M = (T + p) / window;

    auto split_heads = [&](const Linear &proj) {
        // Gives [B, M, heads, window, head_dim]. With the window as an axis of its own, a frame
        // attends only to frames of the same window, and the cost grows linearly with T.
        Array h = rv::reshape(proj.forward(padded), {B, M, window, heads, head_dim});
        return rv::transpose(h, {0, 1, 3, 2, 4});
    };
    const Array q = split_heads(q_proj);
    const Array k = split_heads(k_proj);
    const Array v = split_heads(v_proj);

    // The position term pos[c, r] = q[c] . E[rel_index[c, r]] * scale (Model::rel_index). Within
    // a window of 128 frames rel_index[c, r] is c - r + 512 (the clamp at +-128 never bites), so only the 255
    // rows 385..639 are used. One product of q with those rows, taken from row 639 down,
    // P[c, j] = q[c] . E[639 - j] * scale, holds every term: pos[c, r] = P[c, 127 - c + r],
    // which is the strided view of P that starts at element 127 and steps 254 from one query
    // row to the next. It replaces a gather of the [128, 128, 128] table E[rel_index] per block
    // and a product per query row.
    constexpr std::int64_t offsets = 2 * window - 1; // 255
    // Starts at row 639 and steps back one row of 128 values at a time, so j = 254 lands on row
    // 385. This relies on the table's rows lying one after another in memory.
    const Array table =
        rv::as_strided(rel_pos_emb, {offsets, head_dim}, {-head_dim, 1}, (512 + window - 1) * head_dim) *
        scalar(attention_scale, rel_pos_emb.dtype());
    const Array products = rv::matmul(q, rv::swapaxes(table, 0, 1)); // [B, M, heads, window, 255]
    // Check with c = 127, r = 0: element 127 + 127 * 254 = 32385 is 127 * 255 + 0, so P[127, 0],
    // which came from row 639 = 127 - 0 + 512.
    Array pos = rv::as_strided(
        products, {B, M, heads, window, window},
        {M * heads * window * offsets, heads * window * offsets, window * offsets, offsets - 1, 1}, window - 1);
    if (p > 0) {
        // True for real frames, false for padding, laid along the key axis. For T = 300 it hides
        // columns 44 to 127 of the last window. Padded query rows are still computed, but the
        // slice at the end drops them.
        const Array valid = rv::reshape(rv::less(rv::arange(T + p), Array(double(T), rv::int32)), {1, M, 1, 1, window});
        pos = rv::where(valid, pos, scalar(lowest_bfloat16, pos.dtype()));
    }

    Array o;
    if (fused) {
        // The batch and window axes are merged for the four-dimensional call. The position term
        // goes in as an additive mask and already carries the padding scores, so both branches
        // work from the same pos.
        const rv::Shape flat{B * M, heads, window, head_dim};
        const Array mask = rv::reshape(rv::astype(pos, q.dtype()), {B * M, heads, window, window});
        o = rv::scaled_dot_product_attention(rv::reshape(q, flat), rv::reshape(k, flat), rv::reshape(v, flat),
                                             attention_scale, mask);
        o = rv::reshape(o, {B, M, heads, window, head_dim});
    } else {
        Array s = rv::matmul(q, rv::swapaxes(k, -1, -2)) * scalar(attention_scale, q.dtype()) + pos;
        // Softmax runs in float32 for precision, then the weights return to the type of the
        // values.
        s = rv::astype(rv::softmax(rv::astype(s, rv::float32), -1), q.dtype());
        o = rv::matmul(s, v);
    }
    // Puts the heads back beside each other and joins the windows into one time axis; the slice
    // after it removes the p padded frames, so the output is as long as the input.
    o = rv::reshape(rv::transpose(o, {0, 1, 3, 2, 4}), {B, T + p, heads * head_dim});
    o = rv::slice(o, {0, 0, 0}, {B, T, heads * head_dim});
    return o_proj.forward(o);
}

Array Convolution::forward(const Array &x) const
{
    const Array h = pointwise_lin1.forward(x);
    const std::vector<Array> halves = rv::split(h, 2, -1);
    // A gated linear unit: the first half of the channels is scaled by the sigmoid of the second,
    // so pointwise_lin1 has to give twice as many channels as the kernel has.
    Array g = halves[0] * rv::sigmoid(halves[1]);
    // Three zero frames at each end. With a kernel 7 wide this keeps the length at stride 1, and
    // at stride 2 turns T into T / 2 rounded up.
    g = rv::pad(g, {1}, {3}, {3});
    const Array c = rv::conv1d(g, depthwise, stride, 0, 1, int(depthwise.shape(0)));
    Array y = rv::astype(c, rv::float32);
    // Batch normalisation with the stored mean and variance, so a result does not depend on what
    // else is in the batch. The constant keeps the root finite for a channel of zero variance.
    y = (y - running_mean) * rv::rsqrt(running_var + Array(1e-5f)) * norm_weight + norm_bias;
    y = rv::astype(y, c.dtype());
    return pointwise_lin2.forward(rv::silu(y));
}

Array Block::forward(const Array &input, bool fused) const
{
    const Array half = scalar(0.5f, input.dtype());
    // Each feed-forward layer, here and at the end, adds only half of its output, while attention
    // and convolution add all of theirs.
    Array x = input + half * feed_forward1.forward(norm_feed_forward1.forward(input));
    x = x + self_attn.forward(norm_self_att.forward(x), fused);
    const Array c = conv.forward(norm_conv.forward(x));
    if (downsample) {
        const std::int64_t B = x.shape(0);
        const std::int64_t h = x.shape(1) / 2;
        const std::int64_t C = x.shape(2);
        // An odd last frame is dropped: T = 5 gives h = 2 and two pairs. The strided convolution
        // returns 3 frames for the same input, so c is cut to h as well before the sum.
        const Array pairs = rv::reshape(rv::slice(x, {0, 0, 0}, {B, 2 * h, C}), {B, h, 2, C});
        x = rv::mean(pairs, 2) + rv::slice(c, {0, 0, 0}, {B, h, c.shape(2)});
    } else {
        x = x + c;
    }
    x = x + half * feed_forward2.forward(norm_feed_forward2.forward(x));
    return norm_out.forward(x);
}

Result<Array> Model::forward(const Array &x) const
{
    return forward(x, fused_attention());
}

Result<Array> Model::forward(const Array &features, bool fused) const
{
    try {
        // A quantised weight holds packed integers, so the floating type to compute in is taken
        // from its scales.
        const rv::Dtype type = input_linear.quantised ? input_linear.scales.dtype() : input_linear.weight.dtype();
        Array x = input_linear.forward(rv::astype(features, type));
        // Fewer than 4 rows make no output frame (and too short a sequence for the later
        // blocks' convolutions): the result is an empty time axis.
        if (features.ndim() == 3 && features.shape(1) / 2 / 2 == 0)
            return rv::zeros({features.shape(0), 0, out.weight.shape(0)}, out.quantised ? out.scales.dtype() : type);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            x = blocks[k].forward(x, fused);
            // After the eighth block the output layer is applied early, and its probabilities are
            // projected back and added to the frames, so the later blocks can build on a first
            // guess. The same out layer serves here and at the end.
            if (k == 7) {
                const Array m = out.forward(x);
                const Array probs = rv::astype(rv::softmax(rv::astype(m, rv::float32), -1), x.dtype());
                x = x + out_mid.forward(probs);
            }
        }
        // These are raw scores without a softmax. Two halvings leave about a quarter of the input
        // rows: 100 rows give 50, then 25 frames.
        return out.forward(x);
    } catch (const rv::ArrayError &e) {
        return Error{e.what()};
    }
}

} // namespace model
