// The embedded Silero model is a valid ORT-format model that the runtime loads from memory and
// that tells speech from silence: flite speech made at test time scores high, digital silence
// low.

#include "silero_vad_model.h"

#include <onnxruntime_c_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 16000;
// At 16 kHz 512 samples last 32 ms, and each of them is preceded by 64 samples of context, so the
// model sees 576 values.
constexpr size_t kWindow = 512;
constexpr size_t kContext = 64;

// Runs the model window by window, carrying state and context from one call to the next.
class SileroRunner {
public:
    // Failed steps are reported through expectOk() and do not stop the constructor, so a test has
    // to assert ready() before it asks for probabilities.
    SileroRunner()
    {
        api_ = OrtGetApiBase()->GetApi(23);
        if (!api_)
            return;
        expectOk(api_->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "SileroTest", &env_));
        expectOk(api_->CreateSessionOptions(&options_));
        expectOk(api_->SetIntraOpNumThreads(options_, 1));
        expectOk(api_->SetInterOpNumThreads(options_, 1));
        expectOk(api_->SetSessionGraphOptimizationLevel(options_, ORT_ENABLE_ALL));
        expectOk(api_->CreateSessionFromArray(env_, silero_vad_onnx, silero_vad_onnx_len, options_, &session_));
        expectOk(api_->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory_));
    }

    ~SileroRunner()
    {
        if (!api_)
            return;
        if (session_)
            api_->ReleaseSession(session_);
        if (options_)
            api_->ReleaseSessionOptions(options_);
        if (memory_)
            api_->ReleaseMemoryInfo(memory_);
        if (env_)
            api_->ReleaseEnv(env_);
    }

    bool ready() const { return api_ && session_ && memory_; }

    // The speech probability of each whole 512-sample window of `samples`.
    std::vector<float> probabilities(const std::vector<float> &samples)
    {
        std::vector<float> result;
        // A tail shorter than a window is dropped. One second, 16000 samples, gives 31 windows and
        // leaves 128 samples unused.
        for (size_t at = 0; at + kWindow <= samples.size(); at += kWindow)
            result.push_back(predict(&samples[at]));
        return result;
    }

private:
    float predict(const float *window)
    {
        // The order matters to the model: the old context fills elements 0 to 63 and the new
        // window elements 64 to 575.
        std::copy(context_.begin(), context_.end(), input_.begin());
        std::copy(window, window + kWindow, input_.begin() + kContext);

        const std::array<int64_t, 2> inputShape{1, static_cast<int64_t>(input_.size())};
        const std::array<int64_t, 3> stateShape{2, 1, 128};
        OrtValue *inputs[3] = {};
        // These tensors refer to the member arrays without copying them, so the arrays must stay
        // unchanged until Run() has returned.
        expectOk(api_->CreateTensorWithDataAsOrtValue(memory_, input_.data(), input_.size() * sizeof(float),
                                                      inputShape.data(), inputShape.size(),
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputs[0]));
        expectOk(api_->CreateTensorWithDataAsOrtValue(memory_, state_.data(), state_.size() * sizeof(float),
                                                      stateShape.data(), stateShape.size(),
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputs[1]));
        expectOk(api_->CreateTensorWithDataAsOrtValue(memory_, &sampleRate_, sizeof(sampleRate_), nullptr, 0,
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &inputs[2]));
        const char *inputNames[] = {"input", "state", "sr"};
        const char *outputNames[] = {"output", "stateN"};
        OrtValue *outputs[2] = {};
        expectOk(api_->Run(session_, nullptr, inputNames, inputs, 3, outputNames, 2, outputs));

        // A probability lies between 0 and 1, so -1 marks a window for which the run gave no
        // outputs.
        float probability = -1;
        float *data = nullptr;
        if (outputs[0] && outputs[1]) {
            expectOk(api_->GetTensorMutableData(outputs[0], reinterpret_cast<void **>(&data)));
            probability = data[0];
            expectOk(api_->GetTensorMutableData(outputs[1], reinterpret_cast<void **>(&data)));
            // The next state has to be copied out before the outputs are released below, because
            // data points into the second output's own buffer.
            std::copy(data, data + state_.size(), state_.begin());
        }
        std::copy(input_.end() - kContext, input_.end(), context_.begin());
        for (OrtValue *value : inputs)
            api_->ReleaseValue(value);
        for (OrtValue *value : outputs)
            api_->ReleaseValue(value);
        return probability;
    }

    // Records a test failure and goes on. The fatal ASSERT macros return from the function without
    // a value, so they cannot be used in the constructor or in predict(), which returns a float.
    // The status is released after its message has been read.
    void expectOk(OrtStatus *status)
    {
        if (!status)
            return;
        ADD_FAILURE() << "ONNX Runtime: " << api_->GetErrorMessage(status);
        api_->ReleaseStatus(status);
    }

    const OrtApi *api_ = nullptr;
    OrtEnv *env_ = nullptr;
    OrtSessionOptions *options_ = nullptr;
    OrtSession *session_ = nullptr;
    OrtMemoryInfo *memory_ = nullptr;
    std::array<float, kContext> context_{};
    std::array<float, kContext + kWindow> input_{};
    std::array<float, 256> state_{};
    // The model takes the rate as a 64-bit integer, and the tensor points at this member, so its
    // type must match the element type given in predict().
    int64_t sampleRate_ = kSampleRate;
};

// Speaks `text` with flite and returns it as 16 kHz mono float samples (through sox).
std::vector<float> fliteSpeech(const std::string &text)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("silero-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "speech.wav";
    const auto raw = dir / "speech.f32";
    const std::string speak = std::string(RAVLO_FLITE) + " -voice slt -t '" + text + "' -o '" + wav.string() + "'";
    // Raw output has no header, so the file is nothing but 32-bit floats and can be read straight
    // into the vector.
    const std::string convert = std::string(RAVLO_SOX) + " '" + wav.string() +
                                "' -r 16000 -c 1 -e floating-point -b 32 -t raw '" + raw.string() + "'";
    std::vector<float> samples;
    // When either program fails the vector stays empty, which the caller's check on the sample
    // count reports.
    if (std::system(speak.c_str()) == 0 && std::system(convert.c_str()) == 0) {
        std::ifstream in(raw, std::ios::binary);
        const auto bytes = std::filesystem::file_size(raw);
        // Four bytes make one sample, so a file of 128000 bytes gives 32000 samples, or two
        // seconds.
        samples.resize(bytes / sizeof(float));
        in.read(reinterpret_cast<char *>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    // Reached on success and on failure of the commands; the input stream has already been closed
    // at the end of its block.
    std::filesystem::remove_all(dir);
    return samples;
}

// Counts values strictly above the threshold: 0.4, 0.5, 0.6 and 0.9 against 0.5 give 2 of 4, or
// 0.5. An empty list gives 0 instead of a division by zero.
float fractionAbove(const std::vector<float> &values, float threshold)
{
    const auto n = std::count_if(values.begin(), values.end(), [&](float v) { return v > threshold; });
    return values.empty() ? 0.f : static_cast<float>(n) / static_cast<float>(values.size());
}

} // namespace

TEST(SileroModel, IsEmbeddedInOrtFormat)
{
    // This check is fatal so that the next line can read bytes 4 to 7 within the array.
    ASSERT_GT(silero_vad_onnx_len, 100000u);
    // An ORT-format file is a FlatBuffer, whose four-character identifier follows the 4-byte root
    // offset.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(silero_vad_onnx) + 4, 4), "ORTM");
}

TEST(SileroModel, RuntimeOffersApiVersion23)
{
    // SileroVad asks for the same version, so raising it there means raising it here; the message
    // names the runtime found.
    EXPECT_NE(OrtGetApiBase()->GetApi(23), nullptr) << "runtime " << OrtGetApiBase()->GetVersionString();
}

TEST(SileroModel, SilenceScoresLow)
{
    SileroRunner runner;
    ASSERT_TRUE(runner.ready());
    const auto probabilities = runner.probabilities(std::vector<float>(kSampleRate, 0.f));
    // 16000 / 512 is 31 in whole numbers. The fatal check also guarantees that max_element() has
    // an element to return.
    ASSERT_EQ(probabilities.size(), kSampleRate / kWindow);
    // The maximum is tested, so one window above the limit is enough to fail.
    EXPECT_LT(*std::max_element(probabilities.begin(), probabilities.end()), 0.1f);
}

TEST(SileroModel, FliteSpeechScoresHigh)
{
    const auto speech = fliteSpeech("The quick brown fox jumps over the lazy dog near the river bank");
    // More than 32000 samples means at least 62 windows, so the peak below is taken from a list
    // that is not empty.
    ASSERT_GT(speech.size(), static_cast<size_t>(2 * kSampleRate)) << "flite and sox made no speech";

    SileroRunner runner;
    ASSERT_TRUE(runner.ready());
    const auto probabilities = runner.probabilities(speech);
    const float peak = *std::max_element(probabilities.begin(), probabilities.end());
    EXPECT_GT(peak, 0.9f);
    // Most of a continuously spoken sentence is speech, pauses between words aside.
    EXPECT_GT(fractionAbove(probabilities, 0.5f), 0.5f);
}
