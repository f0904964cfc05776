// The scripted keyring: the contract, its locked and refusing modes, and the bounded pool that
// it shares with the real backend: a call that hangs is timed out and cancelled, its late
// answer is dropped, and the pool never runs more than its two threads.

#include "KeyringContract.h"

#include "keyring/fake/FakeKeyring.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ravlo {
namespace {

using Operation = FakeKeyring::Operation;
using Status = Keyring::Status;
using testing::expectStatus;

const Keyring::Item kItem{QStringLiteral("ai.corvanel.app.account"), QStringLiteral("supabase.user_id")};
constexpr std::chrono::milliseconds kLong{std::chrono::seconds(20)};
// The caller's limit for a call that hangs: it times out whatever the machine's load.
constexpr std::chrono::milliseconds kShort{20};

Keyring::Reply call(FakeKeyring &keyring, Operation operation, std::chrono::milliseconds timeout)
{
    switch (operation) {
    case Operation::lookup:
        return keyring.lookup(kItem, timeout);
    case Operation::update:
        return keyring.update(kItem, "new", timeout);
    case Operation::remove:
        return keyring.remove(kItem, timeout);
    case Operation::add:
        return keyring.add(kItem, QStringLiteral("RAVLO account"), "new", timeout);
    }
    return {};
}

const char *nameOf(Operation operation)
{
    switch (operation) {
    case Operation::lookup:
        return "lookup";
    case Operation::update:
        return "update";
    case Operation::remove:
        return "remove";
    case Operation::add:
        return "add";
    }
    return "";
}

TEST(FakeKeyringTest, KeepsTheKeyringContract)
{
    FakeKeyring keyring;
    testing::checkKeyringContract(keyring, QStringLiteral("ai.corvanel.app.contract"));
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_GT(keyring.calls(), 0);
    EXPECT_EQ(keyring.cancelledCalls(), 0);
}

TEST(FakeKeyringTest, AddKeepsTheLabel)
{
    FakeKeyring keyring;
    expectStatus(keyring.add(kItem, QStringLiteral("RAVLO account"), "v", kLong), Status::ok);
    EXPECT_EQ(keyring.label(kItem), QStringLiteral("RAVLO account"));
}

// Every operation of a locked collection answers interactionNotAllowed and changes nothing.
TEST(FakeKeyringTest, ALockedCollectionAnswersInteractionNotAllowedAndKeepsItsItems)
{
    for (const Operation operation : {Operation::lookup, Operation::update, Operation::remove, Operation::add}) {
        SCOPED_TRACE(nameOf(operation));
        FakeKeyring keyring;
        keyring.put(kItem, "old");
        keyring.setLocked(true);
        const Keyring::Reply reply = call(keyring, operation, kLong);
        expectStatus(reply, Status::interactionNotAllowed);
        EXPECT_TRUE(reply.secret.isEmpty());
        EXPECT_EQ(keyring.secret(kItem), QByteArray("old"));
        keyring.setLocked(false);
        expectStatus(keyring.lookup(kItem, kLong), Status::ok);
    }
}

// A refused operation answers the scripted status and changes nothing; the others still work.
TEST(FakeKeyringTest, ARefusedOperationAnswersItsStatusAndChangesNothing)
{
    struct Case {
        Operation operation;
        Status status;
    };
    const Case cases[] = {
        {Operation::lookup, Status::authenticationFailed},
        {Operation::update, Status::refused},
        {Operation::remove, Status::refused},
        {Operation::remove, Status::interactionNotAllowed},
        {Operation::add, Status::authenticationFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.operation)) + " " + statusName(c.status).toStdString());
        FakeKeyring keyring;
        keyring.put(kItem, "old");
        keyring.refuse(c.operation, c.status);
        expectStatus(call(keyring, c.operation, kLong), c.status);
        EXPECT_EQ(keyring.secret(kItem), QByteArray("old"));
        EXPECT_EQ(keyring.calls(c.operation), 1);
        if (c.operation != Operation::lookup)
            expectStatus(keyring.lookup(kItem, kLong), Status::ok);
    }
}

// A call that hangs gives timedOut and is cancelled; when it ends later its answer is dropped,
// and the next call answers for itself.
TEST(FakeKeyringTest, AHangingCallTimesOutIsCancelledAndItsLateAnswerIsDropped)
{
    for (const Operation operation : {Operation::lookup, Operation::update, Operation::remove, Operation::add}) {
        SCOPED_TRACE(nameOf(operation));
        testApplication();
        FakeKeyring keyring;
        keyring.put(kItem, "old");
        keyring.stall(operation);
        const Keyring::Reply reply = call(keyring, operation, kShort);
        expectStatus(reply, Status::timedOut);
        EXPECT_FALSE(reply.reason.isEmpty());
        EXPECT_EQ(keyring.cancelledCalls(), 1);
        EXPECT_LE(keyring.hangingCalls(), 1);

        // The call hangs, or (on a busy machine) its caller gave up before it began and it
        // never begins; either way it ends once released, and what it did stays done.
        keyring.release();
        ASSERT_TRUE(waitUntil([&] { return keyring.pool().callsAtWork() == 0; }));
        const bool ran = keyring.calls(operation) == 1;
        const bool changes = ran && operation != Operation::lookup;
        EXPECT_EQ(keyring.secret(kItem), !changes                         ? std::optional<QByteArray>("old")
                                         : operation == Operation::remove ? std::nullopt
                                                                          : std::optional<QByteArray>("new"));
        const Keyring::Reply next = keyring.lookup(kItem, kLong);
        expectStatus(next, keyring.secret(kItem) ? Status::ok : Status::notFound);
        EXPECT_EQ(next.secret, keyring.secret(kItem).value_or(QByteArray()));
        EXPECT_EQ(keyring.calls(), ran ? 2 : 1);
    }
}

// Two calls hang and hold both threads: later calls queue, time out and are cancelled without a
// third thread, and never reach the keyring; once the hanging calls end, calls answer again.
TEST(FakeKeyringTest, HangingCallsNeverGrowThePool)
{
    testApplication();
    FakeKeyring keyring;
    keyring.put(kItem, "old");
    keyring.stall(Operation::lookup);
    std::vector<Keyring::Reply> held(2);
    std::vector<std::thread> holders;
    for (Keyring::Reply &reply : held)
        holders.emplace_back([&keyring, &reply] { reply = keyring.lookup(kItem, std::chrono::minutes(10)); });
    ASSERT_TRUE(waitUntil([&] { return keyring.hangingCalls() == 2; }, std::chrono::seconds(30)));

    for (const Operation operation : {Operation::lookup, Operation::update, Operation::remove, Operation::add}) {
        SCOPED_TRACE(nameOf(operation));
        expectStatus(call(keyring, operation, kShort), Status::timedOut);
    }
    EXPECT_EQ(keyring.cancelledCalls(), 4);
    EXPECT_EQ(keyring.pool().threadLimit(), 2);
    EXPECT_EQ(keyring.pool().mostThreadsAtOnce(), 2);
    EXPECT_EQ(keyring.calls(), 2);
    EXPECT_EQ(keyring.secret(kItem), QByteArray("old"));

    keyring.release();
    for (std::thread &holder : holders)
        holder.join();
    for (const Keyring::Reply &reply : held) {
        expectStatus(reply, Status::ok);
        EXPECT_EQ(reply.secret, QByteArray("old"));
    }
    expectStatus(keyring.update(kItem, "after", kLong), Status::ok);
    EXPECT_EQ(keyring.secret(kItem), QByteArray("after"));
    EXPECT_EQ(keyring.calls(), 3); // the timed-out calls were skipped, not run late
    EXPECT_EQ(keyring.pool().mostThreadsAtOnce(), 2);
}

// A keyring destroyed while a call hangs releases it and ends.
TEST(FakeKeyringTest, DestroyingTheKeyringEndsAHangingCall)
{
    testApplication();
    auto keyring = std::make_unique<FakeKeyring>();
    keyring->stall(Operation::lookup);
    expectStatus(keyring->lookup(kItem, kShort), Status::timedOut);
    // The call hangs (or, when its caller gave up before it began, waits to be skipped).
    EXPECT_LE(keyring->hangingCalls(), 1);
    keyring.reset();
}

TEST(KeyringTest, StatusNamesAreTheCaseNames)
{
    EXPECT_EQ(statusName(Status::ok), QStringLiteral("ok"));
    EXPECT_EQ(statusName(Status::notFound), QStringLiteral("notFound"));
    EXPECT_EQ(statusName(Status::interactionNotAllowed), QStringLiteral("interactionNotAllowed"));
    EXPECT_EQ(statusName(Status::authenticationFailed), QStringLiteral("authenticationFailed"));
    EXPECT_EQ(statusName(Status::refused), QStringLiteral("refused"));
    EXPECT_EQ(statusName(Status::timedOut), QStringLiteral("timedOut"));
}

} // namespace
} // namespace ravlo
