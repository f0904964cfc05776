/*
 * Checks the array operations against small results worked out by hand, against plain loops and
 * against each other. A table of cases, each a deferred call with its expected shape and elements,
 * goes through one parameterised test that compares by way of expect_values. Separate tests cover
 * 16-bit float conversion, the exact text of error messages, the immutability of inputs, and
 * larger products, einsum and attention. The table and several tests share the constant arrays A,
 * B and C, so changing one of those values changes many expected results.
 */
#include "array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using rv::Array;
using rv::Shape;

// Converting to float32 first lets bool_, uint32 and float64 results be compared with the same
// float table; data<float>() would throw on them.
std::vector<float> values(const Array &a)
{
    return rv::astype(a, rv::float32).to_vector<float>();
}

// The ASSERT checks return from this helper alone: a wrong shape or element count skips the
// element loop, which would otherwise index past the shorter vector, but the calling test goes on.
void expect_values(const Array &a, const Shape &shape, const std::vector<float> &expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(a.shape(), shape);
    const std::vector<float> got = values(a);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Infinities are compared for equality, because the difference of two equal infinities is
        // NaN and no tolerance accepts NaN.
        if (std::isinf(expected[i])) {
            EXPECT_EQ(got[i], expected[i]) << "at " << i;
        } else {
            EXPECT_NEAR(got[i], expected[i], tolerance) << "at " << i;
        }
    }
}

// One row of the table. The operation is stored as a callable so that it runs inside the test
// body, where an exception is reported as a failure of that case rather than breaking the setup of
// the table.
struct OpCase {
    std::string name;
    std::function<Array()> run;
    Shape shape;
    // Row-major, and float even where the operation gives another type: a bool_ result is written
    // as 0 and 1, an argmax index as a plain number.
    std::vector<float> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const OpCase &c, std::ostream *os)
{
    *os << c.name;
}

// A has the rows (1, -2, 3) and (4, 0.5, -6). B broadcasts against it as a row and C as a column,
// so together they cover stretching along either axis. Being at namespace scope, they can be used
// in the table's lambdas without a capture.
const Array A({1.0f, -2.0f, 3.0f, 4.0f, 0.5f, -6.0f}, {2, 3});
const Array B({10.0f, 20.0f, 30.0f}, {3});
const Array C({2.0f, -1.0f}, {2, 1});
const float inf = std::numeric_limits<float>::infinity();

class ArrayOps : public ::testing::TestWithParam<OpCase> {};

TEST_P(ArrayOps, MatchTheHandComputedTable)
{
    // Looser than the default of expect_values, since some expected values are decimals cut to six
    // places, such as 0.880797 for sigmoid(2).
    expect_values(GetParam().run(), GetParam().shape, GetParam().expected, 1e-4f);
}

// The case names become test names, so they must be unique and use letters, digits and underscores
// only. Most results can be followed by hand from A, B and C. For matmul, row 0 gives 1 * 10 - 2 *
// 20 + 3 * 30 = 60 and row 1 gives 4 * 10 + 0.5 * 20 - 6 * 30 = -130. For
// slice_step_negative_start, start -1 on axis 0 means row 1, and a step of 2 on axis 1 picks
// columns 0 and 2, giving 4 and -6.
INSTANTIATE_TEST_SUITE_P(
    Table, ArrayOps,
    ::testing::Values(
        // Element-wise with broadcasting.
        OpCase{"add_row", [] { return A + B; }, {2, 3}, {11, 18, 33, 14, 20.5f, 24}},
        OpCase{"subtract_column", [] { return A - C; }, {2, 3}, {-1, -4, 1, 5, 1.5f, -5}},
        OpCase{"multiply_scalar", [] { return A * Array(2.0f); }, {2, 3}, {2, -4, 6, 8, 1, -12}},
        OpCase{"divide", [] { return B / Array(4.0f); }, {3}, {2.5f, 5, 7.5f}},
        OpCase{"maximum", [] { return rv::maximum(A, Array(0.75f)); }, {2, 3}, {1, 0.75f, 3, 4, 0.75f, 0.75f}},
        OpCase{"minimum", [] { return rv::minimum(A, C); }, {2, 3}, {1, -2, 2, -1, -1, -6}},
        OpCase{"power", [] { return rv::power(B, Array(2.0f)); }, {3}, {100, 400, 900}},
        OpCase{"less", [] { return rv::less(A, Array(1.0f)); }, {2, 3}, {0, 1, 0, 0, 1, 1}},
        OpCase{"greater", [] { return rv::greater(A, C); }, {2, 3}, {0, 0, 1, 1, 1, 0}},
        OpCase{"equal", [] { return rv::equal(A, Array(4.0f)); }, {2, 3}, {0, 0, 0, 1, 0, 0}},
        OpCase{"where", [] { return rv::where(rv::less(A, Array(0.0f)), Array(0.0f), A); }, {2, 3},
               {1, 0, 3, 4, 0.5f, 0}},
        OpCase{"negative", [] { return -B; }, {3}, {-10, -20, -30}},
        OpCase{"abs", [] { return rv::abs(A); }, {2, 3}, {1, 2, 3, 4, 0.5f, 6}},
        OpCase{"square", [] { return rv::square(C); }, {2, 1}, {4, 1}},
        OpCase{"sqrt", [] { return rv::sqrt(Array({4.0f, 9.0f}, {2})); }, {2}, {2, 3}},
        OpCase{"rsqrt", [] { return rv::rsqrt(Array({4.0f, 0.25f}, {2})); }, {2}, {0.5f, 2}},
        OpCase{"exp_log", [] { return rv::log(rv::exp(Array({0.0f, 1.0f}, {2}))); }, {2}, {0, 1}},
        OpCase{"log10", [] { return rv::log10(Array({1e-10f, 100.0f}, {2})); }, {2}, {-10, 2}},
        OpCase{"sigmoid", [] { return rv::sigmoid(Array({0.0f, 2.0f}, {2})); }, {2}, {0.5f, 0.880797f}},
        OpCase{"silu", [] { return rv::silu(Array({0.0f, 2.0f, -1.0f}, {3})); }, {3}, {0, 1.761594f, -0.268941f}},
        OpCase{"round_half_even", [] { return rv::round(Array({0.5f, 1.5f, 2.5f, -0.5f}, {4})); }, {4},
               {0, 2, 2, 0}},
        OpCase{"clip", [] { return rv::clip(A, -1.0, 2.0); }, {2, 3}, {1, -1, 2, 2, 0.5f, -1}},
        OpCase{"sin_cos", [] { return rv::cos(rv::sin(Array(0.0f))); }, {}, {1}},
        // Reductions.
        OpCase{"sum_axis0", [] { return rv::sum(A, 0); }, {3}, {5, -1.5f, -3}},
        OpCase{"sum_last_keepdims", [] { return rv::sum(A, -1, true); }, {2, 1}, {2, -1.5f}},
        OpCase{"mean_axis1", [] { return rv::mean(A, 1); }, {2}, {2.0f / 3, -0.5f}},
        OpCase{"max_axis0", [] { return rv::max(A, 0); }, {3}, {4, 0.5f, 3}},
        OpCase{"min_all", [] { return rv::min(A); }, {}, {-6}},
        OpCase{"max_all", [] { return rv::max(A); }, {}, {4}},
        OpCase{"argmax_last", [] { return rv::argmax(A, -1); }, {2}, {2, 0}},
        OpCase{"argmax_first_of_ties", [] { return rv::argmax(Array({1.0f, 3.0f, 3.0f}, {3}), 0); }, {}, {1}},
        OpCase{"argmax_axis0", [] { return rv::argmax(A, 0); }, {3}, {1, 1, 0}},
        OpCase{"logsumexp_keepdims",
               [] { return rv::logsumexp(Array({0.0f, 0.0f, std::log(2.0f), -inf}, {2, 2}), -1, true); },
               {2, 1},
               {std::log(2.0f), std::log(2.0f)}},
        OpCase{"logsumexp_all_minus_inf", [] { return rv::logsumexp(Array({-inf, -inf}, {2}), 0); }, {}, {-inf}},
        OpCase{"logsumexp_axis0", [] { return rv::logsumexp(Array({0.0f, 1.0f, 0.0f, 1.0f}, {2, 2}), 0); }, {2},
               {std::log(2.0f), 1 + std::log(2.0f)}},
        OpCase{"softmax", [] { return rv::softmax(Array({0.0f, std::log(3.0f)}, {2}), -1); }, {2}, {0.25f, 0.75f}},
        OpCase{"softmax_axis0", [] { return rv::softmax(Array({0.0f, 5.0f, std::log(3.0f), 5.0f}, {2, 2}), 0); },
               {2, 2},
               {0.25f, 0.5f, 0.75f, 0.5f}},
        OpCase{"log_softmax", [] { return rv::log_softmax(Array({0.0f, std::log(3.0f)}, {2}), 0); }, {2},
               {std::log(0.25f), std::log(0.75f)}},
        // Shapes and gathering.
        OpCase{"reshape_infer", [] { return rv::reshape(A, {3, -1}); }, {3, 2}, {1, -2, 3, 4, 0.5f, -6}},
        OpCase{"transpose", [] { return rv::transpose(A); }, {3, 2}, {1, 4, -2, 0.5f, 3, -6}},
        OpCase{"transpose_3d",
               [] { return rv::transpose(rv::reshape(rv::arange(0.0, 8.0, 1.0), {2, 2, 2}), {2, 0, 1}); },
               {2, 2, 2},
               {0, 2, 4, 6, 1, 3, 5, 7}},
        OpCase{"transpose_twice", [] { return rv::transpose(rv::transpose(A)); }, {2, 3}, {1, -2, 3, 4, 0.5f, -6}},
        OpCase{"reshape_of_transpose", [] { return rv::reshape(rv::transpose(A), {6}); }, {6},
               {1, 4, -2, 0.5f, 3, -6}},
        OpCase{"expand_squeeze", [] { return rv::squeeze(rv::expand_dims(B, 0), 0); }, {3}, {10, 20, 30}},
        OpCase{"slice", [] { return rv::slice(A, {0, 1}, {2, 3}); }, {2, 2}, {-2, 3, 0.5f, -6}},
        OpCase{"slice_step_negative_start", [] { return rv::slice(A, {-1, 0}, {2, 3}, {1, 2}); }, {1, 2},
               {4, -6}},
        OpCase{"take_index", [] { return rv::take(A, 1, 0); }, {3}, {4, 0.5f, -6}},
        OpCase{"take_indices_axis1", [] { return rv::take(A, Array({2, 0, -1}, {3}), 1); }, {2, 3},
               {3, 1, 3, -6, 4, -6}},
        OpCase{"take_matrix_indices", [] { return rv::take(B, Array({0, 1, 2, 0}, {2, 2}), 0); }, {2, 2},
               {10, 20, 30, 10}},
        OpCase{"take_along_axis", [] { return rv::take_along_axis(A, Array({2, 0}, {2, 1}), 1); }, {2, 1}, {3, 4}},
        OpCase{"concatenate_last", [] { return rv::concatenate({A, C}, -1); }, {2, 4}, {1, -2, 3, 2, 4, 0.5f, -6, -1}},
        OpCase{"concatenate_first", [] { return rv::concatenate({A, rv::expand_dims(B, 0)}, 0); }, {3, 3},
               {1, -2, 3, 4, 0.5f, -6, 10, 20, 30}},
        OpCase{"split_second", [] { return rv::split(rv::arange(0.0, 6.0, 1.0), 3, 0)[1]; }, {2}, {2, 3}},
        OpCase{"pad_time", [] { return rv::pad(C, {0}, {1}, {2}, 9.0); }, {5, 1}, {9, 2, -1, 9, 9}},
        OpCase{"as_strided_frames", [] { return rv::as_strided(rv::arange(0.0, 7.0, 1.0), {3, 3}, {2, 1}); },
               {3, 3},
               {0, 1, 2, 2, 3, 4, 4, 5, 6}},
        OpCase{"broadcast_to", [] { return rv::broadcast_to(C, {2, 2}); }, {2, 2}, {2, 2, -1, -1}},
        OpCase{"arange", [] { return rv::arange(1.0, 2.0, 0.25); }, {4}, {1, 1.25f, 1.5f, 1.75f}},
        OpCase{"linspace", [] { return rv::linspace(0.0, 8000.0, 5, rv::float64); }, {5}, {0, 2000, 4000, 6000, 8000}},
        // Linear algebra.
        OpCase{"matmul", [] { return rv::matmul(A, rv::reshape(B, {3, 1})); }, {2, 1}, {60, -130}},
        OpCase{"matmul_transposed_right", [] { return rv::matmul(A, rv::transpose(A)); }, {2, 2},
               {14, -15, -15, 52.25f}},
        OpCase{"matmul_transposed_left", [] { return rv::matmul(rv::transpose(C), A); }, {1, 3}, {-2, -4.5f, 12}},
        OpCase{"matmul_vector", [] { return rv::matmul(A, B); }, {2}, {60, -130}},
        OpCase{"matmul_batched_broadcast",
               [] { return rv::matmul(rv::reshape(rv::arange(0.0, 8.0, 1.0), {2, 2, 2}), Array({1.0f, 1.0f}, {2, 1})); },
               {2, 2, 1},
               {1, 5, 9, 13}},
        OpCase{"matmul_batch_of_right_operands",
               [] { return rv::matmul(Array({1.0f, 2.0f}, {1, 2}), rv::reshape(rv::arange(0.0, 8.0, 1.0), {2, 2, 2})); },
               {2, 1, 2},
               {4, 7, 16, 19}},
        OpCase{"addmm", [] { return rv::addmm(Array({1.0f}, {1}), A, rv::reshape(B, {3, 1})); }, {2, 1}, {61, -129}},
        OpCase{"einsum_relative_bias",
               [] {
                   // q [b=1, c=2, d=2], E [c=2, r=3, d=2]: out[b,c,r] = sum_d q[b,c,d] E[c,r,d]
                   const Array q({1.0f, 2.0f, 3.0f, 4.0f}, {1, 2, 2});
                   // The rows for c = 0 are (1, 0), (0, 1), (1, 1) and for c = 1 they are (2, 0),
                   // (0, 2), (1, -1).
                   const Array e({1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0.0f, 2.0f, 1.0f, -1.0f}, {2, 3, 2});
                   // Index c is in both operands and in the output, so it pairs slices instead of
                   // being summed; d alone is summed. With q = (1, 2) the first slice gives 1, 2,
                   // 3, and with q = (3, 4) the second gives 6, 8, 3 - 4 = -1.
                   return rv::einsum("bcd,crd->bcr", q, e);
               },
               {1, 2, 3},
               {1, 2, 3, 6, 8, -1}},
        OpCase{"einsum_matrix", [] { return rv::einsum("ij,kj->ik", A, A); }, {2, 2}, {14, -15, -15, 52.25f}},
        // Networks.
        OpCase{"layer_norm",
               [] {
                   // Row (1, 3) has mean 2 and variance 1, so it becomes (-1, 1), then (-2, 1)
                   // after the weight and (-1.5, 1) after the bias. Row (6, 2) has mean 4 and
                   // variance 4, so it becomes (1, -1) and ends as (2.5, -1). The variance divides
                   // by the element count, not by the count less one. An eps of 0 keeps the
                   // numbers exact.
                   return rv::layer_norm(Array({1.0f, 3.0f, 6.0f, 2.0f}, {2, 2}), Array({2.0f, 1.0f}, {2}),
                                         Array({0.5f, 0.0f}, {2}), 0.0f);
               },
               {2, 2},
               {-1.5f, 1, 2.5f, -1}},
        OpCase{"layer_norm_eps_and_no_affine",
               [] { return rv::layer_norm(Array({0.0f, 2.0f}, {2}), std::nullopt, std::nullopt, 3.0f); },
               {2},
               {-0.5f, 0.5f}},
        OpCase{"conv1d_depthwise_stride2",
               [] {
                   // Two channels over 5 steps, kernel 3: channel 0 sums, channel 1 takes the middle.
                   const Array x({1.0f, 10.0f, 2.0f, 20.0f, 3.0f, 30.0f, 4.0f, 40.0f, 5.0f, 50.0f}, {1, 5, 2});
                   // With two groups each output channel sees one input channel, so the last axis
                   // has size 1: the kernel is (1, 1, 1) for channel 0 and (0, 1, 0) for channel
                   // 1.
                   const Array w({1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f}, {2, 3, 1});
                   // The output has (5 - 2 - 1) / 2 + 1 = 2 steps, over input steps 0 to 2 and 2
                   // to 4. Channel 0 gives 1 + 2 + 3 = 6 and 3 + 4 + 5 = 12, channel 1 gives 20
                   // and 40, and the channels are interleaved in the result.
                   return rv::conv1d(x, w, 2, 0, 1, 2);
               },
               {1, 2, 2},
               {6, 20, 12, 40}},
        OpCase{"conv1d_full_padding",
               [] {
                   const Array x({1.0f, 2.0f, 3.0f, 4.0f}, {1, 2, 2});
                   const Array w({1.0f, 0.0f, 0.0f, 1.0f}, {1, 2, 2}); // out[t] = x[t-1][0] + x[t][1]
                   // One zero step on both sides gives (2 + 2 - 1 - 1) / 1 + 1 = 3 outputs: 0 + 2
                   // = 2, 1 + 4 = 5 and 3 + 0 = 3. The kernel is not flipped; a flipped one would
                   // give other sums.
                   return rv::conv1d(x, w, 1, 1);
               },
               {1, 3, 1},
               {2, 5, 3}},
        OpCase{"attention_masked",
               [] {
                   // One query, two keys with equal scores; the second is masked away.
                   const Array q({1.0f, 0.0f}, {1, 1, 2});
                   const Array k({1.0f, 0.0f, 1.0f, 0.0f}, {1, 2, 2});
                   const Array v({1.0f, 2.0f, 3.0f, 4.0f}, {1, 2, 2});
                   // Both scores are 1 * 0.5 before the mask. The mask value is hugely negative
                   // but finite, so the second weight underflows to 0 in the softmax and the
                   // result is the first row of v, (1, 2).
                   return rv::scaled_dot_product_attention(q, k, v, 0.5f, Array({0.0f, -3.3895314e38f}, {1, 1, 2}));
               },
               {1, 1, 2},
               {1, 2}},
        OpCase{"attention_even",
               [] {
                   const Array q({1.0f, 0.0f}, {1, 1, 2});
                   const Array k({1.0f, 0.0f, 1.0f, 0.0f}, {1, 2, 2});
                   const Array v({1.0f, 2.0f, 3.0f, 4.0f}, {1, 2, 2});
                   // Without a mask the equal scores give weights of 0.5 each, so the result is
                   // the mean of (1, 2) and (3, 4).
                   return rv::scaled_dot_product_attention(q, k, v, 0.5f);
               },
               {1, 1, 2},
               {2, 3}},
        // FFT: magnitudes of an impulse and of a cosine at bin 2.
        OpCase{"rfft_impulse", [] { return rv::abs(rv::rfft(Array({1.0f, 0.0f, 0.0f, 0.0f}, {4}), 4)); }, {3},
               {1, 1, 1}},
        OpCase{"rfft_cosine_padded_rows",
               [] {
                   std::vector<float> x(2 * 8, 0.0f);
                   for (int i = 0; i < 8; ++i) {
                       // Two cycles over 8 samples, so row 0 starts 1, 0, -1, 0 up to rounding.
                       x[std::size_t(i)] = std::cos(2.0f * float(M_PI) * 2.0f * float(i) / 8.0f);
                   }
                   x[8] = 1.0f; // row 1: an impulse of 3 samples padded to 8
                   // The slice keeps 3 samples per row and rfft pads them back to 8 with zeros.
                   // Row 0 is then 1, 0, -1, whose bin k has the magnitude |1 - exp(-i * pi * k /
                   // 2)|: 0, sqrt(2), 2, sqrt(2), 0 for k from 0 to 4. Row 1 is a lone 1 at the
                   // start, which gives 1 in each bin.
                   return rv::abs(rv::rfft(rv::slice(Array(x, {2, 8}), {0, 0}, {2, 3}), 8));
               },
               {2, 5},
               {0, 1.414214f, 2, 1.414214f, 0, 1, 1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<OpCase> &info) { return info.param.name; });

// Compares bit patterns, which pins down the rounding exactly; a comparison of values with a
// tolerance would hide an error in the last place.
TEST(ArrayTypes, SixteenBitFloatsRoundToNearestEven)
{
    struct Case {
        float value;
        std::uint16_t half, brain;
    };
    // 65504 is the largest finite half. 65520 lies midway between it and 65536, and the tie goes
    // to infinity; as bfloat16 both numbers round to 65536. 5.96046448e-8 is 2^-24, the smallest
    // subnormal half. 1.00048828125 is 1 + 2^-11, midway between 1 and the next half. 3.3895314e38
    // is the largest finite bfloat16 and overflows as a half.
    const std::vector<Case> cases{
        {1.0f, 0x3C00, 0x3F80},           {-2.0f, 0xC000, 0xC000},
        {65504.0f, 0x7BFF, 0x4780},       {65520.0f, 0x7C00, 0x4780},
        {5.96046448e-8f, 0x0001, 0x3380}, {1.00048828125f, 0x3C00, 0x3F80}, // halfway below: even
        {3.3895314e38f, 0x7C00, 0x7F7F}};
    for (const Case &c : cases) {
        EXPECT_EQ(rv::to_float16(c.value).bits, c.half) << c.value;
        EXPECT_EQ(rv::to_bfloat16(c.value).bits, c.brain) << c.value;
    }
    // Widening to float32 is exact for both formats, subnormals included, so plain equality is the
    // right check.
    EXPECT_EQ(rv::to_float(rv::float16_t{0x0001}), 5.96046448e-8f);
    EXPECT_EQ(rv::to_float(rv::bfloat16_t{0xFF7F}), -3.3895314e38f);
    const Array h = rv::astype(Array({0.1f, 1000.5f}, {2}), rv::float16);
    EXPECT_EQ(h.dtype(), rv::float16);
    // 1000.5 is 512 * (1 + 977 / 1024), so the exponent field is 9 + 15 = 24 and the fraction is
    // 977, or 0x3D1.
    EXPECT_EQ(h.data<rv::float16_t>()[1].bits, 0x63D1); // 1000.5 rounds to 1000.5 (exactly representable)
    // Operations on 16-bit floats compute in float32 and keep the type.
    const Array s = rv::add(h, h);
    EXPECT_EQ(s.dtype(), rv::float16);
    // Neither format holds the other: a half has more fraction bits and bfloat16 a wider exponent.
    // The common type therefore has to be float32.
    EXPECT_EQ(rv::promote_types(rv::float16, rv::bfloat16), rv::float32);
    EXPECT_EQ(rv::promote_types(rv::int32, rv::float16), rv::float16);
    // Conversion to an integer cuts toward zero and does not round: 2.7 gives 2 and -1.5 gives -1.
    EXPECT_EQ(rv::astype(Array({2.7f, -1.5f}, {2}), rv::int32).to_vector<std::int32_t>(),
              (std::vector<std::int32_t>{2, -1}));
    EXPECT_EQ(Array(3.0, rv::uint32).item<std::uint32_t>(), 3u);
}

// Covers a read as another element type, two values given for a shape of three, and item() on an
// array of six elements.
TEST(ArrayTypes, DataOfTheWrongTypeIsRefused)
{
    EXPECT_THROW(A.data<std::int32_t>(), rv::ArrayError);
    EXPECT_THROW(Array({1.0f, 2.0f}, {3}), rv::ArrayError);
    EXPECT_THROW(A.item<float>(), rv::ArrayError);
}

// The whole message is compared, so a change to its wording or to the way shapes are printed must
// be made here as well.
TEST(ArrayFailures, ShapesThatDoNotFitAreRefusedWithAMessage)
{
    // Returns the text of the ArrayError, or a fixed string when nothing is thrown, so a missing
    // failure shows up as a mismatch of strings. Exceptions of other types pass through and fail
    // the test.
    const auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const rv::ArrayError &e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message([] { rv::add(A, Array({1.0f, 2.0f}, {2})); }), "[add] shapes (2,3) and (2) cannot be broadcast");
    EXPECT_EQ(message([] { rv::matmul(A, A); }), "[matmul] shapes (2,3) and (2,3) cannot be multiplied");
    // Six elements do not divide by 4, so the -1 cannot be inferred. The message repeats the shape
    // as it was asked for, with the -1 still in it.
    EXPECT_EQ(message([] { rv::reshape(A, {4, -1}); }), "[reshape] cannot reshape an array of shape (2,3) to (4,-1)");
    // An axis of 3 takes indices from -3 to 2, so 3 is the first one past the end.
    EXPECT_EQ(message([] { rv::take(A, Array({3}, {1}), 1); }), "[take] index 3 is out of range for an axis of 3");
    EXPECT_EQ(message([] { rv::sum(A, 2); }), "[sum] axis 2 is out of range for an array of 2 dimensions");
    // The last element addressed is 2 * 3 + 2 * 1 = 8, past the final index 6. The
    // as_strided_frames case in the table uses strides 2 and 1 on the same array and ends at 2 * 2
    // + 2 = 6, which just fits.
    EXPECT_EQ(message([] {
                  rv::as_strided(rv::arange(0.0, 7.0, 1.0), {3, 3}, {3, 1});
              }),
              "[as_strided] the view (3,3) reaches outside an array of 7 elements");
    EXPECT_EQ(message([] {
                  rv::concatenate({A, B}, 0);
              }),
              "[concatenate] all arrays must have the same number of dimensions");
    EXPECT_EQ(message([] { rv::rfft(B, 3); }), "[rfft] the length must be even and positive, not 3");
    // The element count would be 2^90, whose low 64 bits are all zero. A plain 64-bit product
    // would wrap to 0 and pass for an empty array, so the overflow has to be detected.
    EXPECT_EQ(message([] {
                  rv::zeros({1 << 30, 1 << 30, 1 << 30});
              }),
              "[rv] the shape (1073741824,1073741824,1073741824) has too many elements");
    EXPECT_EQ(message([] { rv::zeros({-1}); }), "[rv] negative dimension in shape (-1)");
    EXPECT_EQ(message([] {
                  rv::conv1d(rv::zeros({1, 2, 2}), rv::zeros({2, 3, 1}), 1, 0, 1, 2);
              }),
              "[conv1d] the input of 2 steps is shorter than the kernel");
}

// x and r are checked after the add has run, so a write through a buffer shared with the reshape
// or the transpose would show. The transpose of x is (1, 3), (2, 4), and adding 1 gives (2, 4),
// (3, 5).
TEST(ArrayValues, OperationsNeverChangeTheirInputs)
{
    const Array x({1.0f, 2.0f, 3.0f, 4.0f}, {2, 2});
    const Array r = rv::reshape(x, {4});
    const Array t = rv::transpose(x);
    const Array s = rv::add(t, Array(1.0f));
    expect_values(x, {2, 2}, {1, 2, 3, 4});
    expect_values(r, {4}, {1, 2, 3, 4});
    expect_values(s, {2, 2}, {2, 4, 3, 5});
}

TEST(ArrayValues, LargeProductsAgreeWithANaiveSum)
{
    // Sizes above the blocking thresholds of the BLAS, with a swapped right operand.
    const std::int64_t m = 37, k = 300, n = 129;
    std::vector<float> a(std::size_t(m * k)), b(std::size_t(n * k));
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Both inputs lie between -1.5 and 1.5, in steps of 0.25 here and 0.5 below. The products
        // are then multiples of 0.125 and a sum of 300 stays within 675, so float32 holds each
        // partial sum exactly and the order in which the BLAS adds does not matter.
        a[i] = float(int(i % 13) - 6) * 0.25f;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = float(int(i % 7) - 3) * 0.5f;
    }
    // The right operand is stored as [n, k] and handed over transposed, which exercises the path
    // that reads a swapped operand in place.
    const Array y = rv::matmul(Array(a, {m, k}), rv::transpose(Array(b, {n, k})));
    ASSERT_EQ(y.shape(), (Shape{m, n}));
    // Steps of 5 and 7 sample 8 rows and 19 columns, 152 entries in all, which keeps the naive
    // triple loop short.
    for (std::int64_t i = 0; i < m; i += 5) {
        for (std::int64_t j = 0; j < n; j += 7) {
            double expected = 0;
            for (std::int64_t t = 0; t < k; ++t) {
                // Column j of the transposed operand is row j of b as stored, hence the offset j *
                // k + t.
                expected += double(a[std::size_t(i * k + t)]) * double(b[std::size_t(j * k + t)]);
            }
            EXPECT_FLOAT_EQ(y.data<float>()[i * n + j], float(expected));
        }
    }
}

TEST(ArrayValues, RelativePositionEinsumMatchesExplicitSums)
{
    // The attention's bias: pos[b,m,h,c,r] = sum_d q[b,m,h,c,d] * E[c,r,d].
    const std::int64_t nb = 1, nm = 2, nh = 2, nc = 3, nd = 4, nr = 5;
    const Array q = rv::sin(rv::reshape(rv::arange(0.0, double(nb * nm * nh * nc * nd), 1.0), {nb, nm, nh, nc, nd}));
    const Array e = rv::cos(rv::reshape(rv::arange(0.0, double(nc * nr * nd), 1.0), {nc, nr, nd}));
    const Array pos = rv::einsum("bmhcd,crd->bmhcr", q, e);
    ASSERT_EQ(pos.shape(), (Shape{nb, nm, nh, nc, nr}));
    const float *pq = q.data<float>();
    const float *pe = e.data<float>();
    const float *pp = pos.data<float>();
    // b, m and h are adjacent leading axes in both q and the output, so in row-major order one
    // counter from 0 to 3 stands for all three.
    for (std::int64_t bmh = 0; bmh < nb * nm * nh; ++bmh) {
        for (std::int64_t c = 0; c < nc; ++c) {
            for (std::int64_t r = 0; r < nr; ++r) {
                float expected = 0.0f;
                for (std::int64_t d = 0; d < nd; ++d) {
                    // For bmh = 1, c = 2, r = 4, d = 3 the offsets are (1 * 3 + 2) * 4 + 3 = 23 in
                    // q and (2 * 5 + 4) * 4 + 3 = 59 in e, the last of its 60 elements.
                    expected += pq[(bmh * nc + c) * nd + d] * pe[(c * nr + r) * nd + d];
                }
                EXPECT_NEAR(pp[(bmh * nc + c) * nr + r], expected, 1e-5f);
            }
        }
    }
}

// Computes the same attention in one call and step by step with matmul, softmax and matmul, so the
// two paths must keep the same meaning of scale and mask.
TEST(ArrayValues, AttentionEqualsTheExplicitProductAndSoftmax)
{
    const Shape shape{2, 3, 4, 8}; // batch, heads, positions, dimensions
    const Array q = rv::sin(rv::reshape(rv::arange(0.0, 192.0, 1.0), shape));
    const Array k = rv::cos(rv::reshape(rv::arange(0.0, 192.0, 1.0), shape));
    const Array v = rv::sin(rv::reshape(rv::arange(0.0, 384.0, 2.0), shape));
    // The positions 0 to 3 compared with 3 give 0, 0, 0 and one hugely negative entry, so the last
    // key is masked for all queries.
    const Array mask = rv::where(rv::less(rv::arange(4), Array(3.0f)), Array(0.0f), Array(-3.3895314e38f));
    const Array fused = rv::scaled_dot_product_attention(q, k, v, 0.35355339f, rv::reshape(mask, {1, 1, 1, 4}));
    // Swapping the last two axes turns k into [2, 3, 8, 4], so the scores are [2, 3, 4, 4]. The
    // mask of shape [4] broadcasts over the key axis here, while the call above gets it with four
    // explicit axes. The factor 0.35355339 is 1 / sqrt(8), for the 8 dimensions.
    Array s = rv::add(rv::multiply(rv::matmul(q, rv::swapaxes(k, -1, -2)), Array(0.35355339f)), mask);
    const Array explicit_path = rv::matmul(rv::softmax(s, -1), v);
    const std::vector<float> a = values(fused), b = values(explicit_path);
    ASSERT_EQ(fused.shape(), shape);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-5f) << "at " << i;
    }
}

} // namespace
