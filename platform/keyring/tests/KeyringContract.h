#pragma once

// What every keyring backend must do, run against the scripted fake and against the Secret
// Service: items are found by both attributes, keep their bytes exactly, and answer notFound
// where there is nothing; update never adds, add replaces, remove removes. Each run uses
// items of its own service, so it does not meet another run's items in a shared keyring.

#include "keyring/Keyring.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ravlo::testing {

// A bound that a working keyring meets even on a busy machine.
inline constexpr std::chrono::milliseconds kContractTimeout{std::chrono::seconds(20)};

inline void expectStatus(const Keyring::Reply &reply, Keyring::Status status)
{
    EXPECT_EQ(statusName(reply.status), statusName(status)) << reply.reason.toStdString();
}

inline void expectSecret(Keyring &keyring, const Keyring::Item &item, const QByteArray &secret)
{
    const Keyring::Reply found = keyring.lookup(item, kContractTimeout);
    expectStatus(found, Keyring::Status::ok);
    EXPECT_EQ(found.secret.toStdString(), secret.toStdString());
}

inline void expectNoItem(Keyring &keyring, const Keyring::Item &item)
{
    const Keyring::Reply found = keyring.lookup(item, kContractTimeout);
    expectStatus(found, Keyring::Status::notFound);
    EXPECT_TRUE(found.secret.isEmpty());
}

inline void checkKeyringContract(Keyring &keyring, const QString &service)
{
    const Keyring::Item token{service, QStringLiteral("supabase.refresh_token")};
    const Keyring::Item user{service, QStringLiteral("supabase.user_id")};
    const Keyring::Item otherService{service + QStringLiteral(".other"), token.account};
    const auto t = kContractTimeout;

    {
        SCOPED_TRACE("nothing stored: every call but add finds nothing, and update adds nothing");
        expectNoItem(keyring, token);
        expectStatus(keyring.update(token, "value", t), Keyring::Status::notFound);
        expectNoItem(keyring, token);
        expectStatus(keyring.remove(token, t), Keyring::Status::notFound);
    }
    {
        SCOPED_TRACE("add, then lookup gives the bytes exactly, for this item only");
        const QByteArray secret = QStringLiteral("r3fresh-tøken ✓").toUtf8();
        expectStatus(keyring.add(token, QStringLiteral("RAVLO account"), secret, t), Keyring::Status::ok);
        expectSecret(keyring, token, secret);
        expectNoItem(keyring, user);
        expectNoItem(keyring, otherService);
    }
    {
        SCOPED_TRACE("update replaces the secret of the existing item");
        expectStatus(keyring.update(token, "second", t), Keyring::Status::ok);
        expectSecret(keyring, token, "second");
    }
    {
        SCOPED_TRACE("add over an existing item replaces it: one remove leaves none");
        expectStatus(keyring.add(token, QStringLiteral("RAVLO account"), "third", t), Keyring::Status::ok);
        expectSecret(keyring, token, "third");
    }
    {
        SCOPED_TRACE("two accounts and two services are four items");
        expectStatus(keyring.add(user, QStringLiteral("RAVLO account"), "user-1", t), Keyring::Status::ok);
        expectStatus(keyring.add(otherService, QStringLiteral("RAVLO account"), "elsewhere", t), Keyring::Status::ok);
        expectSecret(keyring, token, "third");
        expectSecret(keyring, user, "user-1");
        expectSecret(keyring, otherService, "elsewhere");
    }
    {
        SCOPED_TRACE("remove deletes the one item; a second remove finds nothing");
        expectStatus(keyring.remove(token, t), Keyring::Status::ok);
        expectNoItem(keyring, token);
        expectStatus(keyring.remove(token, t), Keyring::Status::notFound);
        expectSecret(keyring, user, "user-1");
        expectSecret(keyring, otherService, "elsewhere");
        expectStatus(keyring.remove(user, t), Keyring::Status::ok);
        expectStatus(keyring.remove(otherService, t), Keyring::Status::ok);
        expectNoItem(keyring, user);
        expectNoItem(keyring, otherService);
    }
}

} // namespace ravlo::testing
