// The built `ravlo` started by the desktop for a callback address of the browser sign-in: it
// hands the address to the running copy (here the test's own single instance, owning the name
// on the session bus) and ends at once with 0, having printed, logged and made nothing, without
// a display. The ctest lock "instance" keeps the other owners of the name away meanwhile.

#include "instance/linux/BusSingleInstance.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace ravlo {
namespace {

constexpr std::chrono::seconds kProcessWait{60};

class CallbackCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(folder_.isValid());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(kConnection); }

    // The environment of a copy the desktop starts, without a display, in folders of the test's.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "RAVLO_INSTANCE_BACKEND"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), folder_.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder_.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("RAVLO_TRACE_SIGNIN"), QStringLiteral("1"));
        return environment;
    }

    // Runs `ravlo` with `arguments` to its end; whether it ended by itself.
    bool run(QProcess &copy, const QStringList &arguments) const
    {
        copy.setProcessEnvironment(environment());
        copy.start(QStringLiteral(RAVLO_APPLICATION), arguments);
        return waitUntil([&] { return copy.state() == QProcess::NotRunning; }, kProcessWait);
    }

    static constexpr QLatin1String kConnection{"ravlo-callback-copy-test"};
    QTemporaryDir folder_;
};

TEST_F(CallbackCopyTest, HandsTheAddressToTheRunningCopyAndEndsSilently)
{
    BusSingleInstance running(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection),
                              {QStringLiteral("settings")}, nullptr);
    std::optional<SingleInstance::Claim> claim;
    QObject::connect(&running, &SingleInstance::claimed, [&](SingleInstance::Claim c) { claim = c; });
    running.claim(QString());
    ASSERT_TRUE(waitUntil([&] { return claim.has_value(); }, kProcessWait));
    ASSERT_EQ(claim, SingleInstance::Claim::owned);
    QStringList heard;
    QObject::connect(&running, &SingleInstance::callbackArrived,
                     [&](const QString &address) { heard.append(address); });

    const QStringList addresses{
        QStringLiteral("ravlo://auth-callback?code=abc%2B1&state=xyz"),
        QStringLiteral("RAVLO://auth-callback#access_token=t&refresh_token=r&state=xyz"),
        QStringLiteral("ravlo:nothing"),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        QProcess copy;
        ASSERT_TRUE(run(copy, {address})) << "the copy did not end";
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 0);
        EXPECT_EQ(copy.readAllStandardOutput(), "");
        EXPECT_EQ(copy.readAllStandardError(), "");
        // The call was answered before the copy ended: the address is here, or on its way in
        // this process's event loop.
        EXPECT_TRUE(waitUntil([&] { return heard.size() == addresses.indexOf(address) + 1; }, kProcessWait));
    }
    EXPECT_EQ(heard, addresses);
    // No data folder, no trace, no preferences: nothing but the hand-over ran.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// With no running copy the address has nowhere to go: the copy ends all the same, silently.
TEST_F(CallbackCopyTest, WithoutARunningCopyTheAddressIsDropped)
{
    QProcess copy;
    ASSERT_TRUE(run(copy, {QStringLiteral("ravlo://auth-callback?code=abc&state=xyz")})) << "the copy did not end";
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    EXPECT_EQ(copy.readAllStandardOutput(), "");
    EXPECT_EQ(copy.readAllStandardError(), "");
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Only a lone address of the scheme is a callback: with anything beside it, or another
// address, the copy is an ordinary one, which needs a display.
TEST_F(CallbackCopyTest, OtherCommandLinesStartAnOrdinaryCopy)
{
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("ravlo://auth-callback?x=1"), QStringLiteral("--open=settings")},
          QStringList{QStringLiteral("https://ravlo.example/auth-callback")},
          QStringList{QStringLiteral("ravlox://auth-callback")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess copy;
        ASSERT_TRUE(run(copy, arguments)) << "the copy did not end";
        EXPECT_EQ(copy.exitCode(), 1);
        EXPECT_EQ(copy.readAllStandardError(), "RAVLO cannot start: it needs an X11 desktop (DISPLAY is not set).\n");
    }
}

} // namespace
} // namespace ravlo
