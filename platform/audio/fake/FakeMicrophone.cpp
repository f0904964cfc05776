/*
 * Plays a microphone without a device or a thread. push() collects samples in pending_, cuts whole
 * fragments off and emits them at once; finish() hands out what is left. startCount_ also tells
 * push() whether a receiver restarted the stream during delivery.
 */
#include "FakeMicrophone.h"

namespace ravlo {

bool FakeMicrophone::isAuthorised(std::chrono::milliseconds) const
{
    ++authorisationQueries_;
    return authorised_;
}

Outcome<> FakeMicrophone::start()
{
    if (running_)
        return {};
    if (startFailure_)
        return Problem{*startFailure_};
    running_ = true;
    pending_.clear();
    ++startCount_;
    return {};
}

void FakeMicrophone::stop()
{
    if (!running_)
        return;
    running_ = false;
    pending_.clear();
    ++stopCount_;
}

std::vector<float> FakeMicrophone::finish()
{
    if (!running_)
        return {};
    // Taken before stop(), which clears pending_.
    std::vector<float> rest = std::move(pending_);
    stop();
    return rest;
}

bool FakeMicrophone::push(const std::vector<float> &samples)
{
    if (!running_)
        return false;
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    // With 4000 samples pending, 3200 go out as two fragments and 800 stay.
    const std::size_t whole = pending_.size() - pending_.size() % kFragmentSamples;
    // Copied out before the first emit, because a receiver may change pending_ by calling back
    // into this object.
    std::vector<std::vector<float>> fragments;
    for (std::size_t at = 0; at < whole; at += kFragmentSamples)
        fragments.emplace_back(pending_.begin() + std::ptrdiff_t(at),
                               pending_.begin() + std::ptrdiff_t(at + kFragmentSamples));
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(whole));
    // A receiver may stop the stream, or stop and start it again: the rest is not delivered.
    const int session = startCount_;
    for (const std::vector<float> &next : fragments) {
        if (!running_ || session != startCount_)
            break;
        emit fragment(next);
    }
    return true;
}

bool FakeMicrophone::fail(const QString &reason)
{
    if (!running_)
        return false;
    // Stopped before the signal, so a receiver can call start() again from its slot.
    running_ = false;
    pending_.clear();
    emit failed(reason);
    return true;
}

} // namespace ravlo
