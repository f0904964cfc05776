// One start of the application, for the tests of the session across restarts: a SupabaseSession
// on the keyring of the desktop session (the loader's), the real clock and the sign-in trace as
// the environment sets it (RAVLO_TRACE_SIGNIN, XDG_DATA_HOME), driven by commands on standard
// input, one a line, each answered by one line on standard output:
//
//     sign-in EMAIL   the next line is the password: "signed-in USER_ID" or "failed KIND"
//     feed            the enterprise feed's address: "feed URL" or "failed KIND"
//     begin-feed      asks for the feed's address without waiting for it: "begun"
//     end-feed        waits for what begin-feed asked: "feed URL" or "failed KIND"
//     sign-out        "signed-out"
//     stored          what the keyring holds, never the values:
//                     "refresh_token found|absent|timedOut user_id found|absent|timedOut"
//     quit            ends the probe with 0, as the end of the input does
//
//     ravlo_session_probe PROJECT_URL PUBLISHABLE_KEY
//
// The project's address and key are not secrets of the user; the account service's authority
// comes in RAVLO_TEST_CA_FILE, the password on standard input, so that no secret is ever an
// argument. An operation that does not end within a few minutes prints "stuck" and ends the
// probe with 1; wrong arguments or an unknown command end it with 2.

#include "services/account/SecureStore.h"
#include "services/account/SupabaseSession.h"
#include "services/account/Trace.h"
#include "services/account/WebAuthPresenter.h"

#include "clock/Clock.h"
#include "base/Telemetry.h"
#include "launcher/fake/FakeLauncher.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QFuture>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

using namespace ravlo;
using namespace ravlo::account;

namespace {

// Bounds a working keyring and service meet on a busy machine.
constexpr std::chrono::milliseconds kPatient{std::chrono::seconds(20)};
constexpr std::chrono::minutes kOperationBound{3};

void answer(const QString &line)
{
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// The future's end, running the event loop meanwhile; ends the probe when it does not come.
template <typename T> void awaitEnd(const QFuture<T> &future)
{
    if (!waitUntil([&] { return future.isFinished(); }, kOperationBound)) {
        answer(QStringLiteral("stuck"));
        std::exit(1);
    }
}

QString readKind(SecureStore::Key key)
{
    switch (SecureStore::read(key, kPatient).kind) {
    case SecureStore::Read::Kind::found:
        return QStringLiteral("found");
    case SecureStore::Read::Kind::absent:
        return QStringLiteral("absent");
    case SecureStore::Read::Kind::timedOut:
        return QStringLiteral("timedOut");
    }
    return {};
}

template <typename T> QString failedOr(const AccountResult<T> &result, const QString &success)
{
    return result.ok() ? success : QStringLiteral("failed ") + result.error().name();
}

QString feedAnswer(const QFuture<AccountResult<QUrl>> &feed)
{
    awaitEnd(feed);
    const AccountResult<QUrl> url = feed.result();
    return failedOr(url, url.ok() ? QStringLiteral("feed ") + url.value().toString() : QString());
}

int usage()
{
    std::fputs("usage: ravlo_session_probe PROJECT_URL PUBLISHABLE_KEY < commands\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 2)
        return usage();
    const AccountSettings settings{QUrl(arguments.at(0)), arguments.at(1)};

    // As the application starts: the trace's header, then the keyring store aligned with this
    // build before the first read.
    if (Trace::enabled())
        Trace::write(Trace::sessionHeader(QStringLiteral("probe")), false);
    SecureStore::setStepTimeoutForTesting(kPatient);
    SecureStore::alignWithThisBuild();

    FakeLauncher noBrowser;
    WebAuthPresenter presenter(noBrowser);
    SupabaseSession session(settings, Clock::system(), presenter, Telemetry::logOnly());
    std::optional<QFuture<AccountResult<QUrl>>> pendingFeed;

    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command.startsWith(QLatin1String("sign-in "))) {
            std::string password;
            if (!std::getline(std::cin, password))
                return usage();
            const QFuture<AccountResult<SignedInUser>> user =
                session.signIn(command.mid(8).trimmed(), QString::fromStdString(password));
            awaitEnd(user);
            const AccountResult<SignedInUser> result = user.result();
            answer(failedOr(result, result.ok() ? QStringLiteral("signed-in ") + result->id : QString()));
        } else if (command == QLatin1String("feed")) {
            answer(feedAnswer(session.enterpriseFeedURL()));
        } else if (command == QLatin1String("begin-feed")) {
            pendingFeed = session.enterpriseFeedURL();
            answer(QStringLiteral("begun"));
        } else if (command == QLatin1String("end-feed") && pendingFeed) {
            answer(feedAnswer(*pendingFeed));
            pendingFeed.reset();
        } else if (command == QLatin1String("sign-out")) {
            awaitEnd(session.signOut());
            answer(QStringLiteral("signed-out"));
        } else if (command == QLatin1String("stored")) {
            answer(QStringLiteral("refresh_token %1 user_id %2")
                       .arg(readKind(SecureStore::Key::refreshToken), readKind(SecureStore::Key::userID)));
        } else if (command == QLatin1String("quit")) {
            break;
        } else {
            return usage();
        }
    }
    if (pendingFeed)
        awaitEnd(*pendingFeed);
    return 0;
}
