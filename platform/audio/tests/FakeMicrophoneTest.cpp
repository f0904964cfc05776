// The scripted microphone passes the contract every backend passes, and delivers whole
// fragments in recording order whatever blocks the test pushes.

#include "MicrophoneContract.h"

#include "audio/fake/FakeMicrophone.h"

#include <numeric>

namespace ravlo::testing {
namespace {

// A block of its own size, as a sound server sends them: more than one fragment, not a whole
// number of them.
constexpr std::size_t kServerBlock = Microphone::kFragmentSamples + 100;

// Drives the fake without an event loop: push() and fail() have delivered their signals by the
// time they return, so waitUntil() can ask done() once and settle() has nothing to handle.
class FakeDriver final : public MicrophoneDriver {
public:
    std::optional<QString> setUp() override { return std::nullopt; }
    std::unique_ptr<Microphone> make() override { return std::make_unique<FakeMicrophone>(); }
    void record(Microphone &microphone) override
    {
        // Each call pushes 1700 samples, so it completes at least one fragment; three calls give
        // three and leave 300 over. The result of push() is ignored because the contract also
        // records after a stop, when the push is refused.
        static_cast<FakeMicrophone &>(microphone).push(std::vector<float>(kServerBlock, 0.25f));
    }
    bool waitUntil(const std::function<bool()> &done) override { return done(); }
    void settle() override {}
    void loseServer(Microphone &microphone) override
    {
        // The contract requires a reason that is not empty.
        static_cast<FakeMicrophone &>(microphone).fail(QStringLiteral("the sound server closed the connection"));
    }
};

std::unique_ptr<MicrophoneDriver> makeFakeDriver()
{
    return std::make_unique<FakeDriver>();
}

// Runs every test of the contract against the fake; the lambda supplies the suffix "fake" in the
// test names.
INSTANTIATE_TEST_SUITE_P(Fake, MicrophoneContract, ::testing::Values(&makeFakeDriver),
                         [](const auto &) { return std::string("fake"); });

class FakeMicrophoneTest : public ::testing::Test {
protected:
    FakeMicrophoneTest()
    {
        // Connected once for the whole test, so it stays in place across stops and restarts; tests
        // that loop over cases clear `fragments` themselves.
        QObject::connect(&microphone, &Microphone::fragment, &microphone,
                         [this](const std::vector<float> &samples) { fragments.push_back(samples); });
    }

    // Every delivered sample, in delivery order.
    std::vector<float> delivered() const
    {
        std::vector<float> all;
        for (const auto &fragment : fragments)
            all.insert(all.end(), fragment.begin(), fragment.end());
        return all;
    }

    FakeMicrophone microphone;
    std::vector<std::vector<float>> fragments;
};

// The block sizes lie below, at and above a fragment's 1600 samples. All cases but the third leave
// a remainder (3300 samples give two fragments and 100 over), which must neither be delivered nor
// turn up in the next case, since all share one microphone.
TEST_F(FakeMicrophoneTest, DeliversWholeFragmentsInOrderWhateverTheBlocks)
{
    struct Case {
        const char *name;
        std::size_t block;   // samples per push
        std::size_t samples; // pushed in all
    };
    const std::vector<Case> cases{
        {"one sample at a time", 1, 3300},
        {"smaller blocks", 1000, 5000},
        {"a fragment each", 1600, 4800},
        {"larger blocks", kServerBlock, 5100},
        {"all at once", 5 * 1600 + 7, 5 * 1600 + 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fragments.clear();
        ASSERT_EQ(problemText(microphone.start()), std::nullopt);
        std::vector<float> recorded(c.samples);
        // Each sample holds its own index, exact in a float at these sizes, so a lost, repeated or
        // swapped sample shows in the comparison.
        std::iota(recorded.begin(), recorded.end(), 0.0f);
        for (std::size_t at = 0; at < recorded.size(); at += c.block)
            ASSERT_TRUE(microphone.push({recorded.begin() + std::ptrdiff_t(at),
                                         recorded.begin() + std::ptrdiff_t(std::min(recorded.size(), at + c.block))}));
        // Integer division drops the remainder: 8007 samples make 5 fragments, and the last 7 are
        // not expected.
        const std::size_t whole = c.samples / Microphone::kFragmentSamples;
        ASSERT_EQ(fragments.size(), whole);
        for (const auto &fragment : fragments)
            EXPECT_EQ(fragment.size(), std::size_t(Microphone::kFragmentSamples));
        EXPECT_EQ(delivered(),
                  std::vector<float>(recorded.begin(),
                                     recorded.begin() + std::ptrdiff_t(whole * Microphone::kFragmentSamples)));
        microphone.stop();
    }
}

// What did not fill a fragment when the stream ended is never delivered, as the real stream
// drops it with its thread.
TEST_F(FakeMicrophoneTest, AnEndedStreamForgetsWhatDidNotFillAFragment)
{
    struct Case {
        const char *name;
        void (*end)(FakeMicrophone &);
    };
    const std::vector<Case> cases{
        {"stop", [](FakeMicrophone &m) { m.stop(); }},
        {"failure", [](FakeMicrophone &m) { m.fail(QStringLiteral("the sound source stopped")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fragments.clear();
        ASSERT_EQ(problemText(microphone.start()), std::nullopt);
        // 1000 samples are 600 short of a fragment, so any that outlived the end of the stream
        // would be completed by the pushes below.
        microphone.push(std::vector<float>(1000, 0.5f));
        c.end(microphone);
        // An ended stream refuses the block.
        EXPECT_FALSE(microphone.push(std::vector<float>(600, 0.5f)));
        ASSERT_EQ(problemText(microphone.start()), std::nullopt);
        microphone.push(std::vector<float>(1000, 0.25f));
        // Had the first 1000 samples been kept, these would make 2000 and a fragment would already
        // be here.
        EXPECT_TRUE(fragments.empty());
        microphone.push(std::vector<float>(600, 0.25f));
        ASSERT_EQ(fragments.size(), 1u);
        // The old stream pushed 0.5 and the new one 0.25, so a single leftover sample would break
        // the equality.
        EXPECT_EQ(fragments.front(), std::vector<float>(Microphone::kFragmentSamples, 0.25f));
        microphone.stop();
    }
}

// One push holds three fragments, and the receiver stops the microphone from inside the first
// delivery. The push must notice this between fragments, yet it still returns true, as the stream
// was running when it was called.
TEST_F(FakeMicrophoneTest, AReceiverThatStopsGetsNoFurtherFragment)
{
    // Qt calls slots in the order they were connected, so the fixture's slot has stored the
    // fragment before this one stops the stream.
    QObject::connect(&microphone, &Microphone::fragment, &microphone, [this] { microphone.stop(); });
    ASSERT_EQ(problemText(microphone.start()), std::nullopt);
    EXPECT_TRUE(microphone.push(std::vector<float>(3 * Microphone::kFragmentSamples, 0.5f)));
    EXPECT_EQ(fragments.size(), 1u);
    EXPECT_FALSE(microphone.isRunning());
}

// A finish hands back what a stop forgets: the samples that do not fill a fragment.
TEST_F(FakeMicrophoneTest, AFinishReturnsThePartialFragment)
{
    ASSERT_TRUE(microphone.start());
    std::vector<float> recorded(Microphone::kFragmentSamples + 700);
    // Counting from 1 keeps zeros out of the recording, so padding in the rest could not pass for
    // a sample.
    std::iota(recorded.begin(), recorded.end(), 1.0f);
    microphone.push(recorded);
    // Of the 2300 samples, 1600 went out as a fragment during the push and 700 come back here.
    const std::vector<float> rest = microphone.finish();
    EXPECT_FALSE(microphone.isRunning());
    // A finish counts as a stop in the fake's tally.
    EXPECT_EQ(microphone.stopCount(), 1);
    std::vector<float> all = delivered();
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, recorded);
    EXPECT_TRUE(microphone.finish().empty()); // nothing runs
}

} // namespace
} // namespace ravlo::testing
