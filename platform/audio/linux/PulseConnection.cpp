/*
 * Opens a connection to the sound server, waits for it with a time limit and takes it down again.
 * The event loop's thread runs libpulse and its callbacks, which change state and call wake(); a
 * caller holding the lock sleeps in waitFor() until its condition holds. open() has to succeed
 * before locking, waiting or asking for sources, since these use loop_ and context_ unchecked.
 * close() undoes open() at whatever step it stopped.
 */
#include "PulseConnection.h"

#include "PulseEventLoop.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>

namespace ravlo {
namespace {

constexpr char kApplicationName[] = "RAVLO";

struct SourceCount {
    PulseConnection *connection;
    int inputs = 0;
};

void onSourceInfo(pa_context *, const pa_source_info *info, int endOfList, void *userdata)
{
    auto *count = static_cast<SourceCount *>(userdata);
    // monitor_of_sink is a valid index just for monitors; the closing call with endOfList set
    // carries no source.
    if (!endOfList && info && info->monitor_of_sink == PA_INVALID_INDEX)
        ++count->inputs;
    count->connection->wake();
}

} // namespace

PulseConnection::PulseConnection() = default;

PulseConnection::~PulseConnection()
{
    close();
}

std::optional<QString> PulseConnection::open(std::chrono::milliseconds timeout)
{
    if (loop_)
        return std::nullopt;
    loop_ = PulseEventLoop::create();
    if (!loop_)
        return QStringLiteral("could not make the sound server's event loop");
    context_ = pa_context_new(loop_->api(), kApplicationName);
    if (!context_) {
        close();
        return QStringLiteral("could not make a sound server connection");
    }
    pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
    if (!loop_->start()) {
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
        // Set only now, so a connection that fails while opening is reported by the return value
        // and not by the lost handler.
        ready_ = true;
    }
    unlock();
    // Comes after unlock(), because close() takes the lock itself and joins the event thread,
    // which needs it to finish.
    if (problem)
        close();
    return problem;
}

void PulseConnection::close()
{
    if (!loop_)
        return;
    if (context_) {
        lock();
        lostHandler_ = nullptr;
        // Removed first, since disconnecting changes the state and would call back into this
        // object.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        unlock();
    }
    // Joins the event thread; nothing of ours runs on it any more.
    loop_->stop();
    // The context uses the loop's API, so it is released before the loop is.
    if (context_)
        pa_context_unref(context_);
    loop_.reset();
    context_ = nullptr;
    ready_ = false;
}

void PulseConnection::lock()
{
    loop_->lock();
}

void PulseConnection::unlock()
{
    loop_->unlock();
}

void PulseConnection::wake()
{
    loop_->signal();
}

void PulseConnection::setBatchedReads(bool on)
{
    loop_->setBatchedReads(on);
}

bool PulseConnection::waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    // Fixed once, so wake-ups that find the condition unmet don't stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && !hasFailed())
        if (!loop_->waitUntil(deadline))
            break;
    // Asked again, so a condition met just as time ran out still counts.
    return done();
}

bool PulseConnection::waitForOperation(pa_operation *operation, std::chrono::milliseconds timeout)
{
    if (!operation)
        return false;
    const bool finished =
        waitFor([operation] { return pa_operation_get_state(operation) == PA_OPERATION_DONE; }, timeout);
    // A late callback must not reach userdata that has gone: countInputSources() keeps its count
    // on the stack.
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
