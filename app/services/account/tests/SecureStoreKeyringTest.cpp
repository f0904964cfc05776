// The keyring store over the keyring of the test session (scripts/test starts
// gnome-keyring-daemon, unlocked, on the session bus): values round-trip through the real
// keyring under the store's service and accounts, and a second process (the probe) finds
// what this one stored, and no longer finds it once it is removed.

#include "SessionKeyring.h"
#include "keyring/linux/SecretKeyring.h"

#include "services/account/SecureStore.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace ravlo::account {
namespace {

using Key = SecureStore::Key;
using Kind = SecureStore::Read::Kind;

// Limits a working keyring meets on a busy machine.
constexpr std::chrono::milliseconds kPatient{std::chrono::seconds(20)};
constexpr int kProbeMilliseconds = 60000;

class SecureStoreKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        testing::requireSessionKeyring();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(home_.isValid());
        savedDataHome_ =
            qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
        SecureStore::resetForTesting();
        SecureStore::setKeyringForTesting(&keyring_);
        SecureStore::setStepTimeoutForTesting(kPatient);
        removeBoth();
        active_ = true;
    }

    void removeBoth() { testing::removeStoredItems(keyring_, kPatient); }
    std::optional<QByteArray> stored(Key key) { return testing::storedItem(keyring_, key, kPatient); }

    void TearDown() override
    {
        if (active_)
            removeBoth();
        SecureStore::setKeyringForTesting(nullptr);
        SecureStore::setStepTimeoutForTesting(std::nullopt);
        SecureStore::resetForTesting();
        if (savedDataHome_)
            qputenv("XDG_DATA_HOME", *savedDataHome_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Runs the probe with `arguments` (on the default keyring layer) and gives its output line.
    QString probe(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("RAVLO_KEYRING_BACKEND"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RAVLO_SECURE_STORE_PROBE), arguments);
        EXPECT_TRUE(process.waitForFinished(kProbeMilliseconds)) << process.errorString().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    SecretKeyring keyring_;

private:
    QTemporaryDir home_;
    std::optional<QByteArray> savedDataHome_;
    bool active_ = false;
};

TEST_F(SecureStoreKeyringTest, AValueRoundTripsThroughTheKeyring)
{
    for (const Key key : {Key::refreshToken, Key::userID}) {
        SCOPED_TRACE(SecureStore::accountText(key).toStdString());
        const QString value = QStringLiteral("value of %1 ✓").arg(SecureStore::accountText(key));
        EXPECT_EQ(SecureStore::read(key, kPatient).kind, Kind::absent);
        SecureStore::set(key, value);
        EXPECT_EQ(stored(key), value.toUtf8());
        EXPECT_EQ(SecureStore::read(key, kPatient), (SecureStore::Read{Kind::found, value}));

        SecureStore::set(key, QStringLiteral("second"));
        EXPECT_EQ(stored(key), QByteArray("second"));
        EXPECT_EQ(SecureStore::read(key, kPatient), (SecureStore::Read{Kind::found, QStringLiteral("second")}));

        SecureStore::remove(key);
        EXPECT_EQ(stored(key), std::nullopt);
        EXPECT_EQ(SecureStore::read(key, kPatient).kind, Kind::absent);

        SecureStore::set(key, value);
        SecureStore::set(key, QString());
        EXPECT_EQ(stored(key), std::nullopt);
    }
}

// What one process stores, the next one reads (a sign-in survives a restart), and after a
// remove it is gone for both.
TEST_F(SecureStoreKeyringTest, AStoredValueSurvivesIntoAnotherProcessUntilRemoved)
{
    SecureStore::set(Key::refreshToken, QStringLiteral("token-from-the-first-process"));
    EXPECT_EQ(probe({QStringLiteral("read"), QStringLiteral("supabase.refresh_token")}),
              QStringLiteral("found token-from-the-first-process"));
    EXPECT_EQ(probe({QStringLiteral("read"), QStringLiteral("supabase.user_id")}), QStringLiteral("absent"));

    EXPECT_EQ(probe({QStringLiteral("set"), QStringLiteral("supabase.user_id"), QStringLiteral("user-from-the-probe")}),
              QStringLiteral("done"));
    EXPECT_EQ(SecureStore::read(Key::userID, kPatient),
              (SecureStore::Read{Kind::found, QStringLiteral("user-from-the-probe")}));

    SecureStore::remove(Key::refreshToken);
    EXPECT_EQ(probe({QStringLiteral("read"), QStringLiteral("supabase.refresh_token")}), QStringLiteral("absent"));
    EXPECT_EQ(probe({QStringLiteral("remove"), QStringLiteral("supabase.user_id")}), QStringLiteral("done"));
    EXPECT_EQ(SecureStore::read(Key::userID, kPatient).kind, Kind::absent);
    EXPECT_EQ(stored(Key::userID), std::nullopt);
}

} // namespace
} // namespace ravlo::account
