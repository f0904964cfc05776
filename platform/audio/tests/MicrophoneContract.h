#pragma once

// The behaviour every Microphone backend shares, as a parameterised suite. A test executable
// includes this header once and instantiates the suite with its backend's driver:
//
//     INSTANTIATE_TEST_SUITE_P(Fake, MicrophoneContract, ::testing::Values(makeFakeDriver));

#include "audio/Microphone.h"
#include "testing/ProblemText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo::testing {

// How the contract drives one backend.
class MicrophoneDriver {
public:
    virtual ~MicrophoneDriver() = default;

    // Provides a sound server with an input source; none, or why it could not.
    virtual std::optional<QString> setUp() = 0;
    virtual std::unique_ptr<Microphone> make() = 0;
    // Lets the running microphone record one fragment or more (the fake is pushed one; a real
    // source records by itself).
    virtual void record(Microphone &microphone) = 0;
    // Waits, handling events, until `done()` holds or a bound passes; returns done().
    virtual bool waitUntil(const std::function<bool()> &done) = 0;
    // Handles the events due for a short while, so that late deliveries would show.
    virtual void settle() = 0;
    // Makes the sound server go away under the running stream.
    virtual void loseServer(Microphone &microphone) = 0;
};

using DriverFactory = std::unique_ptr<MicrophoneDriver> (*)();

class MicrophoneContract : public ::testing::TestWithParam<DriverFactory> {
protected:
    void SetUp() override
    {
        driver_ = GetParam()();
        if (const auto problem = driver_->setUp())
            FAIL() << problem->toStdString();
        microphone_ = driver_->make();
        QObject::connect(microphone_.get(), &Microphone::fragment, microphone_.get(),
                         [this](const std::vector<float> &samples) { fragments_.push_back(samples); });
    }
    void TearDown() override
    {
        microphone_.reset();
        driver_.reset();
    }

    bool startAndRecord(std::size_t fragments)
    {
        if (const Outcome<> started = microphone_->start(); !started) {
            ADD_FAILURE() << "start failed: " << started.error().text.toStdString();
            return false;
        }
        const std::size_t target = fragments_.size() + fragments;
        for (std::size_t i = 0; i < fragments; ++i)
            driver_->record(*microphone_);
        return driver_->waitUntil([&] { return fragments_.size() >= target; });
    }

    std::unique_ptr<MicrophoneDriver> driver_;
    std::unique_ptr<Microphone> microphone_;
    std::vector<std::vector<float>> fragments_;
};

TEST_P(MicrophoneContract, IsAuthorisedWhenTheServerHasASource)
{
    EXPECT_TRUE(microphone_->isAuthorised(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(microphone_->isRunning());
}

TEST_P(MicrophoneContract, DeliversFragmentsOfOneHundredMillisecondsAt16kHz)
{
    ASSERT_TRUE(startAndRecord(3));
    EXPECT_TRUE(microphone_->isRunning());
    for (const auto &fragment : fragments_) {
        ASSERT_EQ(fragment.size(), std::size_t(Microphone::kFragmentSamples));
        for (const float sample : fragment)
            ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) <= 1.0f) << sample;
    }
    microphone_->stop();
}

TEST_P(MicrophoneContract, StopEndsDeliveryAtOnce)
{
    ASSERT_TRUE(startAndRecord(1));
    microphone_->stop();
    EXPECT_FALSE(microphone_->isRunning());
    const std::size_t delivered = fragments_.size();
    driver_->record(*microphone_);
    driver_->settle();
    EXPECT_EQ(fragments_.size(), delivered);
    microphone_->stop(); // a second stop is harmless
}

TEST_P(MicrophoneContract, StartWhileRunningKeepsTheStream)
{
    ASSERT_TRUE(startAndRecord(1));
    EXPECT_EQ(problemText(microphone_->start()), std::nullopt);
    EXPECT_TRUE(microphone_->isRunning());
    microphone_->stop();
    EXPECT_FALSE(microphone_->isRunning());
}

TEST_P(MicrophoneContract, RecordsAgainAfterStop)
{
    ASSERT_TRUE(startAndRecord(1));
    microphone_->stop();
    ASSERT_TRUE(startAndRecord(2));
    microphone_->stop();
}

TEST_P(MicrophoneContract, LosingTheServerEndsTheStreamWithAReason)
{
    ASSERT_TRUE(startAndRecord(1));
    std::vector<QString> reasons;
    bool runningWhenFailed = true;
    std::size_t fragmentsAtFailure = 0;
    QObject::connect(microphone_.get(), &Microphone::failed, microphone_.get(), [&](const QString &reason) {
        reasons.push_back(reason);
        runningWhenFailed = microphone_->isRunning();
        fragmentsAtFailure = fragments_.size();
    });
    driver_->loseServer(*microphone_);
    ASSERT_TRUE(driver_->waitUntil([&] { return !reasons.empty(); }));
    driver_->settle();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(reasons.front().isEmpty());
    EXPECT_FALSE(runningWhenFailed);
    EXPECT_FALSE(microphone_->isRunning());
    EXPECT_EQ(fragments_.size(), fragmentsAtFailure);
}

} // namespace ravlo::testing
