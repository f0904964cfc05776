#pragma once

#include "../Microphone.h"

namespace ravlo {

// A scripted microphone for tests: the test decides whether it is authorised and whether a
// start fails, pushes the fragments "recorded" and makes a running stream fail. Fragments and
// failures are emitted at once, on the test's thread. Calls of the code under test are counted.
class FakeMicrophone final : public Microphone {
    Q_OBJECT
public:
    using Microphone::Microphone;

    bool isAuthorised(std::chrono::milliseconds timeout) const override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return running_; }

    // --- scripting ---
    void setAuthorised(bool authorised) { authorised_ = authorised; }
    // Makes every later start() fail with `reason` (none: succeed again).
    void failStarts(std::optional<QString> reason) { startFailure_ = std::move(reason); }
    // Delivers `samples` as one fragment while a stream runs; returns whether it was delivered.
    bool push(const std::vector<float> &samples);
    // Ends a running stream with `reason`, as a vanished server would; returns whether one ran.
    bool fail(const QString &reason);

    int authorisationQueries() const { return authorisationQueries_; }
    int startCount() const { return startCount_; } // successful starts
    int stopCount() const { return stopCount_; }   // stops of a running stream

private:
    bool authorised_ = true;
    bool running_ = false;
    std::optional<QString> startFailure_;
    mutable int authorisationQueries_ = 0;
    int startCount_ = 0;
    int stopCount_ = 0;
};

} // namespace ravlo
