#include "PulseMicrophone.h"

#include "PulseConnection.h"
#include "PulseRecordStream.h"
#include "PulseSourceWatch.h"

namespace ravlo {

PulseMicrophone::PulseMicrophone(QObject *parent) : PulseMicrophone(StreamRequest(), parent)
{}

PulseMicrophone::PulseMicrophone(StreamRequest request, QObject *parent) : Microphone(parent), request_(request)
{}

PulseMicrophone::~PulseMicrophone()
{
    stop();
}

bool PulseMicrophone::isAuthorised(std::chrono::milliseconds timeout) const
{
    const std::lock_guard lock(sourcesMutex_);
    if (sources_ && !sources_->isWatching())
        sources_.reset();
    if (!sources_) {
        auto watch = std::make_unique<PulseSourceWatch>();
        if (watch->open(timeout))
            return false;
        sources_ = std::move(watch);
    }
    const bool authorised = sources_->inputSources() > 0;
    if (!authorised)
        sources_.reset(); // kept only while there is an input to follow
    return authorised;
}

Outcome<> PulseMicrophone::start()
{
    if (stream_)
        return {};
    {
        // The stream has a connection of its own; the check's is made again by the next check.
        const std::lock_guard lock(sourcesMutex_);
        sources_.reset();
    }
    const quint64 session = ++session_;
    // Both handlers run on the stream's event thread; they only queue a call to this object,
    // which outlives the thread (stop() joins it).
    auto stream = std::make_unique<PulseRecordStream>(
        [this, session](std::vector<float> samples) {
            {
                const std::lock_guard lock(inFlightMutex_);
                inFlight_.push_back({session, std::move(samples)});
            }
            QMetaObject::invokeMethod(
                this, [this, session] { deliver(session); }, Qt::QueuedConnection);
        },
        [this, session](const QString &reason) {
            QMetaObject::invokeMethod(
                this, [this, session, reason] { handleFailure(session, reason); }, Qt::QueuedConnection);
        });
    if (auto problem = stream->open(request_.rate, request_.channels, kStartTimeout))
        return Problem{std::move(*problem)};
    stream_ = std::move(stream);
    return {};
}

void PulseMicrophone::stop()
{
    if (!stream_)
        return;
    stream_->close();
    stream_.reset();
    takeInFlight();
}

std::vector<float> PulseMicrophone::finish()
{
    if (!stream_)
        return {};
    const std::vector<float> last = stream_->finish(kFinishTimeout);
    stream_.reset();
    std::vector<float> rest = takeInFlight();
    rest.insert(rest.end(), last.begin(), last.end());
    return rest;
}

// Once the stream has ended: the samples of every fragment whose call has not run, in order.
std::vector<float> PulseMicrophone::takeInFlight()
{
    const std::lock_guard lock(inFlightMutex_);
    std::vector<float> samples;
    for (const InFlight &fragment : inFlight_)
        samples.insert(samples.end(), fragment.samples.begin(), fragment.samples.end());
    inFlight_.clear();
    return samples;
}

// The queued call of one fragment: the oldest in flight of its session is its own, unless a
// stop or a finish has taken it since.
void PulseMicrophone::deliver(quint64 session)
{
    std::vector<float> samples;
    {
        const std::lock_guard lock(inFlightMutex_);
        if (inFlight_.empty() || inFlight_.front().session != session)
            return;
        samples = std::move(inFlight_.front().samples);
        inFlight_.pop_front();
    }
    if (session == session_ && stream_)
        emit fragment(samples);
}

void PulseMicrophone::handleFailure(quint64 session, const QString &reason)
{
    if (session != session_ || !stream_)
        return;
    stop();
    emit failed(reason);
}

} // namespace ravlo
