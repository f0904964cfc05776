// The front end and the encoder on the generated models: carried buffers, stable frames and the
// encoder window of the worked example (depth 2, look-ahead 4: 32 frames of left context), and
// models whose outputs do not match their configuration.

#include "StreamingTestModels.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace lumo_test;

// Channels 1 and 2 of memory frame j: the feature frame's index and the memory position.
float memory_index(const LumoStreamingState &state, int decoder_dim, int frame, int channel)
{
    // The memory is stored frame after frame. With a decoder_dim of 8, channel 1 of frame 3 is
    // element 25. The cast comes before the product, so it is computed as size_t.
    return state.memory[static_cast<size_t>(frame) * decoder_dim + channel];
}

class StreamingEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model_ = load_variant("valid", true);
        // The window numbers in these tests hold for this depth and look-ahead only, so a changed
        // model fails here instead of in a long list of log lines.
        ASSERT_EQ(model_->config.depth, 2);
        ASSERT_EQ(model_->config.total_lookahead, 4);
        state_.reset(model_->config);
    }

    // Feeds `frames` more frames and encodes; the new memory frames, or -1 on failure.
    int step(int frames, bool is_final, std::string *log)
    {
        // Capturing starts before the audio is fed, so the text covers the front end as well as
        // the encoder.
        CapturedLog captured;
        int fed = 0;
        // The temporary vector from audio() lives until the whole condition has been evaluated, so
        // its data pointer stays valid during the call. With no frames the feeding is skipped and
        // fed keeps its 0.
        if (frames > 0 && model_->process_audio_chunk(&state_, audio(0.2f, frames).data(),
                                                      static_cast<size_t>(frames) * kHop, &fed) != 0)
            return -1;
        EXPECT_EQ(fed, frames);
        int added = -1;
        const int result = model_->encode(&state_, is_final, &added);
        *log = captured.text();
        return result == 0 ? added : -1;
    }

    std::unique_ptr<LumoStreamingModel> model_;
    LumoStreamingState state_;
};

TEST_F(StreamingEncoderTest, WorkedExampleOfStableFramesAndWindows)
{
    struct Step {
        int frames;
        bool is_final;
        int added;
        std::vector<std::string> log;
    };
    // Stable frames are the total less the look-ahead of 4, or the whole total when final; new
    // frames are those not yet emitted; the window starts 32 before the emitted count, at least at
    // 0. In the fourth step the total is 60 and 40 are emitted: 56 are stable, 16 new, and the
    // window runs from 8 over 52 frames. The final step reaches 60 with 4 new frames from 24. The
    // last one, no longer final, counts 56 against 60 emitted, and the -4 must add nothing.
    const std::vector<Step> steps{
        {10,
         false,
         6,
         {"streaming encode: stable_count=6, new_frames=6", "streaming encode: window_start=0, window_size=10",
          "features = [1, 10, 4]", "encoded = [1, 6, 4]", "pos_offset = [1]"}},
        {10, false, 10, {"stable_count=16, new_frames=10", "window_start=0, window_size=20"}},
        {24, false, 24, {"stable_count=40, new_frames=24", "window_start=0, window_size=44"}},
        {16,
         false,
         16,
         {"total_features=60, encoder_frames_emitted=40, memory_len=40, is_final=0", "stable_count=56, new_frames=16",
          "window_start=8, window_size=52", "features = [1, 52, 4]", "encoded = [1, 16, 4]", "memory_len_after=56"}},
        {0, true, 4, {"is_final=1", "stable_count=60, new_frames=4", "window_start=24, window_size=36"}},
        {0, false, 0, {"stable_count=56, new_frames=-4"}},
    };
    // The steps share one state, so each depends on the frames emitted by those before it.
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        std::string log;
        EXPECT_EQ(step(steps[i].frames, steps[i].is_final, &log), steps[i].added);
        EXPECT_TRUE(holds_in_order(log, steps[i].log));
    }

    // Every feature frame reached the memory once, in order, at its own position.
    ASSERT_EQ(state_.memory_len, 60);
    EXPECT_EQ(state_.encoder_frames_emitted, 60);
    EXPECT_EQ(state_.pos_offset, 60);
    ASSERT_EQ(state_.memory.size(), 60u * model_->config.decoder_dim);
    for (int j = 0; j < 60; ++j) {
        // Channel 1 shows which feature frame arrived and channel 2 where it was placed. A window
        // cut one frame off would shift the first, a wrong pos_offset the second.
        EXPECT_EQ(memory_index(state_, model_->config.decoder_dim, j, 1), j);
        EXPECT_EQ(memory_index(state_, model_->config.decoder_dim, j, 2), j);
    }
    EXPECT_FALSE(state_.cross_kv_valid);
}

TEST_F(StreamingEncoderTest, FewerFramesThanTheLookAheadWaitForMore)
{
    std::string log;
    // Four frames less the look-ahead of 4 leave none stable; the fifth makes one stable.
    EXPECT_EQ(step(4, false, &log), 0);
    EXPECT_EQ(state_.memory_len, 0);
    EXPECT_EQ(step(1, false, &log), 1);
    // Encoding invalidates the cross-attention keys and values.
    state_.cross_kv_valid = true;
    // Without new audio, the final flag releases the 4 frames still held back: 5 in total less 1
    // emitted.
    EXPECT_EQ(step(0, true, &log), 4);
    EXPECT_FALSE(state_.cross_kv_valid);
}

TEST_F(StreamingEncoderTest, FrontEndCarriesPartFramesAndItsBuffers)
{
    int fed = -1;
    const auto samples = audio(0.5f, 2);
    // 40 samples make no frame: the buffers and counters still move on.
    ASSERT_EQ(model_->process_audio_chunk(&state_, samples.data(), 40, &fed), 0);
    EXPECT_EQ(fed, 0);
    EXPECT_EQ(state_.total_features, 0);
    EXPECT_TRUE(state_.features.empty());
    EXPECT_EQ(state_.sample_len, 40);
    EXPECT_EQ(state_.sample_buffer[0], 0.5f);
    EXPECT_EQ(state_.frame_count, 0);
    // 120 more: two frames, level 0.5 each, indexes 0 and 1.
    ASSERT_EQ(model_->process_audio_chunk(&state_, samples.data() + 40, 120, &fed), 0);
    // The 40 carried samples and these 120 make 160, which is two frames of 80 with nothing left
    // over.
    EXPECT_EQ(fed, 2);
    EXPECT_EQ(state_.sample_len, 0);
    EXPECT_EQ(state_.frame_count, 2);
    // Two frames of four channels. Channel 0 is the level and channel 1 the index, so the second
    // frame starts at element 4.
    ASSERT_EQ(state_.features.size(), 8u);
    EXPECT_EQ(state_.features[0], 0.5f);
    EXPECT_EQ(state_.features[1], 0.0f);
    EXPECT_EQ(state_.features[4], 0.5f);
    EXPECT_EQ(state_.features[5], 1.0f);
    // The buffer keeps the last four values. Two frames have pushed their levels in behind two of
    // the initial zeros.
    EXPECT_EQ(state_.conv1_buffer, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f}));
}

TEST_F(StreamingEncoderTest, RefusedArguments)
{
    int fed = -1;
    // A null chunk is accepted when its length is 0, and the frame count is still written. The
    // same pointer with a length of 10 is refused below.
    EXPECT_EQ(model_->process_audio_chunk(&state_, nullptr, 0, &fed), 0);
    EXPECT_EQ(fed, 0);
    // The carry buffer holds 79 samples, one short of a whole frame.
    EXPECT_EQ(state_.sample_buffer, std::vector<float>(79, 0.0f));

    CapturedLog log;
    EXPECT_EQ(model_->process_audio_chunk(nullptr, nullptr, 0, &fed), 1);
    EXPECT_EQ(model_->process_audio_chunk(&state_, nullptr, 10, &fed), 1);
    EXPECT_EQ(model_->encode(nullptr, true, &fed), 1);
    EXPECT_TRUE(holds_in_order(log.text(), {":process_audio_chunk(): State is null\n",
                                            ":process_audio_chunk(): Audio chunk is null but chunk_len > 0\n",
                                            ":encode(): State is null\n"}));

    // A state that was never reset for this model is refused rather than read past its end.
    LumoStreamingState unset;
    const auto samples = audio(0.2f, 1);
    EXPECT_NE(model_->process_audio_chunk(&unset, samples.data(), samples.size(), &fed), 0);
}

struct MismatchCase {
    const char *variant;
    bool is_final;
    int result;
    std::string message;
};

// Names the case in test listings (its bytes would otherwise be printed).
void PrintTo(const MismatchCase &value, std::ostream *out)
{
    *out << value.variant;
}

class StreamingEncoderMismatchTest : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(StreamingEncoderMismatchTest, FailsAndLeavesTheMemoryAsItWas)
{
    const auto &mismatch = GetParam();
    const auto model = load_variant(mismatch.variant);
    LumoStreamingState state;
    state.reset(model->config);
    ASSERT_EQ(feed(*model, state, audio(0.2f, 10)), 0);
    CapturedLog log;
    // The marker -7 is neither a frame count nor one of the results, so finding it again proves
    // that a failed call did not write the output.
    int added = -7;
    EXPECT_EQ(model->encode(&state, mismatch.is_final, &added), mismatch.result);
    EXPECT_NE(log.text().find(mismatch.message), std::string::npos) << mismatch.message;
    EXPECT_EQ(added, -7);
    EXPECT_EQ(state.memory_len, 0);
    EXPECT_TRUE(state.memory.empty());
    // The counters must stay behind together with the memory. If they moved on, later frames would
    // be placed as though the failed ones had been stored.
    EXPECT_EQ(state.encoder_frames_emitted, 0);
    EXPECT_EQ(state.pos_offset, 0);
}

// Wrong shapes and sizes give -1, while a window that does not cover the new frames gives 1. In
// that case the final flag makes all 10 frames new from index 0, but the encoder returned 9.
INSTANTIATE_TEST_SUITE_P(
    Models, StreamingEncoderMismatchTest,
    ::testing::Values(
        MismatchCase{"mismatched-sizes", false, -1, "Model output encoded has shape [1, 10, 3], expected [1, W, 4]"},
        MismatchCase{"encoder-drops-frame", true, 1, "Encoder window misaligned: start_idx=0, new_frames=10, total=9"},
        MismatchCase{"mismatched-memory", false, -1, "Model output memory holds 36 values of type 1, expected 48"}),
    [](const ::testing::TestParamInfo<MismatchCase> &info) {
        std::string name = info.param.variant;
        // Hyphens are not allowed in gtest names, so encoder-drops-frame becomes
        // encoder_drops_frame.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(StreamingFrontEndMismatchTest, FeaturesWiderThanTheConfigurationSaysFail)
{
    ScratchFolder folder;
    // The model still gives four channels, so the changed configuration is what disagrees.
    const auto model = load_changed(folder, "encoder_dim", 5);
    LumoStreamingState state;
    state.reset(model->config);
    const auto samples = audio(0.2f, 16);
    CapturedLog log;
    int fed = -7;
    EXPECT_EQ(model->process_audio_chunk(&state, samples.data(), samples.size(), &fed), -1);
    EXPECT_NE(log.text().find("Model output features has shape [1, 16, 4], expected [1, T, 5]"), std::string::npos);
    EXPECT_EQ(fed, -7);
    EXPECT_TRUE(state.features.empty());
    EXPECT_EQ(state.frame_count, 0);
    // The carried samples are untouched too, so the failed call has not consumed part of the
    // audio.
    EXPECT_EQ(state.sample_buffer, std::vector<float>(79, 0.0f));
}

} // namespace
