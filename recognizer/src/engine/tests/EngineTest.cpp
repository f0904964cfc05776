/*
 * Checks how the engine turns its tuning variables, the machine's memory and a model folder into a
 * working decoder. The first tests are table-driven and call the parsing functions directly, with
 * no files. The EngineFiles tests write a tokenizer and, where needed, a small generated model to
 * a temporary folder, load it through Engine::load, and compare the settings, error texts and
 * scores with known values or a second computation. Loading reads environment variables and sets a
 * process-wide memory limit, so variables must be set before the load and are cleared after each
 * of these tests.
 */
#include "Engine.h"

#include "memory.h"
#include "tests/TinyModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace rv_testing;

constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

TEST(EngineTuning, WindowVariable)
{
    // A null value stands for an unset variable. The window and overlap of a row that is off are
    // placeholders and are not compared.
    struct Case {
        const char *value;
        bool on;
        std::uint64_t window, overlap;
    };
    // Seconds become samples at 16000 per second, in whole blocks of 1280: an overlap of 5 s is
    // 80000 samples, or 62.5 blocks, and comes out as 63 blocks, 80640. A window of 0.05 s is 800
    // samples and becomes one block. Spaces and tabs around the numbers are accepted. Malformed
    // text turns windowing off instead of restoring the default 10,2, and so does a window only
    // twice its overlap (4,2). A negative overlap counts as 0, while a negative window turns
    // windowing off.
    const Case cases[] = {
        {nullptr, true, 160000, 32000},
        {"10,2", true, 160000, 32000},
        {"20, 4", true, 320000, 64000},
        {" 20 ,\t4 ", true, 320000, 64000},
        {"20,5", true, 320000, 80640},
        {"0.05,0", true, 1280, 0},
        {"4,2", false, 0, 0},
        {"10", false, 0, 0},
        {"10,2,1", false, 0, 0},
        {"ten,2", false, 0, 0},
        {"", false, 0, 0},
        {"10,", false, 0, 0},
        {"\xff,2", true, 160000, 32000}, // not valid UTF-8: as if absent
        {"-10,2", false, 0, 0},
        {"10,-2", true, 160000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        const engine::Windowing w = engine::windowing_from(c.value);
        EXPECT_EQ(w.on, c.on);
        if (c.on) {
            EXPECT_EQ(w.window_samples, c.window);
            EXPECT_EQ(w.overlap_samples, c.overlap);
        }
    }
}

TEST(EngineTuning, StopMarginVariable)
{
    struct Case {
        const char *value;
        float margin;
    };
    // Text that is not a plain number gives the default of -3.5. Unlike the window variable, this
    // one tolerates no surrounding spaces, so " -2" also falls back, though a leading plus sign is
    // fine.
    const Case cases[] = {
        {nullptr, -3.5f}, {"-2", -2.0f},  {"1.25", 1.25f}, {"+0.5", 0.5f},  {" -2", -3.5f},
        {"-2 ", -3.5f},   {"abc", -3.5f}, {"", -3.5f},     {"\xff", -3.5f}, {"--2", -3.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // Exact float comparison works here because -3.5, -2, 1.25 and 0.5 all have exact binary
        // forms.
        EXPECT_EQ(engine::stop_margin_from(c.value), c.margin);
    }
}

TEST(EngineTuning, MemoryLimitsFollowTheMachine)
{
    struct Case {
        std::optional<std::uint64_t> bytes;
        std::size_t cache, memory;
    };
    // The 64-bit constant keeps products such as 25 * gib from overflowing. Machine sizes are in
    // binary units, the expected limits in decimal bytes.
    const std::uint64_t gib = 1ull << 30;
    // An unknown size is treated like 16 GiB. The rows fit 80 MB of cache per GiB with a floor of
    // 500 MB, and a memory limit in GB of the GiB count less 4 with a floor of 6. So 25 GiB gives
    // 2000 MB and 21 GB, while 4 GiB would give 320 MB and 0 and lands on both floors.
    const Case cases[] = {
        {std::nullopt, 1280000000, 12000000000}, {16 * gib, 1280000000, 12000000000}, {8 * gib, 640000000, 6000000000},
        {25 * gib, 2000000000, 21000000000},     {4 * gib, 500000000, 6000000000},
    };
    for (const Case &c : cases) {
        const engine::MemoryLimits limits = engine::memory_limits_for(c.bytes);
        EXPECT_EQ(limits.cache, c.cache);
        EXPECT_EQ(limits.memory, c.memory);
    }
}

// --- model folders -----------------------------------------------------------------------

// Twelve tokens: the blank, the three marks, word starts of each case and some that are not.
const char *const tiny_vocabulary = R"("<blk>":0,",":1,".":2,"?":3,"▁Hello":4,"▁world":5,"▁É":6,"▁":7,"▁7":8,)"
                                    R"("lo":9,"▁é":10,"a":11)";

// A model folder under the temporary directory, removed with the fixture.
class EngineFiles : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so neither the variables nor the folder leak
    // into the next test.
    void TearDown() override
    {
        ::unsetenv("RAVLO_WINDOW");
        ::unsetenv("RAVLO_STOP_MARGIN");
        std::filesystem::remove_all(dir_);
    }

    // Takes only the inside of the vocab object and wraps it in the smallest tokenizer file.
    // Opening the stream truncates an earlier file, and the temporary closes at the end of the
    // statement, so the text is on disk before a load follows.
    void write_tokenizer(const std::string &vocab)
    {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "tokenizer.json") << R"({"model":{"vocab":{)" << vocab << R"(},"merges":[]}})";
    }

    void write_model(const model::Weights &weights)
    {
        rv_testing::write_file(dir_ / "model.safetensors", rv_testing::safetensors_file(weights));
    }

    std::string dir() const { return dir_.string(); }

    // The process id and test name keep parallel runs and different tests in separate folders. The
    // name is available because gtest constructs the fixture while its test is current.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("rv-engine-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The steps follow the order of loading, each supplying what the one before lacked. The vocabulary
// cases have no weights file yet still report a missing mark, which shows that the marks are
// checked before the model is read.
TEST_F(EngineFiles, LoadFailuresCarryTheFailingStepsText)
{
    // An empty folder fails at the tokenizer, with its reader's message.
    std::filesystem::create_directories(dir_);
    {
        auto engine = engine::Engine::load(dir());
        ASSERT_FALSE(engine);
        // The expected text comes from the reader itself, so its wording can change without
        // touching this test.
        const auto tokenizer = tokenizer::Tokenizer::load(dir());
        ASSERT_FALSE(tokenizer);
        EXPECT_EQ(engine.error(), tokenizer.error());
    }

    struct Case {
        std::string vocab;
        std::string message;
    };
    // The last row lacks both the comma and the period, and the comma is the one reported.
    const Case cases[] = {
        {R"("<blk>":0,".":1,"?":2)", R"(the vocabulary has no ",")"},
        {R"("<blk>":0,",":1,"?":2)", R"(the vocabulary has no ".")"},
        {R"("<blk>":0,",":1,".":2,"▁a":3)", R"(the vocabulary has no "?")"},
        {R"("<blk>":0,"?":1)", R"(the vocabulary has no ",")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vocab);
        write_tokenizer(c.vocab);
        auto engine = engine::Engine::load(dir());
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error(), c.message);
    }

    // A usable vocabulary but no weights file: the model reader's message.
    write_tokenizer(tiny_vocabulary);
    {
        auto engine = engine::Engine::load(dir());
        ASSERT_FALSE(engine);
        const auto model = model::Model::load(dir());
        ASSERT_FALSE(model);
        EXPECT_EQ(engine.error(), model.error());
    }

    // A weights file lacking one tensor names it.
    auto weights = tiny_model(model::Model::block_count, 12);
    // The model is built for 12 tokens, as many as the vocabulary has, so the dropped tensor is
    // the only thing wrong with it.
    model::Weights partial;
    for (const auto &[name, array] : weights.tensors())
        if (name != "encoder.out.weight")
            partial.insert(name, array);
    write_model(partial);
    auto engine = engine::Engine::load(dir());
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), "missing weight encoder.out.weight");
}

TEST_F(EngineFiles, PunctuationIdsAndWordStartMasksByCase)
{
    write_tokenizer(tiny_vocabulary);
    auto tokenizer = tokenizer::Tokenizer::load(dir());
    ASSERT_TRUE(tokenizer) << tokenizer.error();
    // Added to a row of scores, a mask keeps the entries at 0 and removes those at minus infinity.
    // The accented pair, ids 6 and 10, shows that case is told beyond ASCII. A bare marker (7), a
    // digit after it (8) and pieces without the marker (9, 11) belong to neither mask.
    const auto [upper, lower] = engine::word_start_masks(tokenizer.value());
    const float u = minus_infinity;
    EXPECT_EQ(upper, (std::vector<float>{u, u, u, u, 0, u, 0, u, u, u, u, u}));
    EXPECT_EQ(lower, (std::vector<float>{u, u, u, u, u, 0, u, u, u, u, 0, u}));

    write_model(tiny_model(model::Model::block_count, 12));
    auto engine = engine::Engine::load(dir());
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ(engine.value()->decoder().settings().comma, 1);
    EXPECT_EQ(engine.value()->decoder().settings().period, 2);
    EXPECT_EQ(engine.value()->question(), 3);
}

TEST_F(EngineFiles, LoadsATinyModelAndTranscribesEndToEnd)
{
    write_tokenizer(tiny_vocabulary);
    write_model(tiny_model(model::Model::block_count, 12));
    ::setenv("RAVLO_WINDOW", "0.32, 0.08", 1);
    ::setenv("RAVLO_STOP_MARGIN", "-2", 1);

    auto loaded = engine::Engine::load(dir());
    ASSERT_TRUE(loaded) << loaded.error();
    const engine::Engine &engine = *loaded.value();

    // The local variable does not hide the namespace here, since a name before :: is looked up
    // only among namespaces and types.
    const engine::DecodeSettings &settings = engine.decoder().settings();
    EXPECT_TRUE(settings.windowing);
    EXPECT_EQ(settings.window_samples, 5120u);
    EXPECT_EQ(settings.overlap_samples, 1280u);
    EXPECT_EQ(settings.stop_margin, -2.0f);
    // The limit belongs to the array layer, not to this engine object, so it is read back from
    // there. Both factors are widened to 64 bits before multiplying.
    EXPECT_EQ(rv::get_memory_limit(), engine::memory_limits_for(std::uint64_t(::sysconf(_SC_PHYS_PAGES)) *
                                                                std::uint64_t(::sysconf(_SC_PAGESIZE)))
                                          .memory);

    // Half a second: 8000 samples give 25 feature rows and 6 model frames; each frame's scores
    // are log probabilities, the id within the vocabulary.
    std::vector<float> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(0.05f * float(i)) + 0.1f * std::sin(0.31f * float(i));
    auto frames = engine.frames(samples);
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames.value().size(), 6u);
    for (const engine::Frame &frame : frames.value()) {
        EXPECT_LT(frame.id, 12u);
        for (float score : frame.scores) {
            // A log probability is at most 0, and the small allowance covers float rounding. The
            // finiteness check is needed too, because minus infinity would pass the upper bound.
            EXPECT_LE(score, 1e-6f);
            EXPECT_TRUE(std::isfinite(score));
        }
    }

    // Fewer samples than one front-end frame give no frames.
    auto none = engine.frames(std::vector<float>(100));
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none.value().empty());

    // A whole buffer longer than a window runs through the windowed decode.
    auto text = engine.decoder().transcribe(samples);
    // Only success is checked, not the text. The 8000 samples exceed the 5120-sample window, so
    // one window cannot cover them.
    EXPECT_TRUE(text) << text.error();

    // The stage timings run the same three stages: nothing for a block too short for one
    // feature row, a duration for each stage otherwise, and the front end's failure as is.
    auto zero = engine.stages(std::vector<float>(100));
    ASSERT_TRUE(zero) << zero.error();
    EXPECT_EQ(zero.value().frontend_ms + zero.value().model_ms + zero.value().scoring_ms, 0.0);
    auto stages = engine.stages(samples);
    ASSERT_TRUE(stages) << stages.error();
    for (double ms : {stages.value().frontend_ms, stages.value().model_ms, stages.value().scoring_ms})
        EXPECT_TRUE(std::isfinite(ms) && ms >= 0.0) << ms;
    auto refused = engine.stages(std::vector<float>(200)); // too short for the two frames of a row
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), engine.frames(std::vector<float>(200)).error());
}

TEST_F(EngineFiles, FrameScoresAreTheModelsLogProbabilities)
{
    write_tokenizer(tiny_vocabulary);
    write_model(tiny_model(model::Model::block_count, 12));
    auto loaded = engine::Engine::load(dir());
    ASSERT_TRUE(loaded) << loaded.error();
    const engine::Engine &engine = *loaded.value();

    std::vector<float> samples(6400);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * std::sin(0.07f * float(i)) + 0.05f * std::cos(0.9f * float(i));
    auto frames = engine.frames(samples);
    ASSERT_TRUE(frames) << frames.error();

    // The same pass by hand: log-softmax of the logits in double, the blank and mark columns,
    // and log-sum-exps over ids 4 and 6 (upper-case word starts) and 5 and 10 (lower-case).
    auto frontend = rv::audio::Frontend::create();
    ASSERT_TRUE(frontend) << frontend.error();
    auto features = frontend.value().features(samples);
    // The first half checks that the call succeeded, the second that it produced rows, since audio
    // that is too short can succeed with none.
    ASSERT_TRUE(features && features.value());
    // The model takes a batch, so an axis of length 1 goes in front. In the result, axis 1 is
    // frames and axis 2 is token ids.
    auto logits = engine.model().forward(rv::expand_dims(*features.value(), 0));
    ASSERT_TRUE(logits) << logits.error();
    const std::int64_t T = logits.value().shape(1), V = logits.value().shape(2);
    ASSERT_EQ(V, 12);
    ASSERT_EQ(frames.value().size(), std::size_t(T));
    const std::vector<float> l = logits.value().to_vector<float>();
    for (std::int64_t t = 0; t < T; ++t) {
        SCOPED_TRACE(t);
        const float *row = l.data() + t * V;
        double top = row[0];
        std::uint32_t best = 0;
        // The strict comparison keeps the lowest id when two logits tie.
        for (std::int64_t v = 1; v < V; ++v)
            if (row[v] > top)
                top = row[v], best = std::uint32_t(v);
        // Subtracting the largest logit first makes its term exactly 1 and the others at most 1,
        // so nothing overflows and the sum lies between 1 and 12. For logits 2 and 0 the sum is
        // about 1.135, and the larger one's log probability is -log(1.135), about -0.127.
        double sum = 0;
        for (std::int64_t v = 0; v < V; ++v)
            sum += std::exp(double(row[v]) - top);
        auto logp = [&](int v) { return double(row[v]) - top - std::log(sum); };
        // Adds two probabilities held as logs without leaving log space: two inputs of log 0.25
        // give log 0.25 + log 2, which is log 0.5.
        auto log_add = [](double a, double b) { return std::max(a, b) + std::log1p(std::exp(-std::abs(a - b))); };
        // The order must match Frame's scores: blank, comma, period, question mark, upper-case
        // word starts, lower-case word starts.
        const double expected[6] = {
            logp(0), logp(1), logp(2), logp(3), log_add(logp(4), logp(6)), log_add(logp(5), logp(10))};
        const engine::Frame &frame = frames.value()[std::size_t(t)];
        EXPECT_EQ(frame.id, best);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(frame.scores[std::size_t(k)], expected[k], 1e-4) << "score " << k;
    }
}

} // namespace
