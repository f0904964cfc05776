// The browser step of the sign-in on the launcher's fake, with no desktop portal: the authorize
// address goes to xdg-open, and the wait ends with the one callback that carries the sign-in's
// scheme and state and no session's tokens, with the user's cancel, with the sign-in's time
// limit or without xdg-open. Every other callback is dropped or refused with a log line that
// names its keys, and the wait goes on. The trace lines of the step, and no secret in any line,
// also where the desktop's own launcher finds no browser.

#include "BrowserStep.h"
#include "TraceFolder.h"

#include "engine/protocol/tests/QtPrinters.h"
#include "instance/tests/LogLines.h"
#include "launcher/fake/FakeLauncher.h"
#include "launcher/linux/DesktopLauncher.h"
#include "services/account/WebAuthPresenter.h"
#include "ui/testing/UiTest.h"

#include "testing/WaitUntil.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo::account {
namespace {

using testing::TraceFolder;
using Outcome = Result<QUrl, Failure>;

const QUrl kAuthorize(QStringLiteral("https://abc.supabase.co/auth/v1/authorize?provider=apple&state=STATE-9f3a"));
const QString kState = QStringLiteral("STATE-9f3a");
const QString kCallback = QStringLiteral("ravlo://auth-callback?code=CODE-77c1&state=STATE-9f3a");

const QString k3a = QStringLiteral("oauth 3a/9 creating the auth session");
const QString k3bAlone = QStringLiteral("oauth 3b/9 anchor: keyWindow=false windows=0 usingSynthesised=true");
const QString k3cTrue = QStringLiteral("oauth 3c/9 session.start() = true");
const QString k3cFalse = QStringLiteral("oauth 3c/9 session.start() = false");
const QString k3dCallback = QStringLiteral("oauth 3d/9 completion fired: gotCallback=true error=none");
const QString k3dCancelled =
    QStringLiteral("oauth 3d/9 completion fired: gotCallback=false error=the user cancelled the sign-in");

const QString kXdgOpen = QStringLiteral("xdg-open");

class WebAuthPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::testing::uiApplication();
        launcher_.setInstalled({kXdgOpen});
    }

    // A presenter that finds no desktop portal.
    static std::unique_ptr<WebAuthPresenter> presenterOn(Launcher &launcher)
    {
        return std::make_unique<WebAuthPresenter>(launcher, testing::noBus());
    }

    // The addresses given to xdg-open, oldest first; nothing else was started.
    QList<QUrl> opened() const
    {
        const QList<QUrl> addresses = testing::openedWithXdgOpen(launcher_);
        EXPECT_EQ(addresses.size(), launcher_.ran().size());
        return addresses;
    }

    // The lines of this test's log that begin with one of `starts`.
    std::vector<QString> linesStartingWith(const QStringList &starts) const
    {
        std::vector<QString> lines;
        for (const QString &line : log_.seen())
            if (std::any_of(starts.begin(), starts.end(), [&](const QString &start) { return line.startsWith(start); }))
                lines.push_back(line);
        return lines;
    }
    // Those that say a callback was dropped; or that it was dropped or refused.
    std::vector<QString> dropped() const { return linesStartingWith({QStringLiteral("account: dropped")}); }
    std::vector<QString> turnedAway() const
    {
        return linesStartingWith({QStringLiteral("account: dropped"), QStringLiteral("account: refused")});
    }

    // No secret of the sign-in in the trace or the log.
    void expectNoSecrets() const
    {
        const QByteArray trace = trace_.contents();
        for (const char *secret : {"CODE-77c1", "STATE-9f3a", "TOKEN-5e"}) {
            EXPECT_FALSE(trace.contains(secret)) << secret;
            for (const QString &line : log_.seen())
                EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        }
    }

    static bool ended(const QFuture<Outcome> &future) { return future.isFinished() && future.resultCount() == 1; }
    static std::optional<Failure::Kind> failureOf(const QFuture<Outcome> &future)
    {
        if (!ended(future) || future.result().ok())
            return std::nullopt;
        return future.result().error().kind;
    }

    TraceFolder trace_;
    FakeLauncher launcher_;
    ravlo::testing::LogLines log_;
};

TEST_F(WebAuthPresenterTest, OpensTheBrowserAndTakesTheCallbackOfItsStateOnce)
{
    const std::unique_ptr<WebAuthPresenter> made = presenterOn(launcher_);
    WebAuthPresenter &presenter = *made;
    EXPECT_FALSE(presenter.isWaiting());
    const QFuture<Outcome> future = presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    EXPECT_EQ(opened(), QList<QUrl>{kAuthorize});
    EXPECT_TRUE(launcher_.opened().isEmpty());
    EXPECT_TRUE(presenter.isWaiting());
    EXPECT_FALSE(future.isFinished());

    presenter.receiveCallback(kCallback);
    ASSERT_TRUE(ended(future));
    ASSERT_TRUE(future.result().ok());
    EXPECT_EQ(future.result().value(), QUrl(kCallback));
    EXPECT_FALSE(presenter.isWaiting());
    EXPECT_EQ(trace_.texts(), (QStringList{k3a, k3bAlone, k3cTrue, k3dCallback}));
    EXPECT_TRUE(dropped().empty());
    EXPECT_EQ(
        std::count(log_.seen().begin(), log_.seen().end(),
                   QStringLiteral("account: no desktop portal opens addresses; the sign-in page goes to xdg-open")),
        1);

    // The same address again: none waits now.
    presenter.receiveCallback(kCallback);
    EXPECT_EQ(dropped(), std::vector<QString>{QStringLiteral(
                             "account: dropped a sign-in callback (no sign-in waits); keys: code,state")});
    EXPECT_EQ(trace_.texts().size(), 4);
    expectNoSecrets();
}

// Another program may open an address of the scheme at any time: what does not carry the
// waiting sign-in's scheme and state is dropped, and the wait goes on for the right one. So is
// one that has learnt the state and hands it in with tokens of its own choosing, in every form a
// callback can carry them: it is refused, with a line that says why.
TEST_F(WebAuthPresenterTest, DropsEveryOtherCallbackAndWaitsOn)
{
    const auto drop = [](const char *why) {
        return QStringLiteral("dropped a sign-in callback ") + QLatin1String(why);
    };
    const auto refusal = [](const char *keys) { return testing::refusalLine(QLatin1String(keys)); };
    struct Case {
        const char *address;
        QString line;
    };
    const std::vector<Case> cases{
        {"ravlo://auth-callback?code=CODE-77c1&state=STATE-9f3b",
         drop("(not the waiting sign-in's state); keys: code,state")},
        {"ravlo://auth-callback?code=CODE-77c1&state=STATE-9f3",
         drop("(not the waiting sign-in's state); keys: code,state")},
        {"ravlo://auth-callback?code=CODE-77c1&state=", drop("(not the waiting sign-in's state); keys: code,state")},
        {"ravlo://auth-callback?code=CODE-77c1&state", drop("(no state); keys: code")},
        {"ravlo://auth-callback#access_token=TOKEN-5e&refresh_token=TOKEN-5e",
         drop("(no state); keys: access_token,refresh_token")},
        {"ravlo://auth-callback", drop("(no state); keys: ")},
        {"other://auth-callback?code=CODE-77c1&state=STATE-9f3a",
         drop("(not an address of the sign-in's scheme); keys: code,state")},
        {"", drop("(not an address of the sign-in's scheme); keys: ")},
        {"ravlo://auth callback?code=CODE-77c1&state=STATE-9f3a",
         drop("(not an address of the sign-in's scheme); keys: ")},
        {"ravlo://auth-callback#access_token=TOKEN-5e&refresh_token=TOKEN-5e&state=STATE-9f3a",
         refusal("access_token,refresh_token,state")},
        {"ravlo://auth-callback?access_token=TOKEN-5e&refresh_token=TOKEN-5e&state=STATE-9f3a",
         refusal("access_token,refresh_token,state")},
        {"ravlo://auth-callback?code=CODE-77c1&state=STATE-9f3a#access_token=TOKEN-5e&refresh_token=TOKEN-5e",
         refusal("access_token,code,refresh_token,state")},
        {"ravlo://auth-callback?refresh_token=TOKEN-5e&state=STATE-9f3a", refusal("refresh_token,state")},
        {"ravlo://auth-callback?state=STATE-9f3a#access_token=TOKEN-5e&expires_in=3600",
         refusal("access_token,expires_in,state")},
    };
    const std::unique_ptr<WebAuthPresenter> made = presenterOn(launcher_);
    WebAuthPresenter &presenter = *made;
    const QFuture<Outcome> future = presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    std::vector<QString> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        presenter.receiveCallback(QString::fromUtf8(c.address));
        expected.push_back(QStringLiteral("account: ") + c.line);
        EXPECT_EQ(turnedAway(), expected);
        EXPECT_TRUE(presenter.isWaiting());
        EXPECT_FALSE(future.isFinished());
    }
    EXPECT_EQ(trace_.texts(), (QStringList{k3a, k3bAlone, k3cTrue}));

    // The state may come in the fragment, and the scheme in capitals.
    const QString right = QStringLiteral("RAVLO://auth-callback?code=CODE-77c1#state=STATE-9f3a");
    presenter.receiveCallback(right);
    ASSERT_TRUE(ended(future));
    ASSERT_TRUE(future.result().ok());
    EXPECT_EQ(future.result().value(), QUrl(right));
    EXPECT_EQ(trace_.texts(), (QStringList{k3a, k3bAlone, k3cTrue, k3dCallback}));
    expectNoSecrets();
}

TEST_F(WebAuthPresenterTest, EndsWithTheFailureOfHowTheWaitEnded)
{
    struct Case {
        const char *name;
        bool noXdgOpen;                              // xdg-open is not installed
        std::function<void(WebAuthPresenter &)> end; // what ends the wait, after authenticate()
        Failure::Kind failure;
        QStringList trace;
    };
    const std::vector<Case> cases{
        {"cancel",
         false,
         [](WebAuthPresenter &p) { p.cancel(); },
         Failure::Kind::cancelled,
         {k3a, k3bAlone, k3cTrue, k3dCancelled}},
        {"abandon", false, [](WebAuthPresenter &p) { p.abandon(); }, Failure::Kind::timedOut, {k3a, k3bAlone, k3cTrue}},
        {"no xdg-open", true, [](WebAuthPresenter &) {}, Failure::Kind::network, {k3a, k3bAlone, k3cFalse}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TraceFolder trace;
        launcher_.setInstalled(c.noXdgOpen ? QStringList() : QStringList{kXdgOpen});
        const std::unique_ptr<WebAuthPresenter> made = presenterOn(launcher_);
        WebAuthPresenter &presenter = *made;
        const QFuture<Outcome> future = presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
        c.end(presenter);
        EXPECT_EQ(failureOf(future), c.failure);
        EXPECT_FALSE(presenter.isWaiting());
        EXPECT_EQ(trace.texts(), c.trace);

        // Whatever comes afterwards changes nothing, and a late callback is dropped.
        presenter.cancel();
        presenter.abandon();
        presenter.receiveCallback(kCallback);
        EXPECT_EQ(failureOf(future), c.failure);
        EXPECT_EQ(trace.texts(), c.trace);
        EXPECT_EQ(dropped().back(),
                  QStringLiteral("account: dropped a sign-in callback (no sign-in waits); keys: code,state"));

        // The presenter serves the next sign-in.
        launcher_.setInstalled({kXdgOpen});
        const QFuture<Outcome> next = presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
        presenter.receiveCallback(kCallback);
        ASSERT_TRUE(ended(next));
        EXPECT_TRUE(next.result().ok());
    }
    expectNoSecrets();
}

TEST_F(WebAuthPresenterTest, ASecondSignInWhileOneWaitsIsRefusedAndTheFirstWaitsOn)
{
    const std::unique_ptr<WebAuthPresenter> made = presenterOn(launcher_);
    WebAuthPresenter &presenter = *made;
    const QFuture<Outcome> first = presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    const QFuture<Outcome> second =
        presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), QStringLiteral("other"));
    EXPECT_EQ(failureOf(second), Failure::Kind::network);
    EXPECT_EQ(opened().size(), 1);
    EXPECT_TRUE(presenter.isWaiting());
    presenter.receiveCallback(QStringLiteral("ravlo://auth-callback?code=CODE-77c1&state=other"));
    EXPECT_FALSE(first.isFinished());
    presenter.receiveCallback(kCallback);
    ASSERT_TRUE(ended(first));
    EXPECT_TRUE(first.result().ok());
    EXPECT_EQ(trace_.texts(), (QStringList{k3a, k3bAlone, k3cTrue, k3dCallback}));
}

TEST_F(WebAuthPresenterTest, APresenterThatGoesEndsItsWaitAsCancelled)
{
    QFuture<Outcome> future;
    {
        const std::unique_ptr<WebAuthPresenter> presenter = presenterOn(launcher_);
        future = presenter->authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    }
    EXPECT_EQ(failureOf(future), Failure::Kind::cancelled);
}

// The trace says which window the sign-in belongs to: the active one, among the visible
// top-level windows.
TEST_F(WebAuthPresenterTest, TracesTheWindowsOfTheApplication)
{
    QWidget shown;
    shown.setWindowTitle(QStringLiteral("RAVLO"));
    shown.show();
    shown.activateWindow();
    QWidget hidden;
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &shown; }, std::chrono::seconds(60)));
    {
        const std::unique_ptr<WebAuthPresenter> presenter = presenterOn(launcher_);
        presenter->authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    }
    QWidget other;
    other.show();
    shown.hide();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == nullptr; }, std::chrono::seconds(60)));
    {
        const std::unique_ptr<WebAuthPresenter> presenter = presenterOn(launcher_);
        presenter->authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    }
    const QStringList texts = trace_.texts();
    EXPECT_EQ(texts.filter(QStringLiteral("3b/9")),
              (QStringList{QStringLiteral("oauth 3b/9 anchor: keyWindow=true windows=1 usingSynthesised=false"),
                           QStringLiteral("oauth 3b/9 anchor: keyWindow=false windows=1 usingSynthesised=false")}));
}

// The desktop's own launcher on a desktop where no browser can be found (nothing on PATH): the
// sign-in ends with network, and no line of the log, Qt's included, names the sign-in page.
TEST_F(WebAuthPresenterTest, NoLineOfTheLogNamesTheSignInPageWhenNothingCanOpenIt)
{
    QTemporaryDir nothing;
    ASSERT_TRUE(nothing.isValid());
    {
        testing::ScopedEnvironment environment;
        environment.set("PATH", nothing.path().toUtf8());
        environment.set("BROWSER", std::nullopt);
        environment.set("DEFAULT_BROWSER", std::nullopt);
        DesktopLauncher desktop;
        const std::unique_ptr<WebAuthPresenter> presenter = presenterOn(desktop);
        const QFuture<Outcome> future = presenter->authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
        EXPECT_EQ(failureOf(future), Failure::Kind::network);
    }
    EXPECT_NE(std::find(log_.seen().begin(), log_.seen().end(),
                        QStringLiteral("account: the sign-in page cannot be opened: xdg-open is not installed")),
              log_.seen().end());
    EXPECT_EQ(trace_.texts(), (QStringList{k3a, k3bAlone, k3cFalse}));
    expectNoSecrets();
    for (const QString &line : log_.seen())
        EXPECT_FALSE(line.contains(QStringLiteral("supabase.co"))) << line.toStdString();
}

} // namespace
} // namespace ravlo::account
