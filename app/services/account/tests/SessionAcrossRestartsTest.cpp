// The session across restarts, over the keyring of the test session (scripts/test starts
// gnome-keyring-daemon, unlocked, on the session bus). Each start of the application is a
// process of its own, the probe (SessionProbe.cpp), on the same keyring, the same local account
// service and folders of the test's: what one start signs in, the next resumes by one refresh
// of the stored token, and after a sign-out neither the keyring nor a later start knows of a
// session, also when the sign-out comes while the refresh's answer is held back. No secret the
// service issued or was given reaches the folders, the trace or the output of a start. The
// ctest lock "account_keyring" keeps the other tests of the store's items away meanwhile.

#include "SessionKeyring.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "keyring/linux/SecretKeyring.h"

#include "services/account/SecureStore.h"
#include "services/account/testing/TestAccountService.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ravlo::account {
namespace {

using namespace std::chrono_literals;
using Key = SecureStore::Key;
using ravlo::testing::TestAccountService;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse battery");
const QString kFeed = QStringLiteral("https://updates.example.com/enterprise/appcast.xml");
// Bounds that a working probe, keyring and service meet on a busy machine.
constexpr std::chrono::seconds kProcessWait{120};
constexpr std::chrono::milliseconds kPatient{20s};

// One start of the application: the probe, answering one line per command until it quits.
class Start {
public:
    Start(const QProcessEnvironment &environment, const QStringList &arguments)
    {
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(RAVLO_SESSION_PROBE), arguments);
    }
    ~Start()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Start(const Start &) = delete;
    Start &operator=(const Start &) = delete;

    // Sends `lines` and gives the answer (empty when none came).
    QString ask(const QStringList &lines)
    {
        if (!waitUntil([&] { return process_.state() != QProcess::Starting; }, kProcessWait) ||
            process_.state() != QProcess::Running) {
            ADD_FAILURE() << "the probe did not start: " << process_.errorString().toStdString();
            return {};
        }
        for (const QString &line : lines)
            process_.write(line.toUtf8() + '\n');
        const bool answered =
            waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, kProcessWait);
        if (!answered || !process_.canReadLine()) {
            ADD_FAILURE() << "the probe did not answer " << lines.front().toStdString();
            return {};
        }
        const QByteArray line = process_.readLine();
        output_ += line;
        return QString::fromUtf8(line).trimmed();
    }

    // Ends the probe; whether it ended by itself with 0.
    bool quit()
    {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, kProcessWait))
            return false;
        output_ += process_.readAllStandardOutput();
        output_ += process_.readAllStandardError();
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0) << output_.toStdString();
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    // Everything the probe wrote on its standard output and error so far.
    const QByteArray &output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
};

class SessionAcrossRestartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        testing::requireSessionKeyring();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(home_.isValid());
        removeBoth();
        active_ = true;
    }

    void removeBoth() { testing::removeStoredItems(keyring_, kPatient); }
    std::optional<QString> stored(Key key)
    {
        const std::optional<QByteArray> secret = testing::storedItem(keyring_, key, kPatient);
        return secret ? std::optional(QString::fromUtf8(*secret)) : std::nullopt;
    }

    void TearDown() override
    {
        if (active_)
            removeBoth();
    }

    // A new start of the application, on the session's keyring and the test's folders.
    std::unique_ptr<Start> start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("RAVLO_KEYRING_BACKEND"));
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(name), home_.filePath(QLatin1String(name)));
        environment.insert(QStringLiteral("RAVLO_TEST_CA_FILE"), service.caFile());
        environment.insert(QStringLiteral("RAVLO_TRACE_SIGNIN"), QStringLiteral("1"));
        auto started = std::make_unique<Start>(environment, QStringList{service.address(), service.publishableKey()});
        return started;
    }

    // Runs a start through `commands` and quits it, keeping its output; gives its answers.
    QStringList run(const std::vector<QStringList> &commands)
    {
        const std::unique_ptr<Start> started = start();
        QStringList answers;
        for (const QStringList &command : commands)
            answers.append(started->ask(command));
        EXPECT_TRUE(started->quit()) << "the start did not end by itself";
        outputs_ += started->output();
        return answers;
    }

    std::vector<TestAccountService::Request> refreshes() const
    {
        std::vector<TestAccountService::Request> found;
        for (const TestAccountService::Request &request : service.requestsTo(QStringLiteral("/auth/v1/token")))
            if (request.query == QLatin1String("grant_type=refresh_token"))
                found.push_back(request);
        return found;
    }

    // Signs in with the password in a start of its own, and gives the user's id.
    QString signedInByAnEarlierStart()
    {
        const QString id = service.addUser(kEmail, kPassword);
        EXPECT_EQ(run({{QStringLiteral("sign-in ") + kEmail, kPassword}}), QStringList{"signed-in " + id});
        EXPECT_EQ(stored(Key::userID), id);
        EXPECT_TRUE(stored(Key::refreshToken).has_value());
        return id;
    }

    QByteArray trace() const
    {
        QFile file(home_.filePath(QStringLiteral("XDG_DATA_HOME/Corvanel/logs/signin.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // No secret the service issued or was given (the tokens, the password) reaches the folders,
    // the trace or the starts' output.
    void expectNoSecretLeft()
    {
        const QByteArray files = testing::filesBelow(home_.path());
        const QByteArray traced = trace();
        EXPECT_TRUE(traced.contains("===== RAVLO probe started")) << "the starts wrote no trace";
        const QStringList secrets = service.secretsIssued();
        EXPECT_TRUE(secrets.contains(kPassword));
        for (const QString &secret : secrets) {
            SCOPED_TRACE(secret.toStdString());
            ASSERT_FALSE(secret.isEmpty());
            EXPECT_FALSE(files.contains(secret.toUtf8()));
            EXPECT_FALSE(traced.contains(secret.toUtf8()));
            EXPECT_FALSE(outputs_.contains(secret.toUtf8()));
        }
    }

    TestAccountService service;
    SecretKeyring keyring_;
    QTemporaryDir home_;
    QByteArray outputs_; // what every start wrote
    bool active_ = false;
};

// Signed in by one start, the next resumes the session with one refresh and signs out, after
// which the keyring holds neither item and a further start is signed out.
TEST_F(SessionAcrossRestartsTest, TheNextStartResumesByOneRefreshAndItsSignOutEndsTheSession)
{
    service.setFeedUrl(kFeed);
    signedInByAnEarlierStart();
    const std::optional<QString> firstToken = stored(Key::refreshToken);
    EXPECT_TRUE(refreshes().empty());

    const QStringList resumed = run({{"feed"}, {"feed"}, {"sign-out"}});
    EXPECT_EQ(resumed, (QStringList{"feed " + kFeed, "feed " + kFeed, "signed-out"}));
    const std::vector<TestAccountService::Request> refreshed = refreshes();
    ASSERT_EQ(refreshed.size(), 1u) << "the stored session was not resumed by one refresh";
    EXPECT_EQ(QJsonDocument::fromJson(refreshed[0].body).object().value("refresh_token").toString(), firstToken);
    // The sign-out told the service, with the token the refresh gave.
    const auto feeds = service.requestsTo(QStringLiteral("/functions/v1/enterprise-download"));
    const auto logouts = service.requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(feeds.size(), 2u);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].headers.at("authorization"), feeds[1].headers.at("authorization"));
    EXPECT_EQ(stored(Key::refreshToken), std::nullopt);
    EXPECT_EQ(stored(Key::userID), std::nullopt);

    const std::size_t requestsBefore = service.requests().size();
    EXPECT_EQ(run({{"stored"}, {"feed"}}), (QStringList{"refresh_token absent user_id absent", "failed notSignedIn"}));
    EXPECT_EQ(service.requests().size(), requestsBefore) << "a start with no session asked the service";
    EXPECT_TRUE(service.secretsIssued().contains(firstToken.value_or(QString())));
    expectNoSecretLeft();
}

// The service takes each refresh token once: every start resumes with the token that the
// previous start's refresh left in the keyring, never with one already used.
TEST_F(SessionAcrossRestartsTest, EachStartResumesWithTheTokenThePreviousRefreshStored)
{
    service.setFeedUrl(kFeed);
    const QString id = signedInByAnEarlierStart();
    std::optional<QString> token = stored(Key::refreshToken);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        EXPECT_EQ(run({{"feed"}}), QStringList{"feed " + kFeed});
        const std::vector<TestAccountService::Request> refreshed = refreshes();
        ASSERT_EQ(int(refreshed.size()), start);
        EXPECT_EQ(QJsonDocument::fromJson(refreshed.back().body).object().value("refresh_token").toString(), token);
        const std::optional<QString> renewed = stored(Key::refreshToken);
        ASSERT_TRUE(renewed.has_value());
        EXPECT_NE(renewed, token);
        EXPECT_EQ(stored(Key::userID), id);
        token = renewed;
    }
    EXPECT_EQ(run({{"sign-out"}, {"stored"}}), (QStringList{"signed-out", "refresh_token absent user_id absent"}));
    expectNoSecretLeft();
}

// A sign-out while the refresh that resumes the session waits for its answer: the answer that
// comes afterwards belongs to the ended session and is dropped, so nothing is stored again.
TEST_F(SessionAcrossRestartsTest, ASignOutWhileTheRefreshIsHeldBackLeavesNoSession)
{
    signedInByAnEarlierStart();
    service.hold("POST", QStringLiteral("/auth/v1/token"));
    {
        const std::unique_ptr<Start> resuming = start();
        EXPECT_EQ(resuming->ask({"begin-feed"}), "begun");
        ASSERT_TRUE(service.waitUntilHeld()) << "the refresh did not come";
        EXPECT_EQ(resuming->ask({"sign-out"}), "signed-out");
        EXPECT_EQ(stored(Key::refreshToken), std::nullopt);
        EXPECT_EQ(stored(Key::userID), std::nullopt);
        service.release();
        EXPECT_EQ(resuming->ask({"end-feed"}), "failed notSignedIn");
        EXPECT_EQ(resuming->ask({"stored"}), "refresh_token absent user_id absent");
        EXPECT_TRUE(resuming->quit());
        outputs_ += resuming->output();
    }
    EXPECT_EQ(refreshes().size(), 1u);
    // No access token was held, so the service was not told: nothing to end there.
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/logout")).empty());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/functions/v1/enterprise-download")).empty());
    EXPECT_EQ(stored(Key::refreshToken), std::nullopt);
    EXPECT_EQ(stored(Key::userID), std::nullopt);

    EXPECT_EQ(run({{"stored"}, {"feed"}}), (QStringList{"refresh_token absent user_id absent", "failed notSignedIn"}));
    EXPECT_EQ(refreshes().size(), 1u);
    expectNoSecretLeft();
}

} // namespace
} // namespace ravlo::account
