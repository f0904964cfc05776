// SileroVad over stand-in models whose output tells what the runner fed them: the first call sees
// zero context and zero state, each later call the last 64 samples of the previous input and
// the previous "stateN", and the sample rate 16000. A model that does not fit, bytes that are no
// model and a chunk of the wrong length leave the outputs unwritten.

#include "silero_vad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> standin(const std::string &name)
{
    std::ifstream in(std::string(RAVLO_SILERO_STANDINS) + "/" + name + ".ort", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A runner over a stand-in; the bytes live as long as the runner.
struct Runner {
    explicit Runner(const std::string &name) : bytes(standin(name)), vad(16000, 32, 0.5f, bytes.data(), bytes.size()) {}
    std::vector<unsigned char> bytes;
    SileroVad vad;
};

std::vector<float> ramp(float first)
{
    std::vector<float> chunk(512);
    std::iota(chunk.begin(), chunk.end(), first);
    return chunk;
}

struct Call {
    std::vector<float> chunk;
    float probability;
};

struct SequenceCase {
    const char *name;
    const char *model;
    std::vector<Call> calls;
};

class SileroVadSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(SileroVadSequence, SeesTheCarriedContextAndState)
{
    const SequenceCase &c = GetParam();
    Runner runner(c.model);
    ASSERT_FALSE(runner.bytes.empty()) << "stand-in " << c.model << " missing";
    for (size_t i = 0; i < c.calls.size(); ++i) {
        float probability = -7.0f;
        runner.vad.predict(c.calls[i].chunk, &probability, nullptr);
        EXPECT_EQ(probability, c.calls[i].probability) << "call " << i;
    }
}

// ramp(f) is f, f + 1, ..., f + 511; its last 64 samples are f + 448 .. f + 511.
INSTANTIATE_TEST_SUITE_P(
    Models, SileroVadSequence,
    testing::Values(
        SequenceCase{
            "FirstContextSample", "first_context", {{ramp(0), 0.0f}, {ramp(1000), 448.0f}, {ramp(0), 1448.0f}}},
        // Sum of 448..511 = 30 688; of 1448..1511 = 94 688.
        SequenceCase{"WholeContext", "context_sum", {{ramp(0), 0.0f}, {ramp(1000), 30688.0f}, {ramp(-5), 94688.0f}}},
        // The same chunk twice: the second call's input starts with the first call's end.
        SequenceCase{"SameChunkTwice",
                     "context_sum",
                     {{std::vector<float>(512, 1.0f), 0.0f},
                      {std::vector<float>(512, 1.0f), 64.0f},
                      {std::vector<float>(512, 1.0f), 64.0f}}},
        // Every one of the 256 state values is fed back (the model adds 0.25 to each); a rate
        // other than 16000 would move every value.
        SequenceCase{"StateCarriesOver",
                     "state",
                     {{ramp(0), 0.0f}, {ramp(0), 0.25f}, {ramp(9), 0.5f}, {ramp(0), 0.75f}, {ramp(0), 1.0f}}}),
    [](const testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

TEST(SileroVad, VerdictIsSpeechFromTheThresholdOn)
{
    Runner runner("state");
    const std::vector<int32_t> expected{0, 0, 1, 1};
    for (size_t i = 0; i < expected.size(); ++i) {
        int32_t verdict = -1;
        float probability = -1.0f;
        runner.vad.predict(ramp(0), &probability, &verdict);
        EXPECT_EQ(verdict, expected[i]) << "probability " << probability;
    }
}

TEST(SileroVad, OutputsMayBeLeftOut)
{
    Runner runner("state");
    runner.vad.predict(ramp(0), nullptr, nullptr);
    int32_t verdict = -1;
    runner.vad.predict(ramp(0), nullptr, &verdict);
    float probability = -1.0f;
    runner.vad.predict(ramp(0), &probability, nullptr);
    EXPECT_EQ(verdict, 0);
    EXPECT_EQ(probability, 0.5f); // the third call: two earlier calls were carried
}

struct FailureCase {
    const char *name;
    std::vector<unsigned char> bytes;
    size_t chunk_size;
};

class SileroVadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SileroVadFailure, WritesNoOutput)
{
    const FailureCase &c = GetParam();
    const std::vector<unsigned char> bytes = c.bytes;
    SileroVad vad(16000, 32, 0.5f, bytes.data(), bytes.size());
    float probability = -7.0f;
    int32_t verdict = -7;
    vad.predict(std::vector<float>(c.chunk_size, 1.0f), &probability, &verdict);
    vad.predict(std::vector<float>(c.chunk_size, 1.0f), &probability, &verdict);
    EXPECT_EQ(probability, -7.0f);
    EXPECT_EQ(verdict, -7);
}

INSTANTIATE_TEST_SUITE_P(Models, SileroVadFailure,
                         testing::Values(FailureCase{"StateOfTheWrongSize", standin("short_state"), 512},
                                         FailureCase{"BytesThatAreNoModel", {'n', 'o', 't', ' ', 'a', ' ', 'm'}, 512},
                                         FailureCase{"NoBytes", {}, 512},
                                         FailureCase{"ShortChunk", standin("state"), 511},
                                         FailureCase{"LongChunk", standin("state"), 576}),
                         [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(SileroVad, EmbeddedModelCallsSilenceSilence)
{
    SileroVad vad(16000, 32, 0.5f);
    float probability = -1.0f;
    int32_t verdict = -1;
    for (int i = 0; i < 10; ++i)
        vad.predict(std::vector<float>(512, 0.0f), &probability, &verdict);
    EXPECT_GE(probability, 0.0f);
    EXPECT_LT(probability, 0.1f);
    EXPECT_EQ(verdict, 0);
}

} // namespace
