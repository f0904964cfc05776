/*
 * Turns D-Bus signals and one property read into the two answers of a session watch. The
 * constructor subscribes to the screen savers and to sleep, then a chain of asynchronous calls
 * finds the session, follows its properties and reads the starting value. Accepted values go
 * through set(), which compares the answers before and after and emits changed() only when one
 * differs. A step that fails ends its chain and leaves the values as they were.
 */
#include "LogindSessionWatch.h"

#include "X11WorkspaceWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <utility>

#include <unistd.h>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(sessionLog, "app")

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActive = QStringLiteral("Active");
} // namespace

LogindSessionWatch::LogindSessionWatch(QObject *parent)
    : LogindSessionWatch(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
    auto *workspaces = new X11WorkspaceWatch(this);
    connect(workspaces, &X11WorkspaceWatch::currentDesktopChanged, this, &SessionWatch::workspaceChanged);
}

LogindSessionWatch::LogindSessionWatch(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent)
    : SessionWatch(parent), systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus))
{
    watchScreenSavers();
    watchLogind();
}

// The signals are taken from any sender: naming the owner's service would make QtDBus ask the
// bus for its owner and wait for the answer.
void LogindSessionWatch::watchScreenSavers()
{
    // A missing session bus ends only this half; logind on the system bus is still watched.
    if (!sessionBus_.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        return;
    }
    sessionBus_.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                        SLOT(screenSaverActiveChanged(bool)));
    sessionBus_.connect(QString(), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this, SLOT(gnomeScreenSaverActiveChanged(bool)));
}

void LogindSessionWatch::watchLogind()
{
    if (!systemBus_.isConnected()) {
        warnOnce(QStringLiteral("no system bus"));
        return;
    }
    systemBus_.connect(QString(), kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
    // The method takes an unsigned 32-bit process id, and D-Bus goes by the argument's type, hence
    // the cast from the signed pid_t.
    findSession(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
}

// Asks logind for our session's object: by process first, then by $XDG_SESSION_ID.
void LogindSessionWatch::findSession(const QString &method, const QVariant &argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kManagerPath, kManager, method);
    call << argument;
    // This object is both the watcher's parent and the connection's context, so a reply that comes
    // after its destruction reaches nothing.
    auto *watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (!reply.isError()) {
            sessionFound(reply.value());
            return;
        }
        const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
        // Testing the method name limits the fallback to one try: when GetSession fails too, or
        // $XDG_SESSION_ID is empty, the error is logged and the search ends.
        if (method == QLatin1String("GetSessionByPID") && !sessionId.isEmpty()) {
            findSession(QStringLiteral("GetSession"), sessionId);
            return;
        }
        warnOnce(reply.error().message());
    });
}

// Follows the session's "Active" property, and reads it once the watch is in place.
void LogindSessionWatch::sessionFound(const QDBusObjectPath &session)
{
    // Subscribed before the read is sent: a change falling between a read and a later subscription
    // would be missed, and the old value would stay.
    systemBus_.connect(QString(), session.path(), kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(kLogind, session.path(), kProperties, QStringLiteral("Get"));
    get << kSession << kActive;
    auto *watcher = new QDBusPendingCallWatcher(systemBus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        // Get wraps the property in a variant, which is unwrapped here; setSessionActive() then
        // checks the type inside.
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError())
            warnOnce(reply.error().message());
        else
            setSessionActive(reply.value().variant());
    });
}

void LogindSessionWatch::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                  const QStringList &)
{
    // The signal names the interface it speaks for, and lists only some properties, so others are
    // passed over. A missing "Active" must not be read as false.
    if (interface == kSession && changed.contains(kActive))
        setSessionActive(changed.value(kActive));
}

void LogindSessionWatch::setSessionActive(const QVariant &active)
{
    // Checked first because toBool() converts other types too: the string "no" would count as
    // true.
    if (active.metaType() != QMetaType::fromType<bool>()) {
        warnOnce(QStringLiteral("the session's Active property is not a boolean"));
        return;
    }
    set(sessionActive_, active.toBool());
}

void LogindSessionWatch::prepareForSleep(bool start)
{
    set(sleeping_, start);
    // The flag is cleared first, so changed(), if due, goes out before woke(), and slots of either
    // see the sleep as over. woke() is sent even when no start of sleep was seen.
    if (!start)
        emit woke();
}

void LogindSessionWatch::screenSaverActiveChanged(bool active)
{
    set(screenSaverActive_, active);
}

// Has a flag apart from the other saver's: with a shared one, the end of one saver would report
// the screens awake while the other still runs.
void LogindSessionWatch::gnomeScreenSaverActiveChanged(bool active)
{
    set(gnomeScreenSaverActive_, active);
}

void LogindSessionWatch::set(bool &field, bool value)
{
    // Both answers are taken before the write, since one field may not decide an answer alone.
    // With a screen saver running, the start of sleep leaves screensAwake() false before and
    // after, so nothing is emitted.
    const bool awake = screensAwake();
    const bool active = sessionActive();
    field = value;
    if (awake != screensAwake() || active != sessionActive())
        emit changed();
}

void LogindSessionWatch::warnOnce(const QString &problem)
{
    // The exchange sets the flag and gives its old value, so the first problem is logged and later
    // ones, from whichever step, are dropped.
    if (std::exchange(warned_, true))
        return;
    qCWarning(sessionLog).noquote() << "the session cannot be fully watched:" << problem;
}

} // namespace ravlo
