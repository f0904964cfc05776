// The browser sign-in across processes, as the desktop runs it. The session opens the authorize
// address (no desktop portal answers the presenter here, so through xdg-open) with an opener
// that plays xdg-open, the browser and the desktop: it fetches the address from
// the local account service (never following the redirect), reads the 302's "location" and
// starts the built `ravlo` with that one argument, as the desktop entry's "ravlo %u" does. That
// copy hands the address over the session bus to this process, which owns the instance, and the
// instance's callbackArrived() reaches the presenter. The ctest lock "instance" keeps the other
// owners of the bus name away meanwhile.

#include "SessionFixture.h"

#include "engine/protocol/tests/QtPrinters.h"

#include "instance/linux/BusSingleInstance.h"
#include "launcher/Launcher.h"
#include "services/account/OAuth.h"
#include "services/net/Https.h"
#include "tasks/Tasks.h"
#include "testing/RequireService.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <vector>

namespace ravlo::account::testing {
namespace {

const QString kEmail = QStringLiteral("grace@example.com");
constexpr std::chrono::seconds kProcessWait{60};

// xdg-open, the browser and the desktop of the sign-in. What run("xdg-open", {address}) does
// depends on the mode:
// - redirect: fetches the address on a thread of its own, then starts `ravlo` with the
//   redirect's location, as a browser and the desktop's scheme handler do;
// - fetchOnly: fetches the address and keeps the location, starting nothing (the test starts
//   the copies it wants with startCopy());
// - silent: a browser that never comes back;
// - refuse: xdg-open is not installed (run() answers false).
// It opens nothing else: open() and every other program answer false.
class BrowserOpener final : public Launcher {
public:
    enum class Mode { redirect, fetchOnly, silent, refuse };

    explicit BrowserOpener(QString copiesHome) : copiesHome_(std::move(copiesHome)) {}

    void setMode(Mode mode) { mode_ = mode; }

    bool open(const QUrl &) override { return false; }

    bool run(const QString &program, const QStringList &arguments) override
    {
        if (program != QLatin1String("xdg-open") || arguments.size() != 1)
            return false;
        const QUrl url(arguments.front(), QUrl::StrictMode);
        opened_.append(url);
        if (mode_ == Mode::refuse)
            return false;
        if (mode_ == Mode::silent)
            return true;
        // As a browser asks: no key of the service, no redirect followed.
        const auto fetched = QtConcurrent::run(&fetching_, [url] {
            net::HttpsRequest request;
            request.url = url;
            return net::send(request);
        });
        const Mode mode = mode_;
        continueOn(fetched, this, [this, mode](const net::HttpsReply &reply) { redirected(reply, mode); });
        return true;
    }

    // Starts the built `ravlo` with `address` alone, in folders of its own and without a display,
    // as the desktop starts it for an address of the scheme.
    void startCopy(const QString &address)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "RAVLO_INSTANCE_BACKEND"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), copiesHome_);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), copiesHome_ + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), copiesHome_ + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), copiesHome_ + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("RAVLO_TRACE_SIGNIN"), QStringLiteral("1"));
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment);
        copy->start(QStringLiteral(RAVLO_APPLICATION), {address});
        copies_.push_back(std::move(copy));
    }

    // The addresses xdg-open was given, oldest first.
    const QList<QUrl> &opened() const { return opened_; }
    // The locations of the service's redirects, oldest first.
    const QStringList &redirects() const { return redirects_; }
    // Fetches that did not end in a redirect with a location, as readable texts.
    const QStringList &problems() const { return problems_; }
    const std::vector<std::unique_ptr<QProcess>> &copies() const { return copies_; }

    ~BrowserOpener() override { fetching_.waitForDone(); }

private:
    void redirected(const net::HttpsReply &reply, Mode mode)
    {
        const std::optional<QByteArray> location = reply.header("location");
        if (!reply.replied || reply.status != 302 || !location) {
            problems_.append(QStringLiteral("the authorize address gave %1 %2").arg(reply.status).arg(reply.problem));
            return;
        }
        redirects_.append(QString::fromUtf8(*location));
        if (mode == Mode::redirect)
            startCopy(redirects_.back());
    }

    QString copiesHome_;
    Mode mode_ = Mode::redirect;
    QThreadPool fetching_;
    QList<QUrl> opened_;
    QStringList redirects_;
    QStringList problems_;
    std::vector<std::unique_ptr<QProcess>> copies_;
};

class BrowserSignInEndToEndTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(copiesHome_.isValid());
        session = std::make_unique<SupabaseSession>(settings(), clock, browser_, telemetry);

        instance_ = std::make_unique<BusSingleInstance>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection), QStringList{}, nullptr);
        std::optional<SingleInstance::Claim> claim;
        QObject::connect(instance_.get(), &SingleInstance::claimed, [&](SingleInstance::Claim c) { claim = c; });
        instance_->claim(QString());
        ASSERT_TRUE(waitUntil([&] { return claim.has_value(); }, kProcessWait)) << "the claim was not answered";
        ASSERT_EQ(claim, SingleInstance::Claim::owned) << "another owner of the application's name is running";
        // The presenter hears every address first, then the test.
        QObject::connect(instance_.get(), &SingleInstance::callbackArrived, &browser_,
                         &WebAuthPresenter::receiveCallback);
        QObject::connect(instance_.get(), &SingleInstance::callbackArrived,
                         [this](const QString &address) { heard_.append(address); });
    }

    void TearDown() override
    {
        session.reset();
        instance_.reset();
        QDBusConnection::disconnectFromBus(kConnection);
        SessionTest::TearDown();
    }

    // Waits until the copies started so far have ended and this process has heard `count`
    // addresses in all; then checks that each copy ended as a callback's copy must: by itself,
    // with 0, having printed nothing and made nothing in its folders.
    void expectCopiesHandedOver(qsizetype count)
    {
        EXPECT_TRUE(waitUntil([&] { return heard_.size() >= count; }, kProcessWait))
            << "heard " << heard_.size() << " of " << count << " addresses";
        EXPECT_EQ(heard_.size(), count);
        for (std::size_t i = 0; i < opener_.copies().size(); ++i) {
            SCOPED_TRACE("copy " + std::to_string(i));
            QProcess &copy = *opener_.copies()[i];
            ASSERT_TRUE(waitUntil([&] { return copy.state() == QProcess::NotRunning; }, kProcessWait))
                << "the copy did not end";
            EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(copy.exitCode(), 0);
            EXPECT_EQ(copy.readAllStandardOutput(), "");
            EXPECT_EQ(copy.readAllStandardError(), "");
        }
        EXPECT_EQ(QDir(copiesHome_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }

    // The lines of this test's log that say a callback was dropped.
    static QStringList dropped(const ThreadSafeLog &log)
    {
        return log.account(QtWarningMsg).filter(QRegularExpression(QStringLiteral("^dropped a sign-in callback")));
    }

    // The redirect the opener was sent to next, once its fetch has ended.
    QString nextRedirect()
    {
        const qsizetype want = seenRedirects_ + 1;
        EXPECT_TRUE(waitUntil([&] { return opener_.redirects().size() >= want || !opener_.problems().isEmpty(); },
                              kProcessWait))
            << "the browser did not fetch the authorize address";
        EXPECT_EQ(opener_.problems(), QStringList());
        if (opener_.redirects().size() < want)
            return {};
        seenRedirects_ = want;
        return opener_.redirects().at(want - 1);
    }

    static QString valueOf(const QUrl &address, const char *name)
    {
        return QUrlQuery(address).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }

    int tokenRequests() const { return int(service.requestsTo(QStringLiteral("/auth/v1/token")).size()); }

    static constexpr QLatin1String kConnection{"ravlo-browser-sign-in-test"};
    QTemporaryDir copiesHome_;
    BrowserOpener opener_{copiesHome_.path()};
    WebAuthPresenter browser_{opener_, noBus()};
    std::unique_ptr<BusSingleInstance> instance_;
    QStringList heard_; // every address the instance heard, in order
    qsizetype seenRedirects_ = 0;
};

// The whole way round with the service's code: the exchange sends the verifier whose SHA-256
// went out as the challenge of the address the browser was given.
TEST_F(BrowserSignInEndToEndTest, TheCodeComesBackThroughACopyAndIsExchangedOnceWithItsVerifier)
{
    const QString id = service.addUser(kEmail, QStringLiteral("unused password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::code, kEmail);
    ThreadSafeLog log;

    const AccountResult<SignedInUser> user = await(session->signIn(Provider::google));
    ASSERT_TRUE(user.ok()) << user.error().name().toStdString();
    EXPECT_EQ(user.value(), (SignedInUser{id, kEmail}));
    EXPECT_EQ(stored(SecureStore::Key::userID), id);
    EXPECT_TRUE(session->accessToken().has_value());

    ASSERT_EQ(opener_.opened().size(), 1);
    const QUrl authorize = opener_.opened().front();
    EXPECT_EQ(authorize.path(), "/auth/v1/authorize");
    EXPECT_EQ(valueOf(authorize, "provider"), "google");
    EXPECT_EQ(valueOf(authorize, "redirect_to"), "ravlo://auth-callback");
    EXPECT_EQ(valueOf(authorize, "code_challenge_method"), "s256");
    ASSERT_EQ(opener_.redirects().size(), 1);
    const QUrl callback(opener_.redirects().front());
    EXPECT_EQ(callback.scheme(), "ravlo");
    EXPECT_EQ(valueOf(callback, "state"), valueOf(authorize, "state"));
    // The address the browser was sent to reached this process unchanged, through one copy.
    EXPECT_EQ(opener_.copies().size(), 1u);
    expectCopiesHandedOver(1);
    EXPECT_EQ(heard_, opener_.redirects());

    const std::vector<TestAccountService::Request> tokens = service.requestsTo(QStringLiteral("/auth/v1/token"));
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].method, "POST");
    EXPECT_EQ(tokens[0].query, "grant_type=pkce");
    const QJsonObject body = bodyOf(tokens[0]);
    EXPECT_EQ(body.value("auth_code").toString(), valueOf(callback, "code"));
    const QByteArray verifier = body.value("code_verifier").toString().toUtf8();
    EXPECT_EQ(verifier.size(), 86);
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(QString::fromLatin1(challenge), valueOf(authorize, "code_challenge"));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
    EXPECT_FALSE(browser_.isWaiting());

    // The code, the verifier, the state and the tokens reach neither this process's trace and log
    // nor the copy's (which wrote nothing at all).
    QStringList secrets = service.secretsIssued();
    secrets << QString::fromUtf8(verifier) << valueOf(authorize, "state");
    EXPECT_TRUE(secrets.contains(valueOf(callback, "code")));
    const QString trace = traceText();
    EXPECT_TRUE(trace.contains("oauth 9/9 signed in (pkce)"));
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(trace.contains(secret));
        EXPECT_FALSE(log.all().contains(secret));
    }
}

// The service's refusal, carried back by a copy in the same way.
TEST_F(BrowserSignInEndToEndTest, TheServicesRefusalComesBackThroughACopyAndEndsInAuth)
{
    service.addUser(kEmail, QStringLiteral("unused password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::error, kEmail);
    const AccountResult<SignedInUser> user = await(session->signIn(Provider::google));
    expectCopiesHandedOver(1);
    EXPECT_EQ(heard_, opener_.redirects());
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error(), Failure::auth(QStringLiteral("provider_disabled"))) << user.error().name().toStdString();
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/token")).empty());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_FALSE(browser_.isWaiting());
}

// A service that answers with the session in the fragment: the copy the desktop starts carries
// its tokens over the bus. The presenter refuses the address; nothing reaches the keyring and
// the sign-in waits on, until the user gives up.
TEST_F(BrowserSignInEndToEndTest, ASessionInTheFragmentComesBackThroughACopyAndNeverReachesTheKeyring)
{
    service.addUser(kEmail, QStringLiteral("unused password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::sessionInFragment, kEmail);
    ThreadSafeLog log;
    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
    expectCopiesHandedOver(1);
    EXPECT_EQ(heard_, opener_.redirects());
    EXPECT_TRUE(oauth::callbackValues(heard_.back()).contains(QStringLiteral("refresh_token")));
    EXPECT_EQ(refusals(log), QStringList{refusalLine("access_token,expires_in,refresh_token,state,token_type")});
    EXPECT_TRUE(browser_.isWaiting());
    EXPECT_FALSE(user.isFinished());
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_FALSE(session->accessToken().has_value());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
    EXPECT_EQ(tokenRequests(), 0);

    session->cancelSignIn();
    const AccountResult<SignedInUser> given = await(user);
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error(), Failure::of(Kind::cancelled));
    EXPECT_EQ(keyring.itemCount(), 0);
}

// The forged callback, as another local program hands it in: it has read the waiting sign-in's
// state and starts `ravlo` with that state and the tokens of an account of its own, which the
// copy hands to this process over the session bus. The presenter refuses it and waits on; the
// user's own callback then signs the user in.
TEST_F(BrowserSignInEndToEndTest, AForgedCallbackWithTheStateAndAnAttackersTokensIsRefusedOverTheBus)
{
    const QString id = service.addUser(kEmail, QStringLiteral("unused password"));
    service.addUser(QStringLiteral("mallory@example.com"), QStringLiteral("mallory's password"));
    const QJsonObject stolen = sessionOf(QStringLiteral("mallory@example.com"), QStringLiteral("mallory's password"));
    const QString refresh = stolen.value("refresh_token").toString();
    ASSERT_FALSE(refresh.isEmpty());
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::code, kEmail);
    opener_.setMode(BrowserOpener::Mode::fetchOnly);
    service.clearLog();
    ThreadSafeLog log;

    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::apple);
    const QString right = nextRedirect();
    ASSERT_FALSE(right.isEmpty());
    const QString forged =
        QStringLiteral(
            "ravlo://auth-callback#access_token=%1&refresh_token=%2&expires_in=3600&token_type=bearer&state=%3")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(stolen.value("access_token").toString())),
                 QString::fromLatin1(QUrl::toPercentEncoding(refresh)),
                 QString::fromLatin1(QUrl::toPercentEncoding(valueOf(QUrl(right), "state"))));
    opener_.startCopy(forged);
    expectCopiesHandedOver(1);
    EXPECT_EQ(heard_, QStringList{forged});
    EXPECT_EQ(refusals(log), QStringList{refusalLine("access_token,expires_in,refresh_token,state,token_type")});
    EXPECT_TRUE(browser_.isWaiting());
    EXPECT_FALSE(user.isFinished());
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/auth/v1/user")).empty());
    EXPECT_EQ(tokenRequests(), 0);

    opener_.startCopy(right);
    const AccountResult<SignedInUser> result = await(user);
    ASSERT_TRUE(result.ok()) << result.error().name().toStdString();
    EXPECT_EQ(result.value(), (SignedInUser{id, kEmail}));
    expectCopiesHandedOver(2);
    EXPECT_EQ(stored(SecureStore::Key::userID), id);
    EXPECT_NE(stored(SecureStore::Key::refreshToken), refresh);
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_FALSE(log.all().contains(refresh));
    EXPECT_FALSE(log.all().contains(valueOf(QUrl(right), "state")));
}

// Any program may start `ravlo` with an address of the scheme. One while no sign-in waits, and
// one with another state while one waits, are both dropped; the right one then signs in, once.
TEST_F(BrowserSignInEndToEndTest, CallbacksThatNoSignInAskedForAreRefusedUntilTheRightOneComes)
{
    const QString id = service.addUser(kEmail, QStringLiteral("unused password"));
    service.setAuthorizeAnswer(TestAccountService::AuthorizeAnswer::code, kEmail);
    opener_.setMode(BrowserOpener::Mode::fetchOnly);
    ThreadSafeLog log;

    opener_.startCopy(QStringLiteral("ravlo://auth-callback?code=stray&state=stray"));
    expectCopiesHandedOver(1);
    EXPECT_EQ(dropped(log), QStringList{"dropped a sign-in callback (no sign-in waits); keys: code,state"});
    EXPECT_TRUE(service.requests().empty());

    QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::apple);
    const QString right = nextRedirect();
    ASSERT_FALSE(right.isEmpty());
    const QString state = valueOf(QUrl(right), "state");
    ASSERT_FALSE(state.isEmpty());
    QString wrong = right;
    wrong.replace(QStringLiteral("state=") + QString::fromLatin1(QUrl::toPercentEncoding(state)),
                  QStringLiteral("state=not-the-state"));
    ASSERT_NE(wrong, right);
    opener_.startCopy(wrong);
    expectCopiesHandedOver(2);
    // The presenter heard it before the test did, and kept waiting.
    EXPECT_TRUE(browser_.isWaiting());
    EXPECT_EQ(dropped(log).mid(1),
              QStringList{"dropped a sign-in callback (not the waiting sign-in's state); keys: code,state"});
    EXPECT_EQ(tokenRequests(), 0);
    EXPECT_FALSE(traceText().contains("oauth 4/9"));

    // The right address twice at once, as from a browser that opened it twice: the first signs
    // in, the second finds no sign-in waiting.
    opener_.startCopy(right);
    opener_.startCopy(right);
    const AccountResult<SignedInUser> result = await(user);
    ASSERT_TRUE(result.ok()) << result.error().name().toStdString();
    EXPECT_EQ(result->id, id);
    expectCopiesHandedOver(4);
    EXPECT_EQ(dropped(log).mid(2), QStringList{"dropped a sign-in callback (no sign-in waits); keys: code,state"});
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_TRUE(session->accessToken().has_value());
    EXPECT_EQ(heard_,
              (QStringList{QStringLiteral("ravlo://auth-callback?code=stray&state=stray"), wrong, right, right}));
}

// A browser that never answers: the 300 s of the clock end the wait, and so does the user's
// cancel. A callback that comes afterwards, with the state that sign-in sent, is dropped.
TEST_F(BrowserSignInEndToEndTest, TheTimeLimitAndTheUsersCancelEndAWaitThatNoBrowserAnswers)
{
    service.addUser(kEmail, QStringLiteral("unused password"));
    opener_.setMode(BrowserOpener::Mode::silent);
    struct Case {
        const char *name;
        bool cancel; // else the limit runs out
        Failure expected;
    };
    const Case cases[] = {
        {"the time limit", false, Failure::of(Kind::timedOut)},
        {"the user's cancel", true, Failure::of(Kind::cancelled)},
    };
    qsizetype copies = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadSafeLog log;
        QFuture<AccountResult<SignedInUser>> user = session->signIn(Provider::google);
        ASSERT_TRUE(waitUntil([&] { return browser_.isWaiting(); }, kProcessWait)) << "the browser was not opened";
        if (c.cancel) {
            session->cancelSignIn();
        } else {
            clock.advance(SupabaseSession::kBrowserLimit - 1s);
            EXPECT_TRUE(browser_.isWaiting());
            clock.advance(2s);
        }
        const AccountResult<SignedInUser> result = await(user);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.expected) << result.error().name().toStdString();
        EXPECT_FALSE(browser_.isWaiting());
        EXPECT_TRUE(traceLines().contains("oauth 4/9 browser step FAILED: " + c.expected.name()));

        const QString late = QStringLiteral("ravlo://auth-callback?code=late&state=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(
                                 QUrlQuery(opener_.opened().back()).queryItemValue("state", QUrl::FullyDecoded)));
        opener_.startCopy(late);
        expectCopiesHandedOver(++copies);
        EXPECT_EQ(dropped(log), QStringList{"dropped a sign-in callback (no sign-in waits); keys: code,state"});
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(keyring.itemCount(), 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

// A desktop that will not open the address: the sign-in ends at once with `network`.
TEST_F(BrowserSignInEndToEndTest, AnOpenerThatRefusesEndsTheSignInWithNetwork)
{
    opener_.setMode(BrowserOpener::Mode::refuse);
    const AccountResult<SignedInUser> result = await(session->signIn(Provider::apple));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), Failure::of(Kind::network)) << result.error().name().toStdString();
    EXPECT_EQ(opener_.opened().size(), 1);
    EXPECT_TRUE(opener_.copies().empty());
    EXPECT_FALSE(browser_.isWaiting());
    const QStringList trace = traceLines();
    EXPECT_TRUE(trace.contains("oauth 3c/9 session.start() = false"));
    EXPECT_TRUE(trace.contains("oauth 4/9 browser step FAILED: network"));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
} // namespace ravlo::account::testing
