#pragma once

#include "../Microphone.h"

#include <optional>

namespace ravlo {

// A scripted microphone for tests: the test decides whether it is authorised and whether a
// start fails, pushes the samples "recorded" and makes a running stream fail. As the real
// microphone does, it delivers only whole fragments of kFragmentSamples, whatever blocks the
// samples are pushed in: the samples that do not fill a fragment wait for the next push, a
// finish returns them, and a stop, a failure or a new start forgets them. Fragments and failures are emitted at once,
// on the test's thread. Calls of the code under test are counted.
class FakeMicrophone final : public Microphone {
    Q_OBJECT
public:
    using Microphone::Microphone;

    bool isAuthorised(std::chrono::milliseconds timeout) const override;
    Outcome<> start() override;
    void stop() override;
    std::vector<float> finish() override;
    bool isRunning() const override { return running_; }

    // --- scripting ---
    void setAuthorised(bool authorised) { authorised_ = authorised; }
    // Makes every later start() fail with `reason` (none: succeed again).
    void failStarts(std::optional<QString> reason) { startFailure_ = std::move(reason); }
    // Records `samples` while a stream runs and delivers every fragment they complete, oldest
    // first; returns whether a stream ran to take them.
    bool push(const std::vector<float> &samples);
    // Ends a running stream with `reason`, as a vanished server would; returns whether one ran.
    bool fail(const QString &reason);

    int authorisationQueries() const { return authorisationQueries_; }
    int startCount() const { return startCount_; } // successful starts
    int stopCount() const { return stopCount_; }   // stops and finishes of a running stream

private:
    bool authorised_ = true;
    bool running_ = false;
    std::optional<QString> startFailure_;
    std::vector<float> pending_; // recorded samples that do not fill a fragment yet
    mutable int authorisationQueries_ = 0;
    int startCount_ = 0;
    int stopCount_ = 0;
};

} // namespace ravlo
