// The tone model decodes real audio to known words: through the engine's whole-buffer decode and
// through a streaming session fed in pieces.

#include "Engine.h"
#include "Frontend.h"
#include "ModelMaker.h"
#include "Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using rv_models::no_tone;

// Tone `first` for 0.6 s, a 0.4 s pause, tone `second` for 0.6 s, then a second of silence.
std::vector<float> sequence(int first, int second)
{
    return rv_models::tone_audio({{first, 0.6}, {no_tone, 0.4}, {second, 0.6}, {no_tone, 1.0}});
}

// The tone model in a temporary folder, loaded.
class ToneModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        rv_models::write_model_folder(dir_, rv_models::tone_model(), rv_models::tone_vocabulary());
        auto loaded = engine::Engine::load(dir_.string());
        ASSERT_TRUE(loaded) << loaded.error();
        engine_ = std::move(loaded).value();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("rv-models-tone-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<engine::Engine> engine_;
};

// The final text of a session fed `samples` in pieces of 2400 samples, updated after each; every
// update's committed text must extend the one before, and the text it shows (committed, then
// tentative) must be a word-wise beginning of `final_text`.
void expect_streamed(const engine::Decoder &decoder, const std::vector<float> &samples, const std::string &final_text)
{
    stream::Stream session(decoder, 1.5, 12);
    std::string committed;
    int updates = 0;
    for (std::size_t at = 0; at < samples.size(); at += 2400) {
        session.push(std::span<const float>(samples).subspan(at, std::min<std::size_t>(2400, samples.size() - at)));
        auto texts = session.update();
        ASSERT_TRUE(texts) << texts.error();
        if (!texts.value())
            continue;
        ++updates;
        const stream::Texts &t = *texts.value();
        EXPECT_TRUE(t.committed.starts_with(committed)) << t.committed << " after " << committed;
        committed = t.committed;
        const std::string shown =
            t.committed.empty() || t.tentative.empty() ? t.committed + t.tentative : t.committed + " " + t.tentative;
        EXPECT_TRUE(final_text == shown || final_text.starts_with(shown + " ") || shown.empty()) << "shown: " << shown;
    }
    EXPECT_GT(updates, 0);
    auto text = std::move(session).finish();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text.value(), final_text);
}

// The premise of the model: a tone's band holds the block's peak and the reference band the
// floor 8 below it, so that the model's channels read about 2 per frame for the tone playing and
// 0 for the other one.
TEST_F(ToneModel, EachToneFillsItsBandAndLeavesTheReferenceAtTheFloor)
{
    auto frontend = rv::audio::Frontend::create();
    ASSERT_TRUE(frontend) << frontend.error();
    for (int tone : {0, 1}) {
        SCOPED_TRACE(tone);
        auto rows = frontend.value().features(rv_models::tone_audio({{tone, 0.3}}));
        ASSERT_TRUE(rows && rows.value()) << (rows ? "no rows" : rows.error());
        rv::Array features = *rows.value();
        rv::eval({features});
        const float *values = features.data<float>();
        const std::int64_t middle = features.shape(0) / 2;
        const float *frame = values + middle * 320; // the middle row's first frame: 80 log-mels
        const auto loudest = std::max_element(frame, frame + 80) - frame;
        EXPECT_EQ(loudest, rv_models::tone_band(tone));
        EXPECT_NEAR(frame[rv_models::tone_band(tone)] - frame[rv_models::reference_band], 2.0f, 0.05f);
        EXPECT_FLOAT_EQ(frame[rv_models::tone_band(1 - tone)], frame[rv_models::reference_band]);
    }
}

TEST_F(ToneModel, WholeBufferDecodesTheTonesToTheirWords)
{
    // Frame f covers 80 ms from 80 f ms: tone 0 fills frames 0-6 and half of 7, the pause
    // frames 8-11 and half of 12, tone 1 frames 13-19 and half of 12.
    const std::vector<float> samples = sequence(0, 1);
    auto frames = engine_->frames(samples);
    ASSERT_TRUE(frames) << frames.error();
    std::string ids;
    for (const engine::Frame &f : frames.value()) {
        // A frame wholly inside a stretch is sure of its class: the blank, or a lower-case word
        // start.
        if (ids.size() != 7 && ids.size() != 12) {
            EXPECT_GT(f.id == 0 ? f.scores[0] : f.scores[5], -0.01f) << "frame " << ids.size();
        }
        ids += std::to_string(f.id);
    }
    EXPECT_EQ(ids, "44444440000005555555000000000000");

    const engine::Decoder &decoder = engine_->decoder();
    for (const auto &[first, second, text] : {std::tuple{0, 1, "hello world"}, std::tuple{1, 0, "world hello"}}) {
        SCOPED_TRACE(text);
        auto decoded = decoder.transcribe(sequence(first, second));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded.value(), text);
    }
    auto quiet = decoder.transcribe(rv_models::tone_audio({{no_tone, 1.0}}));
    ASSERT_TRUE(quiet) << quiet.error();
    EXPECT_EQ(quiet.value(), "");
}

TEST_F(ToneModel, StreamDecodesTheTonesToTheirWords)
{
    expect_streamed(engine_->decoder(), sequence(0, 1), "hello world");
    expect_streamed(engine_->decoder(), sequence(1, 0), "world hello");
}

} // namespace
