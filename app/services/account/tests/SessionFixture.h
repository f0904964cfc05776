#pragma once

#include "BrowserStep.h"
#include "SessionKeyring.h"

#include "services/account/SecureStore.h"
#include "services/account/SupabaseSession.h"
#include "services/account/Trace.h"
#include "services/account/WebAuthPresenter.h"
#include "services/account/testing/TestAccountService.h"
#include "services/net/Https.h"

#include "base/Telemetry.h"
#include "clock/fake/ManualClock.h"
#include "keyring/Keyring.h"
#include "launcher/fake/FakeLauncher.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ravlo::account::testing {

using namespace std::chrono_literals;
using Kind = Failure::Kind;
using ravlo::testing::TestAccountService;

// Every Qt message of the process while it exists, from any thread.
class ThreadSafeLog {
public:
    struct Line {
        QtMsgType type;
        std::string category;
        QString text;
    };

    ThreadSafeLog() : previous_(qInstallMessageHandler(&ThreadSafeLog::handle)) { current_ = this; }
    ~ThreadSafeLog()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }

    std::vector<Line> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The texts written in the account category at `type`.
    QStringList account(QtMsgType type) const
    {
        QStringList texts;
        for (const Line &line : lines())
            if (line.category == "account" && line.type == type)
                texts.append(line.text);
        return texts;
    }
    QString all() const
    {
        QString text;
        for (const Line &line : lines())
            text += line.text + u'\n';
        return text;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        std::lock_guard lock(current_->mutex_);
        current_->lines_.push_back({type, context.category ? context.category : "", text});
    }

    static inline ThreadSafeLog *current_ = nullptr;
    QtMessageHandler previous_;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// The analytics events, checked to arrive on the GUI thread as the interface asks.
class RecordingTelemetry final : public Telemetry {
public:
    struct Event {
        QString name;
        TelemetryProperties properties;
        bool onGuiThread;
    };
    void report(const QString &event, const QString &, const TelemetryProperties &properties) override
    {
        events.push_back({event, properties, QThread::currentThread() == qApp->thread()});
    }
    void capture(const QString &event, const TelemetryProperties &properties) override
    {
        events.push_back({event, properties, QThread::currentThread() == qApp->thread()});
    }
    std::vector<Event> events;
};

// An in-memory keyring that answers every call at once, so that no keyring step of the store
// ever runs out of time on a busy machine; a test can make its lookups answer "timed out", as
// a keyring that does not answer within the caller's limit. Safe from any thread.
class InstantKeyring final : public Keyring {
public:
    Reply lookup(const Item &item, std::chrono::milliseconds) override
    {
        std::lock_guard lock(mutex_);
        ++lookups_;
        if (lookupsTimeOut_)
            return {Status::timedOut, {}, QStringLiteral("the keyring did not answer in time")};
        const auto found = items_.find(keyOf(item));
        if (found == items_.end())
            return {Status::notFound, {}, QStringLiteral("no such item")};
        return {Status::ok, found->second, {}};
    }
    Reply update(const Item &item, const QByteArray &secret, std::chrono::milliseconds) override
    {
        std::lock_guard lock(mutex_);
        const auto found = items_.find(keyOf(item));
        if (found == items_.end())
            return {Status::notFound, {}, QStringLiteral("no such item")};
        found->second = secret;
        return {Status::ok, {}, {}};
    }
    Reply remove(const Item &item, std::chrono::milliseconds) override
    {
        std::lock_guard lock(mutex_);
        if (items_.erase(keyOf(item)) == 0)
            return {Status::notFound, {}, QStringLiteral("no such item")};
        return {Status::ok, {}, {}};
    }
    Reply add(const Item &item, const QString &, const QByteArray &secret, std::chrono::milliseconds) override
    {
        std::lock_guard lock(mutex_);
        items_[keyOf(item)] = secret;
        return {Status::ok, {}, {}};
    }

    void setLookupsTimeOut(bool timeOut)
    {
        std::lock_guard lock(mutex_);
        lookupsTimeOut_ = timeOut;
    }
    int lookups() const
    {
        std::lock_guard lock(mutex_);
        return lookups_;
    }
    int itemCount() const
    {
        std::lock_guard lock(mutex_);
        return int(items_.size());
    }
    std::optional<QByteArray> secret(const Item &item) const
    {
        std::lock_guard lock(mutex_);
        const auto found = items_.find(keyOf(item));
        return found == items_.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    }

private:
    static std::pair<QString, QString> keyOf(const Item &item) { return {item.service, item.account}; }

    mutable std::mutex mutex_;
    std::map<std::pair<QString, QString>, QByteArray> items_;
    bool lookupsTimeOut_ = false;
    int lookups_ = 0;
};

// A session against the local account service, with the keyring store on an instant keyring,
// the presenter on the fake launcher (no desktop portal, xdg-open installed), a manual clock,
// the sign-in trace on, and the data, preferences and cache folders in a temporary folder.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ravlo::testApplication();
        ASSERT_TRUE(home_.isValid());
        launcher.setInstalled({QStringLiteral("xdg-open")});
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, (home_.path() + u'/' + QString::fromLatin1(name)).toUtf8());
        qputenv("RAVLO_TEST_CA_FILE", service.caFile().toUtf8());
        qputenv("RAVLO_TRACE_SIGNIN", "1");
        Trace::resetForTesting();
        SecureStore::resetForTesting();
        SecureStore::setKeyringForTesting(&keyring);
        SecureStore::setBuildIdentityForTesting(SecureStore::BuildIdentity{QStringLiteral("0123abcd"), QString()});
        SecureStore::alignWithThisBuild();
        session = makeSession();
    }

    void TearDown() override
    {
        session.reset();
        SecureStore::setKeyringForTesting(nullptr);
        SecureStore::setBuildIdentityForTesting(std::nullopt);
        SecureStore::resetForTesting();
        qunsetenv("RAVLO_TRACE_SIGNIN");
        Trace::resetForTesting();
    }

    AccountSettings settings() const { return {QUrl(service.address()), service.publishableKey()}; }

    std::unique_ptr<SupabaseSession> makeSession(std::optional<AccountSettings> other = std::nullopt)
    {
        return std::make_unique<SupabaseSession>(other ? *other : settings(), clock, presenter, telemetry);
    }

    // The result of `future`, running the event loop meanwhile (the browser sign-in needs it).
    template <typename T> T await(QFuture<T> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60s)) << "the operation did not end";
        return future.result();
    }
    void await(QFuture<void> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60s)) << "the operation did not end";
    }

    // Signs in `email` (added to the service first) and returns the user's id.
    QString signedIn(const QString &email = QStringLiteral("ada@example.com"),
                     const QString &password = QStringLiteral("correct horse"))
    {
        const QString id = service.addUser(email, password);
        const AccountResult<SignedInUser> user = await(session->signIn(email, password));
        EXPECT_TRUE(user.ok()) << (user.ok() ? "" : user.error().name().toStdString());
        return id;
    }

    std::optional<QString> stored(SecureStore::Key key) const
    {
        const std::optional<QByteArray> secret =
            keyring.secret({QStringLiteral("ai.corvanel.app.account"), SecureStore::accountText(key)});
        if (!secret)
            return std::nullopt;
        return QString::fromUtf8(*secret);
    }

    static QJsonObject bodyOf(const TestAccountService::Request &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    int refreshRequests() const
    {
        int count = 0;
        for (const TestAccountService::Request &request : service.requestsTo(QStringLiteral("/auth/v1/token")))
            count += request.query == QLatin1String("grant_type=refresh_token");
        return count;
    }

    // A live session of `email` at the service, as its owner obtains one with the password:
    // the reply, with its "access_token" and "refresh_token".
    QJsonObject sessionOf(const QString &email, const QString &password)
    {
        net::HttpsRequest request;
        request.method = "POST";
        request.url = QUrl(service.address() + QStringLiteral("/auth/v1/token?grant_type=password"));
        request.headers = {{"Content-Type", "application/json"}, {"apikey", service.publishableKey().toUtf8()}};
        request.body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson();
        const net::HttpsReply reply = await(QtConcurrent::run([request] { return net::send(request); }));
        EXPECT_EQ(reply.status, 200) << reply.problem.toStdString();
        return QJsonDocument::fromJson(reply.body).object();
    }

    // The lines of `log` that refuse a callback for the session's tokens it carries.
    static QStringList refusals(const ThreadSafeLog &log)
    {
        return log.account(QtWarningMsg).filter(QStringLiteral("refused a sign-in callback that carries"));
    }

    // The addresses the browser was asked to open, oldest first.
    QList<QUrl> browserOpened() const { return openedWithXdgOpen(launcher); }

    QString traceText() const
    {
        QFile file(Trace::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The trace's entries without their stamps.
    QStringList traceLines() const
    {
        QStringList lines;
        for (const QString &line : traceText().split(u'\n', Qt::SkipEmptyParts))
            lines.append(line.section(QStringLiteral("  "), 1));
        return lines;
    }

    QTemporaryDir home_;
    TestAccountService service;
    ManualClock clock;
    InstantKeyring keyring;
    FakeLauncher launcher;
    WebAuthPresenter presenter{launcher, noBus()};
    RecordingTelemetry telemetry;
    std::unique_ptr<SupabaseSession> session;
};

} // namespace ravlo::account::testing
