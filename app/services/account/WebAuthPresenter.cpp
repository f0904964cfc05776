#include "WebAuthPresenter.h"

#include "OAuth.h"
#include "Trace.h"

#include "base/Log.h"
#include "launcher/Launcher.h"
#include "tasks/Tasks.h"

#include <QApplication>
#include <QPromise>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace ravlo::account {

namespace {

using Outcome = Result<QUrl, Failure>;

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The names of a callback's values, sorted and joined by ",": what a log line may say of it.
QString keysOf(const std::map<QString, QString> &values)
{
    QStringList keys;
    for (const auto &[name, value] : values)
        keys.append(name);
    return keys.join(u',');
}

// Whether a callback brings a session of its own: an access or a refresh token.
bool carriesSession(const std::map<QString, QString> &values)
{
    return values.contains(QStringLiteral("access_token")) || values.contains(QStringLiteral("refresh_token"));
}

// Compares the state values without stopping at the first differing character, so that the
// time of a refusal does not tell another program how much of a guess was right.
bool sameSecret(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

// The window the browser step belongs to, as the trace reports it: whether the application has
// an active window, and how many top-level windows it shows.
void traceAnchor()
{
    bool keyWindow = false;
    int windows = 0;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        keyWindow = QApplication::activeWindow() != nullptr;
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                ++windows;
        }
    }
    Trace::signIn(QStringLiteral("oauth 3b/9 anchor: keyWindow=%1 windows=%2 usingSynthesised=%3")
                      .arg(yesNo(keyWindow))
                      .arg(windows)
                      .arg(yesNo(!keyWindow && windows == 0)));
}

} // namespace

struct WebAuthPresenter::Wait {
    QPromise<Outcome> promise;
    QString scheme;
    QString state;
    quint64 number = 0;
};

WebAuthPresenter::WebAuthPresenter(Launcher &launcher, QObject *parent) : QObject(parent), launcher_(launcher)
{}

WebAuthPresenter::WebAuthPresenter(Launcher &launcher, QDBusConnection bus, QObject *parent)
    : QObject(parent), launcher_(launcher), portal_(std::move(bus))
{}

WebAuthPresenter::~WebAuthPresenter()
{
    finish(Failure::of(Failure::Kind::cancelled));
}

QFuture<Outcome> WebAuthPresenter::authenticate(const QUrl &url, const QString &scheme, const QString &state)
{
    if (wait_) {
        qCWarning(Log::account) << "a second browser sign-in was asked for while one waits; refused";
        QPromise<Outcome> refused;
        refused.start();
        refused.addResult(Outcome(Failure::of(Failure::Kind::network)));
        refused.finish();
        return refused.future();
    }
    Trace::signIn(QStringLiteral("oauth 3a/9 creating the auth session"));
    wait_ = std::make_unique<Wait>();
    wait_->scheme = scheme.toLower();
    wait_->state = state;
    wait_->number = ++waits_;
    wait_->promise.start();
    QFuture<Outcome> future = wait_->promise.future();

    traceAnchor();
    continueOn(portal_.open(url), this, [this, number = wait_->number, url](OpenURIPortal::Answer answer) {
        browserOpening(number, url, answer);
    });
    return future;
}

// The portal's answer for the wait `number`; nothing when that wait has ended meanwhile.
void WebAuthPresenter::browserOpening(quint64 number, const QUrl &url, OpenURIPortal::Answer answer)
{
    if (!wait_ || wait_->number != number)
        return;
    bool started = answer == OpenURIPortal::Answer::taken;
    if (answer == OpenURIPortal::Answer::absent) {
        qCInfo(Log::account) << "no desktop portal opens addresses; the sign-in page goes to xdg-open";
        started = launcher_.run(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
        if (!started)
            qCWarning(Log::account) << "the sign-in page cannot be opened: xdg-open is not installed";
    }
    Trace::signIn(QStringLiteral("oauth 3c/9 session.start() = %1").arg(yesNo(started)));
    if (!started)
        finish(Failure::of(Failure::Kind::network));
}

void WebAuthPresenter::cancel()
{
    if (!wait_)
        return;
    Trace::signIn(
        QStringLiteral("oauth 3d/9 completion fired: gotCallback=false error=the user cancelled the sign-in"));
    finish(Failure::of(Failure::Kind::cancelled));
}

void WebAuthPresenter::abandon()
{
    finish(Failure::of(Failure::Kind::timedOut));
}

bool WebAuthPresenter::isWaiting() const
{
    return wait_ != nullptr;
}

void WebAuthPresenter::receiveCallback(const QString &address)
{
    const std::map<QString, QString> values = oauth::callbackValues(address);
    const auto drop = [&](const char *why) {
        qCWarning(Log::account).noquote()
            << QStringLiteral("dropped a sign-in callback (%1); keys: %2").arg(QLatin1String(why), keysOf(values));
    };
    if (!wait_) {
        drop("no sign-in waits");
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != wait_->scheme) {
        drop("not an address of the sign-in's scheme");
        return;
    }
    const auto state = values.find(QStringLiteral("state"));
    if (state == values.end()) {
        drop("no state");
        return;
    }
    if (!sameSecret(state->second, wait_->state)) {
        drop("not the waiting sign-in's state");
        return;
    }
    if (carriesSession(values)) {
        qCWarning(Log::account).noquote()
            << QStringLiteral("refused a sign-in callback that carries a session's tokens: only a code that RAVLO "
                              "exchanges itself signs in, so the account service must answer with a code; the "
                              "sign-in waits on; keys: %1")
                   .arg(keysOf(values));
        return;
    }
    Trace::signIn(QStringLiteral("oauth 3d/9 completion fired: gotCallback=true error=none"));
    finish(url);
}

// The one place a wait ends: the pending sign-in is taken first, so whatever comes later finds
// none and changes nothing.
void WebAuthPresenter::finish(const Outcome &result)
{
    const std::unique_ptr<Wait> wait = std::exchange(wait_, nullptr);
    if (!wait)
        return;
    wait->promise.addResult(result);
    wait->promise.finish();
}

} // namespace ravlo::account
