// The keyring of the test session (scripts/test starts gnome-keyring-daemon, unlocked, on the
// session bus): the contract, and the items as other Secret Service clients see them.

#include "KeyringContract.h"

#include "keyring/linux/SecretKeyring.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ravlo {
namespace {

using testing::expectStatus;
using testing::kContractTimeout;

class SecretKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            RAVLO_HARNESS_MISSING("no keyring (org.freedesktop.secrets) on the session bus");
    }

    // A service of this process's own, so that tests running at once never share items.
    static QString service(const char *name)
    {
        return QStringLiteral("ai.corvanel.app.test.%1.%2").arg(QCoreApplication::applicationPid()).arg(name);
    }
};

TEST_F(SecretKeyringTest, KeepsTheKeyringContract)
{
    SecretKeyring keyring;
    testing::checkKeyringContract(keyring, service("contract"));
}

// Two keyring objects (as two runs of the application) see the same items.
TEST_F(SecretKeyringTest, AnItemAddedByOneClientIsFoundByAnother)
{
    const Keyring::Item item{service("shared"), QStringLiteral("supabase.user_id")};
    {
        SecretKeyring writer;
        expectStatus(writer.add(item, QStringLiteral("RAVLO account"), "user-42", kContractTimeout),
                     Keyring::Status::ok);
    }
    SecretKeyring reader;
    const Keyring::Reply found = reader.lookup(item, kContractTimeout);
    expectStatus(found, Keyring::Status::ok);
    EXPECT_EQ(found.secret, QByteArray("user-42"));
    expectStatus(reader.remove(item, kContractTimeout), Keyring::Status::ok);
    expectStatus(reader.lookup(item, kContractTimeout), Keyring::Status::notFound);
}

// Many calls at once from several threads share the pool of two and all answer.
TEST_F(SecretKeyringTest, CallsFromManyThreadsAllAnswer)
{
    SecretKeyring keyring;
    const Keyring::Item item{service("threads"), QStringLiteral("supabase.refresh_token")};
    expectStatus(keyring.add(item, QStringLiteral("RAVLO account"), "token", kContractTimeout), Keyring::Status::ok);
    std::vector<Keyring::Reply> replies(8);
    std::vector<std::thread> threads;
    for (Keyring::Reply &reply : replies)
        threads.emplace_back([&] { reply = keyring.lookup(item, kContractTimeout); });
    for (std::thread &thread : threads)
        thread.join();
    for (const Keyring::Reply &reply : replies) {
        expectStatus(reply, Keyring::Status::ok);
        EXPECT_EQ(reply.secret, QByteArray("token"));
    }
    expectStatus(keyring.remove(item, kContractTimeout), Keyring::Status::ok);
}

} // namespace
} // namespace ravlo
