/*
 * Follows two desktop settings over D-Bus without blocking on the answers. The constructor
 * subscribes to changes and sends one read for each setting; answers and change signals then meet
 * in apply(), which checks the type and hands the value to the base class's setters, where repeats
 * are dropped. Failures on the way go to warnOnce() and leave the values as they were.
 */
#include "PortalAppearance.h"

#include "../AppearanceLog.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace ravlo {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kReadOne = QStringLiteral("ReadOne");
const QString kRead = QStringLiteral("Read"); // the older method: its value is a variant in a variant

const QString kAppearanceSpace = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterfaceSpace = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");
constexpr uint kPreferDark = 1;

// The value inside however many variants wrap it.
QVariant unwrapped(QVariant value)
{
    // Read's answer needs this loop: the caller takes off the outer variant, and a second one
    // still wraps the value. A value with no wrapping passes through unchanged.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}
} // namespace

PortalAppearance::PortalAppearance(QObject *parent) : PortalAppearance(QDBusConnection::sessionBus(), parent)
{}

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject *parent) : AppearanceState(parent), bus_(std::move(bus))
{
    if (!bus_.isConnected()) {
        warnOnce(QStringLiteral("no session bus"));
        return;
    }
    // QtDBus finds the slot's parameter types by their names, which only registered types have:
    // without this, the first watch of the signal in a process fails. The signal is taken from
    // any sender: naming the portal's service would make QtDBus ask the bus for its owner and
    // wait for the answer.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the reads are sent, so a change made while they are under way is not
    // missed.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(kAppearanceSpace, kColorScheme, kReadOne);
    read(kInterfaceSpace, kAnimations, kReadOne);
}

void PortalAppearance::read(const QString &nameSpace, const QString &key, const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << nameSpace << key;
    // The watcher is a child of this object, so destroying the appearance also drops a pending
    // answer.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this](QDBusPendingCallWatcher *finished) {
        // Deleted later because the watcher is still emitting the signal that runs this code.
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // Only a failed ReadOne is retried, so a portal that lacks Read too ends in the warning
        // instead of asking forever.
        if (reply.isError() && reply.error().type() == QDBusError::UnknownMethod && method == kReadOne) {
            read(nameSpace, key, kRead);
            return;
        }
        if (reply.isError()) {
            warnOnce(QStringLiteral("%1 %2: %3").arg(nameSpace, key, reply.error().message()));
            return;
        }
        apply(nameSpace, key, unwrapped(reply.value().variant()));
    });
}

void PortalAppearance::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    apply(nameSpace, key, unwrapped(value.variant()));
}

void PortalAppearance::apply(const QString &nameSpace, const QString &key, const QVariant &value)
{
    // The type must match exactly, since QVariant's conversions would otherwise accept, say, the
    // text "1" as a number.
    const auto expect = [&](QMetaType type) {
        if (value.metaType() == type)
            return true;
        warnOnce(QStringLiteral("%1 %2 has the type %3, not %4")
                     .arg(nameSpace, key, QLatin1String(QDBusMetaType::typeToSignature(value.metaType())),
                          QLatin1String(QDBusMetaType::typeToSignature(type))));
        return false;
    };
    // The signal arrives for every setting the portal announces; those matching neither pair are
    // passed over without a warning.
    if (nameSpace == kAppearanceSpace && key == kColorScheme) {
        if (expect(QMetaType::fromType<uint>()))
            setDark(value.toUInt() == kPreferDark);
    } else if (nameSpace == kInterfaceSpace && key == kAnimations) {
        // The sense is turned round: animations enabled means motion is not reduced.
        if (expect(QMetaType::fromType<bool>()))
            setReduceMotion(!value.toBool());
    }
}

void PortalAppearance::warnOnce(const QString &problem)
{
    // The flag is shared by all kinds of problem, so if both reads fail only the first is logged.
    if (std::exchange(warned_, true))
        return;
    qCWarning(appearanceLog).noquote() << "the desktop's appearance cannot be read:" << problem;
}

} // namespace ravlo
