#include "PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace ravlo {
namespace {

constexpr char kApplicationName[] = "RAVLO";

// What a time event needs to end a wait: the flag it sets and the loop it wakes.
struct Deadline {
    pa_threaded_mainloop *mainloop;
    bool passed = false;
};

void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *deadline = static_cast<Deadline *>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->mainloop, 0);
}

struct SourceCount {
    PulseConnection *connection;
    int inputs = 0;
};

void onSourceInfo(pa_context *, const pa_source_info *info, int endOfList, void *userdata)
{
    auto *count = static_cast<SourceCount *>(userdata);
    if (!endOfList && info && info->monitor_of_sink == PA_INVALID_INDEX)
        ++count->inputs;
    count->connection->wake();
}

} // namespace

std::optional<QString> PulseConnection::open(std::chrono::milliseconds timeout)
{
    if (mainloop_)
        return std::nullopt;
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_)
        return QStringLiteral("could not make the sound server's event loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), kApplicationName);
    if (!context_) {
        close();
        return QStringLiteral("could not make a sound server connection");
    }
    pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        close();
        return QStringLiteral("could not start the sound server's event thread");
    }

    lock();
    std::optional<QString> problem;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        problem = QStringLiteral("the sound server does not answer (%1)").arg(errorText());
    } else if (!waitFor([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, timeout)) {
        problem = hasFailed() ? QStringLiteral("the sound server does not answer (%1)").arg(errorText())
                              : QStringLiteral("the sound server did not answer within %1 ms").arg(timeout.count());
    } else {
        ready_ = true;
    }
    unlock();
    if (problem)
        close();
    return problem;
}

void PulseConnection::close()
{
    if (!mainloop_)
        return;
    if (context_) {
        lock();
        lostHandler_ = nullptr;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        unlock();
    }
    // Joins the event thread; nothing of ours runs on it any more.
    pa_threaded_mainloop_stop(mainloop_);
    if (context_)
        pa_context_unref(context_);
    pa_threaded_mainloop_free(mainloop_);
    context_ = nullptr;
    mainloop_ = nullptr;
    ready_ = false;
}

void PulseConnection::lock()
{
    pa_threaded_mainloop_lock(mainloop_);
}

void PulseConnection::unlock()
{
    pa_threaded_mainloop_unlock(mainloop_);
}

void PulseConnection::wake()
{
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseConnection::waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    Deadline deadline{mainloop_};
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(mainloop_);
    pa_time_event *timer = api->time_new(api, &when, &onDeadline, &deadline);
    while (!done() && !deadline.passed && !hasFailed())
        pa_threaded_mainloop_wait(mainloop_);
    api->time_free(timer);
    return done();
}

bool PulseConnection::waitForOperation(pa_operation *operation, std::chrono::milliseconds timeout)
{
    if (!operation)
        return false;
    const bool finished =
        waitFor([operation] { return pa_operation_get_state(operation) == PA_OPERATION_DONE; }, timeout);
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished;
}

std::optional<int> PulseConnection::countInputSources(std::chrono::milliseconds timeout)
{
    SourceCount count{this};
    pa_operation *operation = pa_context_get_source_info_list(context_, &onSourceInfo, &count);
    if (!waitForOperation(operation, timeout))
        return std::nullopt;
    return count.inputs;
}

bool PulseConnection::hasFailed() const
{
    const pa_context_state_t state = pa_context_get_state(context_);
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

QString PulseConnection::errorText() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
}

void PulseConnection::onContextState(pa_context *, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    if (self->ready_ && self->hasFailed() && self->lostHandler_)
        self->lostHandler_();
    self->wake();
}

} // namespace ravlo
