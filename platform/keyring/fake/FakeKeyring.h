#pragma once

#include "keyring/BoundedCalls.h"
#include "keyring/Keyring.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace ravlo {

// The scripted keyring of the tests: an in-memory keyring behind the same bounded pool as the
// real one, which a test can make slow (a call hangs until release(), so that its caller times
// out), refusing (an operation answers a failure and changes nothing), or locked (reads answer
// interactionNotAllowed and writes are refused the same way), and which counts the calls
// that reached it. Scripting and inspection are safe from any thread.
class FakeKeyring : public Keyring {
    Q_OBJECT
public:
    enum class Operation { lookup, update, remove, add };

    explicit FakeKeyring(QObject *parent = nullptr);
    ~FakeKeyring() override; // releases every hanging call first

    Reply lookup(const Item &item, std::chrono::milliseconds timeout) override;
    Reply update(const Item &item, const QByteArray &secret, std::chrono::milliseconds timeout) override;
    Reply remove(const Item &item, std::chrono::milliseconds timeout) override;
    Reply add(const Item &item, const QString &label, const QByteArray &secret,
              std::chrono::milliseconds timeout) override;

    // From now on `operation` answers `status` (not ok) and changes nothing.
    void refuse(Operation operation, Status status = Status::refused);
    // From now on `operation` hangs, ignoring cancellation, until release().
    void stall(Operation operation);
    // Ends every stall: hanging calls go on (their callers may have stopped waiting) and later
    // calls answer at once. Refusals stay.
    void release();
    // Locks or unlocks the collection (no call ever unlocks it).
    void setLocked(bool locked);

    // The items held, as a test puts them in or finds them.
    void put(const Item &item, const QByteArray &secret, const QString &label = {});
    std::optional<QByteArray> secret(const Item &item) const;
    QString label(const Item &item) const;
    int itemCount() const;

    // The calls that reached the keyring's work, by operation and in all.
    int calls(Operation operation) const;
    int calls() const;
    // Calls hanging now; calls whose caller asked to cancel them.
    int hangingCalls() const;
    int cancelledCalls() const;
    // The pool's limit and the most calls it ran at once.
    const BoundedCalls &pool() const { return pool_; }

private:
    using Key = std::pair<QString, QString>;
    struct Stored {
        QByteArray secret;
        QString label;
    };

    Reply bounded(Operation operation, std::chrono::milliseconds timeout, std::function<Reply()> work);
    // Counts the call, hangs while its operation is stalled; a refusal when the script says so.
    std::optional<Reply> enter(Operation operation);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<Key, Stored> items_;
    std::map<Operation, Status> refusals_;
    std::set<Operation> stalled_;
    bool locked_ = false;
    std::map<Operation, int> callCounts_;
    int hanging_ = 0;
    int cancelled_ = 0;
    BoundedCalls pool_{2}; // last: destroyed first, while the rest is still there
};

} // namespace ravlo
