// A program on a keyring of its own, for the test of a locked collection: run inside a private
// session bus with an unlocked gnome-keyring-daemon (which it waits for), it adds an item,
// locks the default collection, and then tries each call of the layer on it. It prints one
// line per step, "STEP STATUS" (the status's name), then "prompts N": how many times a
// prompter appeared on the bus. Exit status 3 when the keyring cannot be set up.

#include "keyring/linux/SecretKeyring.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <chrono>
#include <cstdio>

using ravlo::Keyring;
using ravlo::SecretKeyring;

namespace {

constexpr std::chrono::milliseconds kPatient{std::chrono::seconds(20)};

void print(const char *step, const Keyring::Reply &reply)
{
    std::printf("%s %s\n", step, qUtf8Printable(ravlo::statusName(reply.status)));
    std::fflush(stdout);
}

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(why));
    return 3;
}

// Locks the default collection through the Secret Service (locking never asks the user).
QString lockDefaultCollection()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    if (!alias.isValid() || alias.value().path() == QLatin1String("/"))
        return QStringLiteral("no default collection: ") + alias.error().message();
    const QDBusMessage locked =
        service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{alias.value()}));
    if (locked.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("Lock failed: ") + locked.errorMessage();
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return fail(QStringLiteral("no session bus"));
    if (!ravlo::waitUntil([&] { return bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
                          std::chrono::seconds(60)))
        return fail(QStringLiteral("the keyring did not come"));

    int prompts = 0;
    QDBusServiceWatcher prompters(QStringLiteral("org.gnome.keyring.SystemPrompter"), QDBusConnection::sessionBus(),
                                  QDBusServiceWatcher::WatchForRegistration);
    prompters.addWatchedService(QStringLiteral("org.gnome.keyring.PrivatePrompter"));
    QObject::connect(&prompters, &QDBusServiceWatcher::serviceRegistered, [&] { ++prompts; });

    SecretKeyring keyring;
    const Keyring::Item item{QStringLiteral("ai.corvanel.app.test.locked"), QStringLiteral("supabase.refresh_token")};
    const Keyring::Item other{item.service, QStringLiteral("supabase.user_id")};
    print("add-unlocked", keyring.add(item, QStringLiteral("RAVLO account"), "before", kPatient));
    if (const QString problem = lockDefaultCollection(); !problem.isEmpty())
        return fail(problem);

    print("lookup", keyring.lookup(item, kPatient));
    print("update", keyring.update(item, "after", kPatient));
    print("remove", keyring.remove(item, kPatient));
    print("add", keyring.add(other, QStringLiteral("RAVLO account"), "new", kPatient));
    print("lookup-missing", keyring.lookup(other, kPatient));
    // A prompter that was started would have registered by now; let its name arrive.
    QCoreApplication::processEvents();
    std::printf("prompts %d\n", prompts);
    return 0;
}
