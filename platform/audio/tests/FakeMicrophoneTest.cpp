// The scripted microphone passes the contract every backend passes.

#include "MicrophoneContract.h"

#include "audio/fake/FakeMicrophone.h"

namespace ravlo::testing {
namespace {

class FakeDriver final : public MicrophoneDriver {
public:
    std::optional<QString> setUp() override { return std::nullopt; }
    std::unique_ptr<Microphone> make() override { return std::make_unique<FakeMicrophone>(); }
    void record(Microphone &microphone) override
    {
        static_cast<FakeMicrophone &>(microphone).push(std::vector<float>(Microphone::kFragmentSamples, 0.25f));
    }
    bool waitUntil(const std::function<bool()> &done) override { return done(); }
    void settle() override {}
    void loseServer(Microphone &microphone) override
    {
        static_cast<FakeMicrophone &>(microphone).fail(QStringLiteral("the sound server closed the connection"));
    }
};

std::unique_ptr<MicrophoneDriver> makeFakeDriver()
{
    return std::make_unique<FakeDriver>();
}

INSTANTIATE_TEST_SUITE_P(Fake, MicrophoneContract, ::testing::Values(&makeFakeDriver),
                         [](const auto &) { return std::string("fake"); });

} // namespace
} // namespace ravlo::testing
