/*
 * Checks the quantisation of float matrices into packed 32-bit words, where a group of 64 values
 * along a row shares one scale and one bias. The parameterised cases quantise generated weights,
 * expand them again and take that expansion as the reference for the quantised product, so
 * rounding loss and product error are judged apart. The layout cases pin the bit order with
 * hand-made words, list arguments that must be refused and check which dtype comes out.
 */
#include "array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Deterministic weights in [-1, 1) with a spread of magnitudes per group.
rv::Array weights(std::int64_t rows, std::int64_t cols, float offset)
{
    std::vector<float> v(std::size_t(rows * cols));
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The factor cycles from 1.0 to 1.6 every seven values. Seven does not divide 64, so
        // neighbouring groups start at different points of the cycle.
        v[i] = std::sin(0.37f * float(i) + offset) * (1.0f + float(i % 7) * 0.1f) + offset * 0.01f;
    }
    return rv::Array(v, {rows, cols});
}

// Both sides are cast to float32, so arrays of different dtypes can be compared. A failed ASSERT
// leaves only this helper; the calling test goes on.
void expect_near_all(const rv::Array &a, const rv::Array &b, float tolerance)
{
    ASSERT_EQ(a.shape(), b.shape());
    const rv::Array fa = rv::astype(a, rv::float32);
    const rv::Array fb = rv::astype(b, rv::float32);
    for (std::int64_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(fa.data<float>()[i], fb.data<float>()[i], tolerance) << "at " << i;
    }
}

// The weight has out rows and in columns. Groups run along a row, so in must be a multiple of 64.
struct QuantCase {
    int bits;
    std::int64_t out, in;
};

class QuantizedMatmul : public ::testing::TestWithParam<QuantCase> {};

TEST_P(QuantizedMatmul, EqualsTheProductWithTheDequantisedWeight)
{
    const auto [bits, out, in] = GetParam();
    const rv::Array w = weights(out, in, 0.5f);
    const rv::Quantized q = rv::quantize(w, 64, bits);
    // With 4 bits, out = 8 and in = 128, a row packs into 128 * 4 / 32 = 16 words and has 2
    // scales.
    ASSERT_EQ(q.weight.shape(), (rv::Shape{out, in * bits / 32}));
    ASSERT_EQ(q.scales.shape(), (rv::Shape{out, in / 64}));
    const rv::Array dq = rv::dequantize(q.weight, q.scales, q.biases, 64, bits);
    // Each value lies within half a quantisation step of the original.
    const rv::Array err = rv::max(rv::abs(rv::subtract(dq, w)));
    // The largest scale of all groups, so the bound is exact for the coarsest group and loose for
    // the others.
    const float step = rv::max(rv::abs(q.scales)).item<float>();
    EXPECT_LE(err.item<float>(), 0.5f * step + 1e-6f);

    const rv::Array x = weights(3, in, 1.5f);
    const rv::Array y = rv::quantized_matmul(x, q.weight, q.scales, q.biases, true, 64, bits);
    // The reference multiplies by dq, not w, so the tolerance has to cover float arithmetic only
    // and no quantisation loss.
    expect_near_all(y, rv::matmul(x, rv::transpose(dq)), 1e-3f);

    // A batch of inputs: leading axes are kept.
    const rv::Array xb = rv::reshape(weights(6, in, 2.5f), {2, 3, in});
    const rv::Array yb = rv::quantized_matmul(xb, q.weight, q.scales, q.biases, true, 64, bits);
    EXPECT_EQ(yb.shape(), (rv::Shape{2, 3, out}));
    expect_near_all(yb, rv::matmul(xb, rv::transpose(dq)), 1e-3f);
}

TEST_P(QuantizedMatmul, UntransposedWeightsMultiplyFromTheRight)
{
    const auto [bits, out, in] = GetParam();
    // w is [in rows, out columns] here; out must be a multiple of 64.
    const rv::Array w = weights(out, in, -0.25f);
    const rv::Quantized q = rv::quantize(w, 64, bits);
    const rv::Array dq = rv::dequantize(q.weight, q.scales, q.biases, 64, bits);
    // Without the transpose, x needs one column per row of w: for out = 5 and in = 192, [2, 5]
    // times [5, 192] gives [2, 192].
    const rv::Array x = weights(2, out, 0.75f);
    const rv::Array y = rv::quantized_matmul(x, q.weight, q.scales, q.biases, false, 64, bits);
    expect_near_all(y, rv::matmul(x, dq), 1e-3f);
}

// The fields are bits, out, in. The rows span one, two or three groups, while out is free, as 5, 3
// and 1100 show.
INSTANTIATE_TEST_SUITE_P(Bits, QuantizedMatmul,
                         ::testing::Values(QuantCase{4, 8, 128}, QuantCase{8, 5, 192}, QuantCase{2, 3, 64},
                                           QuantCase{4, 1100, 64}));

TEST(QuantizedLayout, OneHandPackedWordPinsTheBitOrder)
{
    // One row of 64 four-bit values = 8 words. Word 0 holds 0x76543210: value j of the word sits
    // in bits [4j, 4j + 4), so the row starts 0, 1, 2, ..., 7. The other words hold 0xF0 (15 then
    // zeros).
    std::vector<std::uint32_t> packed(8, 0xF0u);
    packed[0] = 0x76543210u;
    const rv::Array w(packed, {1, 8});
    const rv::Array scales(std::vector<float>{0.5f}, {1, 1});
    const rv::Array biases(std::vector<float>{-1.0f}, {1, 1});
    const rv::Array dq = rv::dequantize(w, scales, biases, 64, 4);
    ASSERT_EQ(dq.shape(), (rv::Shape{1, 64}));
    // A value is code * 0.5 - 1, so code 7 gives 2.5. Value 8 is the low four bits of 0xF0, code
    // 0, and value 9 is code 15: 6.5. These halves are exact in float, hence the comparison
    // without tolerance.
    const std::vector<float> expected_start{-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, -1.0f, 6.5f, -1.0f};
    for (std::size_t i = 0; i < expected_start.size(); ++i) {
        EXPECT_EQ(dq.data<float>()[i], expected_start[i]) << "value " << i;
    }
    // The product picks values by position: x = e_3 + e_9 gives 0.5 + 6.5.
    std::vector<float> x(64, 0.0f);
    x[3] = 1.0f;
    x[9] = 1.0f;
    const rv::Array y = rv::quantized_matmul(rv::Array(x, {1, 64}), w, scales, biases, true, 64, 4);
    EXPECT_EQ(y.item<float>(), 7.0f);

    // Eight bits: 0x04030201 gives 1, 2, 3, 4; quantize packs the same way.
    const rv::Array w8(std::vector<std::uint32_t>(16, 0x04030201u), {1, 16});
    const rv::Array d8 = rv::dequantize(w8, rv::Array(std::vector<float>{1.0f}, {1, 1}),
                                        rv::Array(std::vector<float>{0.0f}, {1, 1}), 64, 8);
    EXPECT_EQ(d8.to_vector<float>()[0], 1.0f);
    EXPECT_EQ(d8.to_vector<float>()[3], 4.0f);
    std::vector<float> ramp(64);
    for (int i = 0; i < 64; ++i) {
        ramp[std::size_t(i)] = float(i % 16);
    }
    // The ramp repeats 0 to 15, the full range of four-bit codes, so with scale 1 and bias 0 each
    // value is its own code.
    const rv::Quantized q = rv::quantize(rv::Array(ramp, {1, 64}), 64, 4);
    EXPECT_EQ(q.scales.item<float>(), 1.0f);
    EXPECT_EQ(q.biases.item<float>(), 0.0f);
    EXPECT_EQ(q.weight.data<std::uint32_t>()[0], 0x76543210u);
    // Values 8 to 15, with 8 in the lowest four bits.
    EXPECT_EQ(q.weight.data<std::uint32_t>()[1], 0xFEDCBA98u);
}

TEST(QuantizedLayout, MismatchedShapesAndModesAreRefused)
{
    // A valid base: 8 words hold 64 four-bit values, one group, and s serves as both scale and
    // bias. The calls below break one rule at a time: input width, mode name, bit count, number of
    // scales, and a row of 48 that fills no whole group.
    const rv::Array w(std::vector<std::uint32_t>(8, 0u), {1, 8});
    const rv::Array s(std::vector<float>{1.0f}, {1, 1});
    EXPECT_THROW(rv::quantized_matmul(rv::zeros({1, 32}), w, s, s, true, 64, 4), rv::ArrayError);
    EXPECT_THROW(rv::quantized_matmul(rv::zeros({1, 64}), w, s, s, true, 64, 4, "mxfp4"), rv::ArrayError);
    EXPECT_THROW(rv::dequantize(w, s, s, 64, 3), rv::ArrayError);
    EXPECT_THROW(rv::dequantize(w, rv::zeros({1, 2}), rv::zeros({1, 2}), 64, 4), rv::ArrayError);
    EXPECT_THROW(rv::quantize(rv::zeros({2, 48}), 64, 4), rv::ArrayError);
}

TEST(QuantizedLayout, HalfPrecisionScalesGiveAHalfPrecisionResult)
{
    const rv::Array w = weights(4, 64, 0.1f);
    const rv::Quantized q = rv::quantize(rv::astype(w, rv::bfloat16), 64, 4);
    EXPECT_EQ(q.scales.dtype(), rv::bfloat16);
    const rv::Array x = weights(2, 64, 0.3f);
    // The arguments left out must amount to a transposed weight, groups of 64 and 4 bits, matching
    // the quantize call above.
    const rv::Array y = rv::quantized_matmul(rv::astype(x, rv::bfloat16), q.weight, q.scales, q.biases);
    EXPECT_EQ(y.dtype(), rv::bfloat16);
    const rv::Array dq = rv::dequantize(q.weight, q.scales, q.biases);
    // The reference rounds x to bfloat16 first, so both products start from the same input, then
    // multiplies in float32. The tolerance is wide because bfloat16 keeps 8 significant bits:
    // between 8 and 16 its values are 0.0625 apart.
    expect_near_all(
        y, rv::matmul(rv::astype(rv::astype(x, rv::bfloat16), rv::float32), rv::transpose(rv::astype(dq, rv::float32))),
        0.1f);
}

} // namespace
