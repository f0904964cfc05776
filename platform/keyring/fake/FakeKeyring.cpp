/*
 * Answers keyring calls from an in-memory map while following a test's script. An operation goes
 * through bounded(), which hands the pool a job: enter() counts the call, waits out a stall and
 * returns a scripted refusal if there is one, and otherwise the operation's own lambda checks the
 * lock and touches the items. One mutex guards the items, the script and the counters, which the
 * pool's threads and the test's threads share. enter() gives that mutex up before the lambda takes
 * it again, so the script may change between the two steps.
 */
#include "FakeKeyring.h"

namespace ravlo {

namespace {

Keyring::Reply answer(Keyring::Status status, const char *reason)
{
    return {status, {}, QString::fromLatin1(reason)};
}

Keyring::Reply locked()
{
    return answer(Keyring::Status::interactionNotAllowed, "the collection is locked");
}

Keyring::Reply absent()
{
    return answer(Keyring::Status::notFound, "no such item");
}

} // namespace

FakeKeyring::FakeKeyring(QObject *parent) : Keyring(parent)
{}

FakeKeyring::~FakeKeyring()
{
    // Must come before the members go: pool_ is destroyed first, and a job still waiting in
    // enter() would then have nobody left to wake it.
    release();
}

Keyring::Reply FakeKeyring::lookup(const Item &item, std::chrono::milliseconds timeout)
{
    // The job keeps its own copy of the item, because after a time-out it can outlive the caller's
    // reference.
    return bounded(Operation::lookup, timeout, [this, item]() -> Reply {
        const std::lock_guard lock(mutex_);
        // Tested before the search, so a missing item in a locked collection reads as
        // interactionNotAllowed, not notFound.
        if (locked_)
            return locked();
        const auto found = items_.find({item.service, item.account});
        if (found == items_.end())
            return absent();
        return {Status::ok, found->second.secret, {}};
    });
}

Keyring::Reply FakeKeyring::update(const Item &item, const QByteArray &secret, std::chrono::milliseconds timeout)
{
    return bounded(Operation::update, timeout, [this, item, secret]() -> Reply {
        const std::lock_guard lock(mutex_);
        if (locked_)
            return locked();
        const auto found = items_.find({item.service, item.account});
        if (found == items_.end())
            return absent();
        // Assigns the secret alone; the label given by add() or put() stays.
        found->second.secret = secret;
        return {Status::ok, {}, {}};
    });
}

Keyring::Reply FakeKeyring::remove(const Item &item, std::chrono::milliseconds timeout)
{
    return bounded(Operation::remove, timeout, [this, item]() -> Reply {
        const std::lock_guard lock(mutex_);
        if (locked_)
            return locked();
        if (items_.erase({item.service, item.account}) == 0)
            return absent();
        return {Status::ok, {}, {}};
    });
}

Keyring::Reply FakeKeyring::add(const Item &item, const QString &label, const QByteArray &secret,
                                std::chrono::milliseconds timeout)
{
    return bounded(Operation::add, timeout, [this, item, label, secret]() -> Reply {
        const std::lock_guard lock(mutex_);
        if (locked_)
            return locked();
        // Inserts or overwrites, and unlike update() replaces the label too.
        items_[{item.service, item.account}] = {secret, label};
        return {Status::ok, {}, {}};
    });
}

Keyring::Reply FakeKeyring::bounded(Operation operation, std::chrono::milliseconds timeout, std::function<Reply()> work)
{
    return pool_.run(
        [this, operation, work = std::move(work)] {
            if (std::optional<Reply> refusal = enter(operation))
                return *refusal;
            return work();
        },
        [this] {
            // Cancelling just counts: it does not wake a stalled job, which hangs on until
            // release().
            const std::lock_guard lock(mutex_);
            ++cancelled_;
        },
        timeout);
}

std::optional<Keyring::Reply> FakeKeyring::enter(Operation operation)
{
    std::unique_lock lock(mutex_);
    // Counted before the stall and the refusal, so hanging and refused calls are included.
    ++callCounts_[operation];
    if (stalled_.count(operation) != 0) {
        ++hanging_;
        // The wait gives up the mutex while it sleeps, so release() and the inspectors can take
        // it. The condition is tested again on each wake-up, as the operation may have been
        // stalled anew.
        released_.wait(lock, [&] { return stalled_.count(operation) == 0; });
        --hanging_;
    }
    // Read after the wait, so a refusal scripted while the call hangs still applies to it.
    if (const auto refusal = refusals_.find(operation); refusal != refusals_.end())
        return answer(refusal->second, "the keyring refused the call");
    return std::nullopt;
}

void FakeKeyring::refuse(Operation operation, Status status)
{
    const std::lock_guard lock(mutex_);
    refusals_[operation] = status;
}

void FakeKeyring::stall(Operation operation)
{
    const std::lock_guard lock(mutex_);
    stalled_.insert(operation);
}

void FakeKeyring::release()
{
    {
        const std::lock_guard lock(mutex_);
        stalled_.clear();
    }
    // Wakes all waiters, since jobs of different operations may share this condition, and does so
    // after the mutex is given up so that they can take it.
    released_.notify_all();
}

void FakeKeyring::setLocked(bool locked)
{
    const std::lock_guard lock(mutex_);
    locked_ = locked;
}

void FakeKeyring::put(const Item &item, const QByteArray &secret, const QString &label)
{
    const std::lock_guard lock(mutex_);
    // Bypasses the pool, the lock flag and the counters, so a test can fill even a locked
    // collection.
    items_[{item.service, item.account}] = {secret, label};
}

std::optional<QByteArray> FakeKeyring::secret(const Item &item) const
{
    const std::lock_guard lock(mutex_);
    const auto found = items_.find({item.service, item.account});
    if (found == items_.end())
        return std::nullopt;
    return found->second.secret;
}

QString FakeKeyring::label(const Item &item) const
{
    const std::lock_guard lock(mutex_);
    const auto found = items_.find({item.service, item.account});
    return found == items_.end() ? QString() : found->second.label;
}

int FakeKeyring::itemCount() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
}

int FakeKeyring::calls(Operation operation) const
{
    const std::lock_guard lock(mutex_);
    const auto found = callCounts_.find(operation);
    return found == callCounts_.end() ? 0 : found->second;
}

int FakeKeyring::calls() const
{
    const std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto &[operation, count] : callCounts_)
        total += count;
    return total;
}

int FakeKeyring::hangingCalls() const
{
    const std::lock_guard lock(mutex_);
    return hanging_;
}

int FakeKeyring::cancelledCalls() const
{
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

} // namespace ravlo
