// The keyring of the test session (scripts/test starts gnome-keyring-daemon, unlocked, on the
// session bus): the contract, and the items as other Secret Service clients see them.

#include "KeyringContract.h"

#include "keyring/linux/SecretKeyring.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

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

// Runs the probe in a session bus of its own (dbus-run-session), with HOME in a folder of its
// own, and gives what it printed; `command` is the shell command that dbus-run-session runs, in
// which "$0" is the probe and "$1" gnome-keyring-daemon.
std::string probeInASessionOfItsOwn(const QString &command)
{
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (session.isEmpty() || daemon.isEmpty()) {
        ADD_FAILURE() << "dbus-run-session or gnome-keyring-daemon is not installed";
        return {};
    }
    QTemporaryDir home;
    EXPECT_TRUE(home.isValid());
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    probe.setProcessEnvironment(environment);
    probe.start(session, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), command,
                          QStringLiteral(RAVLO_KEYRING_PROBE), daemon});
    EXPECT_TRUE(probe.waitForFinished(180000)) << probe.errorString().toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toStdString();
}

// A locked collection, on a keyring of the probe's own (locking the shared one would stop
// the other tests): every call answers interactionNotAllowed at once, nothing asks to unlock
// it, and no prompter appears.
TEST(SecretKeyringAloneTest, ALockedCollectionIsNeverUnlocked)
{
    EXPECT_EQ(probeInASessionOfItsOwn(QStringLiteral("printf testpw | \"$1\" --foreground --unlock "
                                                     "--components=secrets >/dev/null 2>&1 & exec \"$0\" locked")),
              "add-unlocked ok\n"
              "lookup interactionNotAllowed\n"
              "update interactionNotAllowed\n"
              "remove interactionNotAllowed\n"
              "add interactionNotAllowed\n"
              "lookup-missing notFound\n"
              "prompts 0");
}

// A Secret Service that takes calls and never answers: each call times out, also when more
// calls come than the pool has threads, and the layer then ends, since the time-outs cancelled
// the calls that hung.
TEST(SecretKeyringAloneTest, CallsToAServiceThatNeverAnswersTimeOutAndAreCancelled)
{
    EXPECT_EQ(probeInASessionOfItsOwn(QStringLiteral("exec \"$0\" stalled")), "lookup timedOut\n"
                                                                              "lookup timedOut\n"
                                                                              "lookup timedOut\n"
                                                                              "update timedOut\n"
                                                                              "remove timedOut\n"
                                                                              "add timedOut\n"
                                                                              "ended");
}

} // namespace
} // namespace ravlo
