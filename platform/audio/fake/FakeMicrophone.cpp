#include "FakeMicrophone.h"

namespace ravlo {

bool FakeMicrophone::isAuthorised(std::chrono::milliseconds) const
{
    ++authorisationQueries_;
    return authorised_;
}

std::optional<QString> FakeMicrophone::start()
{
    if (running_)
        return std::nullopt;
    if (startFailure_)
        return startFailure_;
    running_ = true;
    ++startCount_;
    return std::nullopt;
}

void FakeMicrophone::stop()
{
    if (!running_)
        return;
    running_ = false;
    ++stopCount_;
}

bool FakeMicrophone::push(const std::vector<float> &samples)
{
    if (!running_)
        return false;
    emit fragment(samples);
    return true;
}

bool FakeMicrophone::fail(const QString &reason)
{
    if (!running_)
        return false;
    running_ = false;
    emit failed(reason);
    return true;
}

} // namespace ravlo
