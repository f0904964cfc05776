#pragma once

// Test support: an ONNX Runtime environment and session options made with the library's
// helpers, released at the end of the test, and the Silero model's run inputs.

#include "ort-utils.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

class OrtTestSession : public testing::Test {
protected:
    void SetUp() override
    {
        api = OrtGetApiBase()->GetApi(23);
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(ok(ort_create_env(api, ORT_LOGGING_LEVEL_FATAL, "lumo-test", &env)));
        ASSERT_TRUE(ok(api->CreateSessionOptions(&options)));
        ASSERT_TRUE(ok(api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &memory)));
    }

    void TearDown() override
    {
        for (OrtValue *value : inputs)
            if (value)
                api->ReleaseValue(value);
        if (memory)
            api->ReleaseMemoryInfo(memory);
        if (options)
            api->ReleaseSessionOptions(options);
        if (env)
            api->ReleaseEnv(env);
    }

    // Whether `status` is success; a failure is released and its text shown.
    bool ok(OrtStatus *status)
    {
        if (!status)
            return true;
        ADD_FAILURE() << "ONNX Runtime: " << api->GetErrorMessage(status);
        api->ReleaseStatus(status);
        return false;
    }

    // The Silero model's three inputs: 576 samples of silence with context, a zero state, 16 kHz.
    void makeSileroInputs()
    {
        const std::array<int64_t, 2> inputShape{1, static_cast<int64_t>(samples.size())};
        const std::array<int64_t, 3> stateShape{2, 1, 128};
        ASSERT_TRUE(ok(api->CreateTensorWithDataAsOrtValue(memory, samples.data(), sizeof(samples), inputShape.data(),
                                                           inputShape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                           &inputs[0])));
        ASSERT_TRUE(ok(api->CreateTensorWithDataAsOrtValue(memory, state.data(), sizeof(state), stateShape.data(),
                                                           stateShape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                           &inputs[1])));
        ASSERT_TRUE(ok(api->CreateTensorWithDataAsOrtValue(memory, &sampleRate, sizeof(sampleRate), nullptr, 0,
                                                           ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &inputs[2])));
    }

    const OrtApi *api = nullptr;
    OrtEnv *env = nullptr;
    OrtSessionOptions *options = nullptr;
    OrtMemoryInfo *memory = nullptr;
    std::array<float, 576> samples{};
    std::array<float, 256> state{};
    int64_t sampleRate = 16000;
    std::array<OrtValue *, 3> inputs{};
    const char *inputNames[3] = {"input", "state", "sr"};
    const char *outputNames[2] = {"output", "stateN"};
};
