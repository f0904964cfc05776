// The browser step through the desktop portal, on a stand-in portal on the session bus: the
// authorize address goes to the portal in the bus message and to no program; a portal's refusal
// ends the sign-in; only a name owner without OpenURI sends the address to xdg-open; and a wait
// that ends before the portal answers opens nothing afterwards. No line of the log, the
// portal's error text included, names the address.

#include "OpenURIPortalStandIn.h"
#include "TraceFolder.h"

#include "instance/tests/LogLines.h"
#include "launcher/fake/FakeLauncher.h"
#include "services/account/WebAuthPresenter.h"

#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace ravlo::account::testing {
namespace {

using namespace std::chrono_literals;
using Outcome = Result<QUrl, Failure>;

const QUrl kAuthorize(QStringLiteral("https://abc.supabase.co/auth/v1/authorize?provider=apple&state=STATE-4c1d"));
const QString kState = QStringLiteral("STATE-4c1d");
const QString kCallback = QStringLiteral("ravlo://auth-callback?code=CODE-0b9e&state=STATE-4c1d");
const QString kXdgOpen = QStringLiteral("xdg-open");

class OpenURIPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ravlo::testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        launcher_.setInstalled({kXdgOpen});
    }

    void TearDown() override { QDBusConnection::disconnectFromBus(kConnection); }

    // A presenter on a connection of the test's own to the session bus, where the stand-in is.
    static std::unique_ptr<WebAuthPresenter> presenterOn(Launcher &launcher)
    {
        return std::make_unique<WebAuthPresenter>(
            launcher, QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection));
    }

    // The trace's lines of the browser being opened: "oauth 3c/9 session.start() = ...".
    QStringList opening() const { return trace_.texts().filter(QStringLiteral("oauth 3c/9")); }

    bool logged(const QString &line) const
    {
        return std::find(log_.seen().begin(), log_.seen().end(), line) != log_.seen().end();
    }

    void expectNoSecrets() const
    {
        const QByteArray trace = trace_.contents();
        for (const char *secret : {"CODE-0b9e", "STATE-4c1d", "abc.supabase.co"}) {
            EXPECT_FALSE(trace.contains(secret)) << secret;
            for (const QString &line : log_.seen())
                EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        }
    }

    static constexpr QLatin1String kConnection{"ravlo-open-uri-portal-test"};
    TraceFolder trace_;
    ravlo::testing::LogLines log_;
    FakeLauncher launcher_;
};

TEST_F(OpenURIPortalTest, WhatThePortalAnswersDecidesWhereTheSignInPageGoes)
{
    struct Case {
        const char *name;
        bool withOpenURI; // the name's owner serves OpenURI
        OpenURIPortalStandIn::Answer answer;
        bool toXdgOpen;                       // the address then goes to xdg-open
        std::optional<Failure::Kind> failure; // none: the sign-in waits for its callback
        const char *line;                     // a line the log must hold
    };
    const Case cases[] = {
        {"the portal takes it", true, OpenURIPortalStandIn::Answer::take, false, std::nullopt, nullptr},
        {"the portal refuses it", true, OpenURIPortalStandIn::Answer::refuse, false, Failure::Kind::network,
         "account: the desktop portal did not open the address (org.freedesktop.portal.Error.Failed)"},
        {"no OpenURI", false, OpenURIPortalStandIn::Answer::take, true, std::nullopt,
         "account: no desktop portal opens addresses; the sign-in page goes to xdg-open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenURIPortalStandIn portal;
        const std::optional<QString> problem = portal.start(c.withOpenURI);
        ASSERT_FALSE(problem.has_value()) << problem->toStdString();
        portal.setAnswer(c.answer);
        const TraceFolder trace;
        FakeLauncher launcher;
        launcher.setInstalled({kXdgOpen});
        const std::unique_ptr<WebAuthPresenter> made = presenterOn(launcher);
        WebAuthPresenter &presenter = *made;
        const QFuture<Outcome> future = presenter.authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
        ASSERT_TRUE(waitUntil([&] { return !trace.texts().filter(QStringLiteral("oauth 3c/9")).isEmpty(); }, 60s));

        if (c.withOpenURI) {
            ASSERT_EQ(portal.calls().size(), 1u);
            EXPECT_EQ(portal.calls()[0].parentWindow, QString());
            EXPECT_EQ(portal.calls()[0].uri, kAuthorize.toString(QUrl::FullyEncoded));
            EXPECT_TRUE(portal.calls()[0].options.isEmpty());
        }
        const QList<FakeLauncher::Run> xdgOpen{{kXdgOpen, {kAuthorize.toString(QUrl::FullyEncoded)}}};
        EXPECT_EQ(launcher.ran(), c.toXdgOpen ? xdgOpen : QList<FakeLauncher::Run>());
        EXPECT_TRUE(launcher.opened().isEmpty());
        EXPECT_EQ(trace.texts().filter(QStringLiteral("oauth 3c/9")),
                  QStringList{QStringLiteral("oauth 3c/9 session.start() = %1").arg(c.failure ? "false" : "true")});
        if (c.line) {
            EXPECT_TRUE(logged(QString::fromUtf8(c.line)));
        }
        if (c.failure) {
            ASSERT_TRUE(future.isFinished());
            ASSERT_FALSE(future.result().ok());
            EXPECT_EQ(future.result().error().kind, *c.failure);
            EXPECT_FALSE(presenter.isWaiting());
        } else {
            EXPECT_TRUE(presenter.isWaiting());
            presenter.receiveCallback(kCallback);
            ASSERT_TRUE(future.isFinished());
            ASSERT_TRUE(future.result().ok());
            EXPECT_EQ(future.result().value(), QUrl(kCallback));
        }
    }
    expectNoSecrets();
}

// The user cancels while the portal has not answered yet; its answer then ("no OpenURI here")
// sends the address nowhere. The next sign-in is opened by the portal as usual.
TEST_F(OpenURIPortalTest, AWaitThatEndsBeforeThePortalAnswersOpensNothingAfterwards)
{
    OpenURIPortalStandIn portal;
    const std::optional<QString> problem = portal.start();
    ASSERT_FALSE(problem.has_value()) << problem->toStdString();
    portal.setAnswer(OpenURIPortalStandIn::Answer::hold);
    const std::unique_ptr<WebAuthPresenter> presenter = presenterOn(launcher_);
    const QFuture<Outcome> cancelled = presenter->authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    ASSERT_TRUE(waitUntil([&] { return portal.holds(); }, 60s)) << "the portal was not asked";
    presenter->cancel();
    ASSERT_TRUE(cancelled.isFinished());
    EXPECT_EQ(cancelled.result().error().kind, Failure::Kind::cancelled);
    portal.releaseWithError(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));

    // The presenter's connection hands it the answers in the order of its calls: once the next
    // sign-in's answer has come, so has the first one's.
    portal.setAnswer(OpenURIPortalStandIn::Answer::take);
    const QFuture<Outcome> next = presenter->authenticate(kAuthorize, QStringLiteral("ravlo"), kState);
    ASSERT_TRUE(waitUntil([&] { return !opening().isEmpty(); }, 60s));
    EXPECT_EQ(opening(), QStringList{QStringLiteral("oauth 3c/9 session.start() = true")});
    EXPECT_EQ(portal.calls().size(), 2u);
    EXPECT_TRUE(launcher_.ran().isEmpty());
    EXPECT_FALSE(
        logged(QStringLiteral("account: no desktop portal opens addresses; the sign-in page goes to xdg-open")));
    presenter->receiveCallback(kCallback);
    ASSERT_TRUE(next.isFinished());
    EXPECT_TRUE(next.result().ok());
    expectNoSecrets();
}

} // namespace
} // namespace ravlo::account::testing
