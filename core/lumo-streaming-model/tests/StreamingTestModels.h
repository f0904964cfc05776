#pragma once

// Support for the streaming model's tests on the generated test models (tools/lumo-models):
// where each variant's folder is, what expected.json says, a scratch folder, the captured log
// and audio of a known level.
//
// The generated front end cuts the audio into frames of 80 samples whose level is the mean
// absolute sample value; the encoder and adapter keep that level in channel 0 of every memory
// frame, the feature frame's index in channel 1 and the memory position in channel 2. The
// decoder picks its next-token table (its route) by the mean level of the memory.

#include "lumo-streaming-model.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace lumo_test {

inline std::string variant_dir(const std::string &variant)
{
    return std::string(LUMO_TEST_MODELS) + "/" + variant;
}

inline const nlohmann::json &expected()
{
    static const nlohmann::json facts = [] {
        std::ifstream file(std::string(LUMO_TEST_MODELS) + "/expected.json");
        return nlohmann::json::parse(file);
    }();
    return facts;
}

inline int word(const char *name)
{
    return expected()["tokens"]["words"][name].get<int>();
}
inline int bos()
{
    return expected()["config"]["bos_id"].get<int>();
}
inline int eos()
{
    return expected()["config"]["eos_id"].get<int>();
}
inline std::vector<int> greedy_tokens(int route)
{
    return expected()["routes"][route]["greedy_tokens"].get<std::vector<int>>();
}

// Levels inside each route's range of mean levels: silence, hello-world, hello-there, la-loop.
constexpr float kRouteLevel[] = {0.0f, 0.2f, 0.45f, 0.8f};
constexpr int kHop = 80;
constexpr size_t kChunk = 1280;

// `frames` frames of samples of magnitude `level`, alternating in sign.
inline std::vector<float> audio(float level, int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames) * kHop);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 == 0) ? level : -level;
    return samples;
}

// A model loaded from a variant's folder; the test fails when it does not load.
inline std::unique_ptr<LumoStreamingModel> load_variant(const std::string &variant, bool log_ort_run = false)
{
    auto model = std::make_unique<LumoStreamingModel>(log_ort_run, std::vector<std::string>{}, "");
    const std::string folder = variant_dir(variant);
    const std::string tokenizer = folder + "/tokenizer.bin";
    EXPECT_EQ(model->load(folder.c_str(), tokenizer.c_str(), 2), 0) << variant;
    return model;
}

// Feeds `samples` in whole chunks of 1280 samples and one shorter last chunk; 0 or the first
// failure's code.
inline int feed(LumoStreamingModel &model, LumoStreamingState &state, const std::vector<float> &samples)
{
    for (size_t at = 0; at < samples.size(); at += kChunk) {
        const size_t count = std::min(kChunk, samples.size() - at);
        if (const int result = model.process_audio_chunk(&state, samples.data() + at, count, nullptr); result != 0)
            return result;
    }
    return 0;
}

// Standard error of the calls between construction and text().
class CapturedLog {
public:
    CapturedLog() { testing::internal::CaptureStderr(); }
    ~CapturedLog()
    {
        if (!taken_)
            testing::internal::GetCapturedStderr();
    }
    std::string text()
    {
        taken_ = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

// Whether `log` holds every one of `parts`, in this order.
inline ::testing::AssertionResult holds_in_order(const std::string &log, const std::vector<std::string> &parts)
{
    size_t at = 0;
    for (const auto &part : parts) {
        const auto found = log.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" missing (in order) from:\n" << log;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// A scratch folder removed with the object; copy_variant fills it with a variant's files.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("lumo-") + test->test_suite_name() + "-" + test->name();
        for (auto &c : name) {
            if (c == '/')
                c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }

    void copy_variant(const std::string &variant)
    {
        for (const auto &entry : std::filesystem::directory_iterator(variant_dir(variant)))
            std::filesystem::copy(entry.path(), path_ / entry.path().filename(),
                                  std::filesystem::copy_options::overwrite_existing);
    }
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The valid model copied into `folder` with one member of its configuration changed; the test
// fails when it does not load.
inline std::unique_ptr<LumoStreamingModel> load_changed(ScratchFolder &folder, const std::string &key, int value)
{
    folder.copy_variant("valid");
    const std::string path = folder.file("streaming_config.json");
    std::string text;
    {
        std::ifstream file(path);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const auto at = text.find("\"" + key + "\":");
    EXPECT_NE(at, std::string::npos) << key;
    const auto end = text.find_first_of(",\n", at);
    text.replace(at, end - at, "\"" + key + "\": " + std::to_string(value));
    std::ofstream(path, std::ios::trunc) << text;
    auto model = std::make_unique<LumoStreamingModel>(false, std::vector<std::string>{}, "");
    EXPECT_EQ(model->load(folder.str().c_str(), folder.file("tokenizer.bin").c_str(), 2), 0);
    return model;
}

inline std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace lumo_test
