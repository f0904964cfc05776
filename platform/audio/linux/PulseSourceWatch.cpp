#include "PulseSourceWatch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <utility>

namespace ravlo {

std::optional<QString> PulseSourceWatch::open(std::chrono::milliseconds timeout)
{
    if (auto problem = connection_.open(timeout))
        return problem;
    connection_.lock();
    pa_context *context = connection_.context();
    // Subscribed before the first count, so that no change is missed between the two.
    pa_context_set_subscribe_callback(
        context,
        [](pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *self) {
            onSourceEvent(c, static_cast<int>(type), index, self);
        },
        this);
    if (pa_operation *subscribed = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
        pa_operation_unref(subscribed);
    const std::optional<int> inputs = connection_.countInputSources(timeout);
    if (inputs)
        inputs_ = *inputs;
    connection_.unlock();
    if (!inputs) {
        close();
        return QStringLiteral("the sound server did not list its sources within %1 ms").arg(timeout.count());
    }
    return std::nullopt;
}

void PulseSourceWatch::close()
{
    if (connection_.context()) {
        connection_.lock();
        pa_context_set_subscribe_callback(connection_.context(), nullptr, nullptr);
        connection_.unlock();
    }
    connection_.close();
    counting_ = countAgain_ = false;
}

bool PulseSourceWatch::isWatching()
{
    if (!connection_.context())
        return false;
    connection_.lock();
    const bool failed = connection_.hasFailed();
    connection_.unlock();
    return !failed;
}

int PulseSourceWatch::inputSources()
{
    if (!connection_.context())
        return 0;
    connection_.lock();
    const int inputs = inputs_;
    connection_.unlock();
    return inputs;
}

// On the event thread. Only a source that came or went can change the count; the frequent
// changes of a source's state (suspended, running) and volume cannot.
void PulseSourceWatch::onSourceEvent(pa_context *, int type, uint32_t, void *userdata)
{
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        static_cast<PulseSourceWatch *>(userdata)->recount();
}

// On the event thread: one count at a time; a change during it is counted again afterwards.
void PulseSourceWatch::recount()
{
    if (counting_) {
        countAgain_ = true;
        return;
    }
    pa_operation *listing = pa_context_get_source_info_list(connection_.context(), &onSourceInfo, this);
    if (!listing)
        return;
    pa_operation_unref(listing);
    counting_ = true;
    counted_ = 0;
}

void PulseSourceWatch::onSourceInfo(pa_context *, const pa_source_info *info, int endOfList, void *userdata)
{
    auto *self = static_cast<PulseSourceWatch *>(userdata);
    if (!endOfList) {
        if (info && info->monitor_of_sink == PA_INVALID_INDEX)
            ++self->counted_;
        return;
    }
    self->counting_ = false;
    if (endOfList > 0) // not a failed listing (the connection going away)
        self->inputs_ = self->counted_;
    if (std::exchange(self->countAgain_, false))
        self->recount();
}

} // namespace ravlo
