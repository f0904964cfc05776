#pragma once

// What the tests of the stored session over the test session's keyring share: the check that a
// keyring answers on the session bus, the store's two items as the keyring holds them, and the
// files a test's folders hold (to look for secrets in them).

#include "services/account/SecureStore.h"

#include "keyring/Keyring.h"
#include "testing/RequireService.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace ravlo::account::testing {

// Ends the test (from its SetUp) unless the session bus has a keyring.
inline void requireSessionKeyring()
{
    RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
        RAVLO_HARNESS_MISSING("no keyring (org.freedesktop.secrets) on the session bus");
}

// The keyring item that holds the store's `key`.
inline Keyring::Item itemOf(SecureStore::Key key)
{
    return {QStringLiteral("ai.corvanel.app.account"), SecureStore::accountText(key)};
}

// Removes both of the store's items from `keyring` (each call allowed `limit`).
inline void removeStoredItems(Keyring &keyring, std::chrono::milliseconds limit)
{
    for (const SecureStore::Key key : {SecureStore::Key::refreshToken, SecureStore::Key::userID}) {
        const Keyring::Reply removed = keyring.remove(itemOf(key), limit);
        ASSERT_TRUE(removed.status == Keyring::Status::ok || removed.status == Keyring::Status::notFound)
            << statusName(removed.status).toStdString() << ": " << removed.reason.toStdString();
    }
}

// What `keyring` itself holds for `key`; none when there is no item.
inline std::optional<QByteArray> storedItem(Keyring &keyring, SecureStore::Key key, std::chrono::milliseconds limit)
{
    const Keyring::Reply found = keyring.lookup(itemOf(key), limit);
    EXPECT_TRUE(found.status == Keyring::Status::ok || found.status == Keyring::Status::notFound)
        << statusName(found.status).toStdString() << ": " << found.reason.toStdString();
    if (found.status != Keyring::Status::ok)
        return std::nullopt;
    return found.secret;
}

// Every regular file below `folder`, as one text.
inline QByteArray filesBelow(const QString &folder)
{
    QByteArray all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll() + '\n';
    }
    return all;
}

} // namespace ravlo::account::testing
