// The model's life: background load, load failures, release, rest after idle time (on the
// manual clock) and reload on demand.

#include "RecognizerHost.h"
#include "ManualClock.h"
#include "RestWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace ravlo::helper {
namespace {

// Takes the model's host through load, failure, rest and release without a real model or real
// waiting. The fake decoder answers with the number of samples it got, or with nothing for 8000 or
// fewer, so a reply proves that a decoder ran. The factory counts the decoders it makes and can be
// told to fail first. Tests load through waitUntilLoaded() or simply by decoding, move the manual
// clock by hand, and read status() between steps.
class FakeDecoder : public SpeechDecoder {
public:
    std::string decode(const std::vector<float> &samples) override
    {
        return samples.size() > 8000 ? "heard " + std::to_string(samples.size()) : "";
    }
};

struct Factory {
    // Atomic because the host loads in the background, so the factory may run on another thread
    // than the test that reads the counts.
    std::atomic<int> made{0};
    std::atomic<int> failuresLeft{0};
    // The returned function keeps a pointer to this Factory, so the Factory has to outlive the
    // host. Each test declares it before the host for that reason.
    DecoderFactory make()
    {
        return [this]() -> std::unique_ptr<SpeechDecoder> {
            // A failing call uses up one failure and leaves `made` alone: with failuresLeft = 1
            // the first load throws and the second succeeds with made = 1.
            if (failuresLeft > 0) {
                --failuresLeft;
                throw std::runtime_error("the speech model is missing /models/en-us/mdef");
            }
            ++made;
            return std::make_unique<FakeDecoder>();
        };
    }
};

TEST(RecognizerHostTest, LoadsInTheBackgroundAndRecognises)
{
    testing::ManualClock clock;
    Factory factory;
    RecognizerHost host(factory.make(), clock);
    EXPECT_FALSE(host.status().everLoaded);
    host.startLoading();
    host.waitUntilLoaded(10);
    const RecognizerStatus status = host.status();
    EXPECT_TRUE(status.resident);
    EXPECT_TRUE(status.everLoaded);
    EXPECT_FALSE(status.loading);
    EXPECT_EQ(status.loads, 1);
    EXPECT_EQ(host.decode(std::vector<float>(16000, 0.1F)), "heard 16000");
    EXPECT_EQ(factory.made, 1);
}

TEST(RecognizerHostTest, ReportsALoadFailureAndRecoversOnTheNextLoad)
{
    testing::ManualClock clock;
    Factory factory;
    factory.failuresLeft = 1;
    RecognizerHost host(factory.make(), clock);
    host.startLoading();
    // The inner handler checks the message and throws again, because EXPECT_THROW sees only the
    // type.
    EXPECT_THROW(
        {
            try {
                host.waitUntilLoaded(10);
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "the speech model is missing /models/en-us/mdef");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(host.status().loadError.value_or(""), "the speech model is missing /models/en-us/mdef");
    EXPECT_FALSE(host.status().resident);

    // No explicit reload here: decoding after the failure has to load the model itself and clear
    // the stored error.
    EXPECT_EQ(host.decode(std::vector<float>(9000, 0.1F)), "heard 9000");
    EXPECT_FALSE(host.status().loadError);
    EXPECT_TRUE(host.status().everLoaded);
}

TEST(RecognizerHostTest, RestsAfterItsIdleTimeAndLoadsAgainWhenNeeded)
{
    testing::ManualClock clock;
    Factory factory;
    RecognizerHost host(factory.make(), clock);
    host.waitUntilLoaded(10);
    RestWatch watch(
        host, [] { return 300.0; }, 3600);

    // 299 idle seconds stay under the limit of 300; the 2 more below make 301, and the model
    // rests.
    clock.advance(299);
    EXPECT_FALSE(watch.check());
    EXPECT_NEAR(host.status().idleSeconds, 299, 1e-9);
    clock.advance(2);
    EXPECT_TRUE(watch.check());
    EXPECT_FALSE(host.status().resident);
    EXPECT_EQ(host.status().unloads, 1);
    EXPECT_TRUE(host.status().everLoaded) << "a resting model still counts as ready";

    EXPECT_EQ(host.decode(std::vector<float>(8001, 0.0F)), "heard 8001");
    EXPECT_EQ(host.status().loads, 2);
    clock.advance(200);
    // Ten samples give an empty text but still restart the idle time: at the next check 400
    // seconds have passed since the reload, but only 200 since this decode.
    host.decode(std::vector<float>(10, 0.0F));
    clock.advance(200);
    EXPECT_FALSE(watch.check()) << "a decode counts as use";
}

TEST(RecognizerHostTest, ReleasesOnRequest)
{
    testing::ManualClock clock;
    Factory factory;
    RecognizerHost host(factory.make(), clock);
    // release() tells whether there was a model to let go: false before the first load, true once,
    // then false again until another load.
    EXPECT_FALSE(host.release());
    host.waitUntilLoaded(10);
    EXPECT_TRUE(host.release());
    EXPECT_FALSE(host.release());
    EXPECT_FALSE(host.status().resident);
    host.waitUntilLoaded(10);
    EXPECT_EQ(factory.made, 2);
}

} // namespace
} // namespace ravlo::helper
