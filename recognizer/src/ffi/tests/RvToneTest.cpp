// End to end through the C interface: the tone model of tools/rv-models, loaded from a folder
// with rv_engine_load, streams real audio (two tones and the pauses between them) pushed in
// pieces of 2400 samples with an update after each, and commits the words the tones stand for.

#include "rv.h"

#include "ModelMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class RvTone : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("rv-tone-test-" + std::to_string(::getpid())));
        rv_models::write_model_folder(*dir_, rv_models::tone_model(), rv_models::tone_vocabulary());
        engine_ = rv_engine_load(dir_->c_str());
        ASSERT_NE(engine_, nullptr) << rv_last_error();
    }

    static void TearDownTestSuite()
    {
        rv_engine_free(engine_);
        std::filesystem::remove_all(*dir_);
        delete dir_;
    }

    struct Run {
        std::vector<std::string> committed; // each update's committed text, in order
        std::string final;
    };

    static Run stream(const std::vector<float> &audio)
    {
        Run run;
        RvStream *s = rv_stream_begin(engine_, 1.5);
        EXPECT_NE(s, nullptr) << rv_last_error();
        for (std::size_t at = 0; at < audio.size(); at += 2400) {
            const std::size_t n = std::min<std::size_t>(2400, audio.size() - at);
            rv_stream_push(s, audio.data() + at, n);
            const char *committed = nullptr, *tentative = nullptr;
            const int r = rv_stream_update(s, &committed, &tentative);
            EXPECT_NE(r, -1) << rv_last_error();
            if (r == 1)
                run.committed.emplace_back(committed);
        }
        const char *text = nullptr;
        EXPECT_EQ(rv_stream_finish(s, &text), 1) << rv_last_error();
        run.final = text ? text : "";
        rv_stream_free(s);
        return run;
    }

    static inline std::filesystem::path *dir_ = nullptr;
    static inline RvEngine *engine_ = nullptr;
};

using rv_models::no_tone;

TEST_F(RvTone, TwoTonesStreamToTheirWordsInTheOrderPlayed)
{
    struct Case {
        int first, second;
        const char *words;
    };
    for (const Case c : {Case{0, 1, "hello world"}, Case{1, 0, "world hello"}}) {
        SCOPED_TRACE(c.words);
        const Run run = stream(
            rv_models::tone_audio({{c.first, 0.6}, {no_tone, 0.4}, {c.second, 0.6}, {no_tone, 1.0}, {no_tone, 1.0}}));
        EXPECT_EQ(run.final, c.words);
        // The committed text only grows, and ends up holding both words before the finish.
        ASSERT_FALSE(run.committed.empty());
        for (std::size_t i = 1; i < run.committed.size(); ++i)
            EXPECT_EQ(run.committed[i].rfind(run.committed[i - 1], 0), 0u)
                << run.committed[i - 1] << " -> " << run.committed[i];
        EXPECT_EQ(run.committed.back(), c.words);
    }
}

TEST_F(RvTone, SilenceCommitsNothing)
{
    const Run run = stream(rv_models::tone_audio({{no_tone, 2.0}}));
    EXPECT_EQ(run.final, "");
    for (const std::string &committed : run.committed)
        EXPECT_EQ(committed, "");
}

} // namespace
