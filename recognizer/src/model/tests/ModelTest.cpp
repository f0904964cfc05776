/*
 * Tests loading, the forward pass, quantised linear layers and the choice of attention kernel on a
 * tiny model. The weights come from tiny_model() and either go straight to Model::load or pass
 * through the ModelFiles fixture, which writes them to disk so that the safetensors reader is
 * exercised too. Numeric results are compared with logits from the file that RV_MODEL_REFERENCE
 * names. That file holds no inputs: the tests rebuild them with tensor() from a name containing
 * the row count, so names and scale must stay in step with the reference.
 */
#include "Model.h"
#include "TinyModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace rv_testing;

// A directory holding `weights` as model.safetensors (and `extra` raw tensors: name, type
// text, shape text, bytes), removed with the fixture.
class ModelFiles : public ::testing::Test {
protected:
    // remove_all accepts a path that does not exist, so a test that stops before writing anything
    // still tears down without an error.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns the directory and not the file, because Model::load and quantize_weights append
    // "model.safetensors" themselves.
    std::string write(const model::Weights &weights)
    {
        rv_testing::write_file(dir_ / "model.safetensors", rv_testing::safetensors_file(weights));
        return dir_.string();
    }

    // Takes the header as text, so a test can declare element types that a Weights object could
    // not hold, such as I8.
    std::string write_raw(const std::string &header, const std::string &data)
    {
        rv_testing::write_file(dir_ / "model.safetensors", rv_testing::safetensors_file(header, data));
        return dir_.string();
    }

    // Unique per process and test: builds in other folders may run the same tests at once.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("rv-model-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// One reference case: the number of input rows and the expected logits for a batch of one, frames
// * vocabulary values in the order to_vector() gives them.
struct Reference {
    std::int64_t rows, frames, vocabulary;
    std::vector<float> logits;
};

// Reads the 4 bytes "RVMD", a case count at byte 8, and from byte 12 on the cases: three 32-bit
// numbers (rows, frames, vocabulary) followed by the float32 logits. A file that is missing, too
// short or differently marked gives an empty list, so callers assert on the number of cases before
// indexing.
std::vector<Reference> read_reference()
{
    std::ifstream in(RV_MODEL_REFERENCE, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Reference> cases;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RVMD") != 0)
        return cases;
    // Copies with memcpy because the offset need not be aligned for a 32-bit read; the value is
    // taken in the host's byte order.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::size_t at = 12;
    for (std::uint32_t c = 0; c < u32(8); ++c) {
        Reference r{u32(at), u32(at + 4), u32(at + 8), {}};
        // Moves from the three numbers to the logits: the first case starts at byte 12 and its
        // logits at byte 24. The next case follows directly after them.
        at += 12;
        r.logits.resize(std::size_t(r.frames * r.vocabulary));
        std::memcpy(r.logits.data(), bytes.data() + at, r.logits.size() * 4);
        at += r.logits.size() * 4;
        cases.push_back(std::move(r));
    }
    return cases;
}

TEST_F(ModelFiles, ForwardMatchesTheTorchReferenceOnBothAttentionPaths)
{
    const auto model = model::Model::load(write(tiny_model()));
    ASSERT_TRUE(model.ok()) << model.error();
    const auto cases = read_reference();
    ASSERT_EQ(cases.size(), 2u);
    for (const Reference &ref : cases) {
        const Array x = tensor("input." + std::to_string(ref.rows), {1, ref.rows, 320}, 1.0);
        // The kernel is passed explicitly, so RAVLO_ATTENTION has no influence and both paths must
        // meet the same reference.
        for (bool fused : {false, true}) {
            SCOPED_TRACE("rows " + std::to_string(ref.rows) + (fused ? " fused" : " explicit"));
            const auto logits = model.value().forward(x, fused);
            ASSERT_TRUE(logits.ok()) << logits.error();
            // Fatal on purpose: the loop below indexes ref.logits by position, which is only
            // meaningful when the shapes agree.
            ASSERT_EQ(logits.value().shape(), (rv::Shape{1, ref.frames, ref.vocabulary}));
            const auto got = logits.value().to_vector<float>();
            // The tolerance is relative above magnitude 1 and absolute below it: a logit of 20 may
            // differ by 0.002, one of 0.01 by 0.0001.
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], ref.logits[i], 1e-4f * std::max(1.0f, std::abs(ref.logits[i]))) << "at " << i;
        }
    }
    // 50 rows: 25 frames after block 0, 12 after block 1; 530 rows: 265, then 132 (two
    // 128-frame windows, the second with 4 real frames).
    EXPECT_EQ(cases[0].frames, 12);
    EXPECT_EQ(cases[1].frames, 132);
}

TEST(Model, ComputesInTheTypeOfTheInputLayer)
{
    // The same tiny model stored in bfloat16: the pass runs in bfloat16 (softmaxes and the
    // batch norm in float32) and stays near the float32 reference.
    const model::Weights plain = tiny_model();
    model::Weights w;
    for (const auto &[name, a] : plain.tensors())
        w.insert(name, rv::astype(a, rv::bfloat16));
    const auto model = model::Model::load(w);
    ASSERT_TRUE(model.ok()) << model.error();
    // Every tensor was stored as bfloat16, so float32 here shows that loading converts the batch
    // norm statistics back.
    EXPECT_EQ(model.value().blocks[0].conv.running_var.dtype(), rv::float32);
    const auto cases = read_reference();
    ASSERT_FALSE(cases.empty());
    const Reference &ref = cases[0];
    const auto logits =
        model.value().forward(tensor("input." + std::to_string(ref.rows), {1, ref.rows, 320}, 1.0), false);
    ASSERT_TRUE(logits.ok()) << logits.error();
    EXPECT_EQ(logits.value().dtype(), rv::bfloat16);
    // Converted to float32 before reading, so the values can be compared directly with the float32
    // reference.
    const auto got = rv::astype(logits.value(), rv::float32).to_vector<float>();
    ASSERT_EQ(got.size(), ref.logits.size());
    // Tracks the largest deviation, so a bad pass reports one number instead of a failure for each
    // logit.
    float worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - ref.logits[i]));
    EXPECT_LT(worst, 0.1f); // bfloat16 keeps 8 bits of mantissa; float32 agrees to 1e-4
}

TEST(Model, RelIndexHoldsClampedOffsets)
{
    const auto model = model::Model::load(tiny_model());
    ASSERT_TRUE(model.ok()) << model.error();
    const Array &index = model.value().rel_index;
    ASSERT_EQ(index.shape(), (rv::Shape{128, 128}));
    // Flattened by rows: entry (i, j) is at i * 128 + j and holds i - j + 512. So v[127] is 0 -
    // 127 + 512 = 385 and v[5 * 128 + 2] is 5 - 2 + 512 = 515. Within 128 frames the offset stays
    // between -127 and 127, so the clamp does not change any entry, and the largest index, 639,
    // fits a table of 640 rows.
    const auto v = index.to_vector<std::int32_t>();
    EXPECT_EQ(v[0], 512);
    EXPECT_EQ(v[127], 385);
    EXPECT_EQ(v[127 * 128], 639);
    EXPECT_EQ(v[5 * 128 + 2], 515);
    EXPECT_EQ(model.value().blocks.size(), 16u);
    // Blocks 1 and 2 are the boundary: the time axis is halved for the last time in block 1, so
    // the stride must go from 2 back to 1.
    EXPECT_TRUE(model.value().blocks[1].downsample);
    EXPECT_FALSE(model.value().blocks[2].downsample);
    EXPECT_EQ(model.value().blocks[1].conv.stride, 2);
    EXPECT_EQ(model.value().blocks[2].conv.stride, 1);
    EXPECT_EQ(model.value().blocks[0].conv.depthwise.shape(), (rv::Shape{CONV, K, 1}));
}

TEST(Model, LoadFailuresNameTheFirstProblem)
{
    // `blocks` is the block count given to tiny_model(), `change` then edits those weights, and
    // `error` must match the loader's text exactly.
    struct Case {
        const char *what;
        std::function<void(model::Weights &)> change;
        int blocks;
        std::string error;
    };
    // Shared by the cases where the required tensors are present but the layout is not the
    // expected one: a block too many or a wrong input width.
    const std::string granite = "these weights are not Granite Speech 5.0 470M";
    const std::vector<Case> cases = {
        {"15 blocks", [](model::Weights &) {}, 15, "missing weight encoder.layers.15.conv.depthwise_conv.weight"},
        {"17th block", [](model::Weights &w) { w.insert("encoder.layers.16.norm_out.weight", Array(1.0f)); }, 16,
         granite},
        {"input width 384",
         [](model::Weights &w) {
             w.insert("encoder.input_linear.weight", tensor("x", {C, 384}, 0.1));
         },
         16, granite},
        {"quantised input of 6 groups",
         [](model::Weights &w) {
             // Consistent as a 4-bit layer: 6 groups of 64 are 384 inputs, and 48 words * 32 bits
             // / 384 = 4. Only the width is wrong, as 320 inputs would need 5 groups.
             w.insert("encoder.input_linear.weight", rv::zeros({C, 48}, rv::uint32));
             w.insert("encoder.input_linear.scales", rv::ones({C, 6}));
             w.insert("encoder.input_linear.biases", rv::zeros({C, 6}));
         },
         16, granite},
        {"missing out_mid",
         [](model::Weights &w) {
             // Weights has no way to remove a tensor, so the set is rebuilt without the unwanted
             // name.
             model::Weights copy;
             for (const auto &[name, a] : w.tensors())
                 if (name != "encoder.out_mid.weight")
                     copy.insert(name, a);
             w = copy;
         },
         16, "missing weight encoder.out_mid.weight"},
        {"missing norm bias in block 3",
         [](model::Weights &w) {
             // Leaves out two tensors of the same block. The expected text names norm_conv.bias,
             // which pins the order of loading: norm_conv is read before norm_out.
             model::Weights copy;
             for (const auto &[name, a] : w.tensors())
                 if (name != "encoder.layers.3.norm_conv.bias" && name != "encoder.layers.3.norm_out.weight")
                     copy.insert(name, a);
             w = copy;
         },
         16, "missing weight encoder.layers.3.norm_conv.bias"},
        {"input weight of one dimension",
         [](model::Weights &w) { w.insert("encoder.input_linear.weight", rv::zeros({320})); }, 16,
         "internal error: encoder.input_linear.weight has 1 dimensions, not 2"},
        {"depthwise kernel of two dimensions",
         [](model::Weights &w) {
             // Lacks the trailing axis of length 1 that the depthwise kernel [C', K, 1] has.
             w.insert("encoder.layers.0.conv.depthwise_conv.weight", rv::zeros({CONV, K}));
         },
         16, "internal error: encoder.layers.0.conv.depthwise_conv.weight has 2 dimensions, not 3"},
        {"quantised scales of width 0",
         [](model::Weights &w) {
             // Both tensors are replaced because a layer counts as quantised only with the pair.
             // Zero columns would mean 0 * 64 = 0 inputs, from which no bit width can be derived.
             w.insert("encoder.out.scales", rv::zeros({V, 0}));
             w.insert("encoder.out.biases", rv::zeros({V, 0}));
         },
         16, "internal error: encoder.out.scales is not a matrix of at least one column"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh model, so the edits do not add up.
        model::Weights w = tiny_model(c.blocks);
        c.change(w);
        const auto model = model::Model::load(w);
        ASSERT_FALSE(model.ok());
        EXPECT_EQ(model.error(), c.error);
    }
}

TEST_F(ModelFiles, FileFailuresCarryTheReadersText)
{
    // Must run before write_raw: at this point the directory has no model file, which is the
    // failure wanted here.
    const auto missing = model::Model::load(dir_.string());
    ASSERT_FALSE(missing.ok());
    // Looks only for the file name, since the rest of the text comes from the system and can
    // differ between platforms.
    EXPECT_NE(missing.error().find("model.safetensors"), std::string::npos) << missing.error();

    // A well-formed file, two I8 elements in two bytes, so the safetensors checks pass and the
    // failure comes from the conversion to arrays.
    const std::string dir = write_raw(
        R"({"encoder.input_linear.weight":{"dtype":"I8","shape":[2],"data_offsets":[0,2]}})", std::string(2, '\0'));
    const auto wrong_type = model::Model::load(dir);
    ASSERT_FALSE(wrong_type.ok());
    EXPECT_EQ(wrong_type.error(), "encoder.input_linear.weight has the element type I8, which the model cannot use");
}

TEST(Linear, QuantisedWhenScalesAndBiasesAreBothPresent)
{
    struct Case {
        std::int64_t inputs;
        int bits;
    };
    // The bit width is not stored but follows from the shapes. 1024 inputs at 4 bits give 128
    // words and 16 scales per output, and 128 * 32 / 1024 = 4; 128 inputs at 2 bits give 8 words
    // and 2 scales, and 8 * 32 / 128 = 2.
    for (const Case c : {Case{1024, 4}, Case{1024, 8}, Case{128, 2}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        const Array plain = tensor("w", {3, c.inputs}, 1.0);
        const rv::Quantized q = rv::quantize(plain, 64, c.bits);
        model::Weights w;
        w.insert("l.weight", q.weight);
        w.insert("l.scales", q.scales);
        w.insert("l.biases", q.biases);
        const auto layer = model::Linear::load(w, "l");
        ASSERT_TRUE(layer.ok()) << layer.error();
        EXPECT_TRUE(layer.value().quantised);
        EXPECT_EQ(layer.value().bits, c.bits);
        EXPECT_FALSE(layer.value().bias.has_value());

        // The product equals the plain product with the dequantised weights, plus the bias.
        w.insert("l.bias", Array({1.0f, 2.0f, 3.0f}, {3}));
        // Loaded a second time because the first layer was built before the bias was added and
        // must have none.
        const auto with_bias = model::Linear::load(w, "l");
        ASSERT_TRUE(with_bias.ok());
        const Array x = tensor("x", {2, c.inputs}, 1.0);
        // Reaches the same product by another route, through dequantised weights and a plain
        // matmul. The transpose is needed because weights are stored as [out, in].
        const Array expected = rv::matmul(x, rv::transpose(rv::dequantize(q.weight, q.scales, q.biases, 64, c.bits))) +
                               Array({1.0f, 2.0f, 3.0f}, {3});
        const auto got = with_bias.value().forward(x).to_vector<float>();
        const auto want = expected.to_vector<float>();
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-3f * std::max(1.0f, std::abs(want[i])));
    }
}

TEST(Linear, PlainWhenOnlyOneOfScalesAndBiasesIsPresent)
{
    for (const char *only : {"l.scales", "l.biases"}) {
        model::Weights w;
        w.insert("l.weight", Array({1.0f, 2.0f, 3.0f, 4.0f}, {2, 2}));
        w.insert(only, rv::ones({2, 1}));
        const auto layer = model::Linear::load(w, "l");
        ASSERT_TRUE(layer.ok());
        EXPECT_FALSE(layer.value().quantised) << only;
        // The input [1, 1] gives the row sums 1 + 2 = 3 and 3 + 4 = 7. A layer that forgot the
        // transpose would give the column sums 4 and 6.
        EXPECT_EQ(layer.value().forward(Array({1.0f, 1.0f}, {1, 2})).to_vector<float>(), (std::vector<float>{3, 7}));
    }
    model::Weights none;
    const auto missing = model::Linear::load(none, "x.y");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "missing weight x.y.weight");
}

TEST_F(ModelFiles, QuantizeWeightsKeepsTablesAndVectorsAndStripsEveryWeightSuffix)
{
    model::Weights w;
    // Two-dimensional and 64 wide, so it could be quantised; only its name keeps it as it is.
    w.insert("a.self_attn.rel_pos_emb.weight", tensor("e", {4, 64}, 1.0));
    w.insert("a.norm.weight", tensor("n", {64}, 1.0));
    w.insert("a.lin.weight", tensor("l", {2, 128}, 1.0));
    // Both suffixes are stripped for the new names, giving a.twice.scales and a.twice.biases,
    // while the weight itself keeps its full name.
    w.insert("a.twice.weight.weight", tensor("t", {2, 64}, 1.0));
    w.insert("a.lin.bias", tensor("b", {2}, 1.0));
    const std::string dir = write(w);
    const auto q = model::quantize_weights(dir, 4);
    ASSERT_TRUE(q.ok()) << q.error();
    std::vector<std::string> names;
    for (const auto &[name, a] : q.value().tensors())
        names.push_back(name);
    // The expected names are in sorted order because tensors() is a std::map.
    EXPECT_EQ(names, (std::vector<std::string>{"a.lin.bias", "a.lin.biases", "a.lin.scales", "a.lin.weight",
                                               "a.norm.weight", "a.self_attn.rel_pos_emb.weight", "a.twice.biases",
                                               "a.twice.scales", "a.twice.weight.weight"}));
    // 128 inputs at 4 bits pack into 128 * 4 / 32 = 16 words for each output.
    EXPECT_EQ(q.value().find("a.lin.weight")->shape(), (rv::Shape{2, 16}));
    EXPECT_EQ(q.value().find("a.lin.weight")->dtype(), rv::uint32);
    EXPECT_EQ(q.value().find("a.self_attn.rel_pos_emb.weight")->dtype(), rv::float32);
    const auto layer = model::Linear::load(q.value(), "a.lin");
    ASSERT_TRUE(layer.ok());
    EXPECT_EQ(layer.value().bits, 4);
}

TEST_F(ModelFiles, QuantizeWeightsReturnsTheQuantisationFailure)
{
    model::Weights w;
    w.insert("a.lin.weight", tensor("l", {2, 16}, 1.0)); // 16 inputs: not a whole group of 64
    const auto q = model::quantize_weights(write(w), 4);
    ASSERT_FALSE(q.ok());
    // Checks only that some text arrives, because the wording belongs to the array layer.
    EXPECT_FALSE(q.error().empty());
}

TEST(Model, FewerThanFourRowsGiveNoFrame)
{
    const auto model = model::Model::load(tiny_model());
    ASSERT_TRUE(model.ok()) << model.error();
    // Each halving rounds down: 1 row gives 0, and 3 rows give 1 and then 0. The pass must still
    // succeed and keep the vocabulary axis, so callers can treat short input like any other.
    for (std::int64_t rows : {1, 3}) {
        const auto logits = model.value().forward(tensor("x", {1, rows, 320}, 1.0), false);
        ASSERT_TRUE(logits.ok()) << logits.error();
        EXPECT_EQ(logits.value().shape(), (rv::Shape{1, 0, V}));
    }
}

// Tests the pure function, because fused_attention() reads the variable once per process and would
// ignore later changes to it.
TEST(Model, AttentionKernelChoice)
{
    EXPECT_TRUE(model::selects_fused_attention("fused"));
    // Different case, a trailing space, an empty value and a mere prefix must all fail, so the
    // comparison has to be exact.
    for (const char *other : {"Fused", "fused ", "1", "", "fuse"})
        EXPECT_FALSE(model::selects_fused_attention(other)) << other;
    EXPECT_FALSE(model::selects_fused_attention(nullptr));
}

TEST(Model, ScalarTakesTheRequestedType)
{
    // 0.5 is a power of two and exact in bfloat16, so the value can be compared for equality after
    // the conversion.
    const Array half = model::scalar(0.5f, rv::bfloat16);
    EXPECT_EQ(half.dtype(), rv::bfloat16);
    EXPECT_EQ(half.ndim(), 0);
    EXPECT_EQ(half.item<float>(), 0.5f);
}

} // namespace
