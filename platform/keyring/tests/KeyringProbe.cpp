// A program on a session bus of its own (dbus-run-session), for the tests of a keyring that
// the shared one cannot play. It prints one line per step, "STEP STATUS" (the status's name).
// Exit status 3 when the keyring cannot be set up, 2 for wrong arguments.
//
//     ravlo_keyring_probe locked    with an unlocked gnome-keyring-daemon on the bus (which it
//                                   waits for): adds an item, locks the default collection,
//                                   tries each call of the layer on it, and prints "prompts N",
//                                   how many times a prompter appeared on the bus
//     ravlo_keyring_probe stalled   starts "hold", which takes the Secret Service's name on
//                                   the bus, stops it (so the name never answers), calls the
//                                   layer with short limits, destroys it, and prints "ended"
//     ravlo_keyring_probe hold      takes the name, prints "held", and waits

#include "keyring/linux/SecretKeyring.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include <signal.h>

using ravlo::Keyring;
using ravlo::SecretKeyring;

namespace {

constexpr std::chrono::milliseconds kPatient{std::chrono::seconds(20)};
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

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

// The locked collection: every call answers interactionNotAllowed, and nothing prompts.
int locked()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return fail(QStringLiteral("no session bus"));
    if (!ravlo::waitUntil([&] { return bus->isServiceRegistered(kSecrets); }, std::chrono::seconds(60)))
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

// A Secret Service that never answers: every call times out, more calls than the pool has
// threads included, and the layer's end (which waits for its calls) comes because the
// time-outs cancelled them.
int stalled(const QString &self)
{
    QProcess holder;
    holder.start(self, {QStringLiteral("hold")});
    if (!ravlo::waitUntil([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; },
                          std::chrono::seconds(60)) ||
        holder.readLine().trimmed() != "held")
        return fail(QStringLiteral("the holder of the name did not start: ") + holder.readAllStandardError());
    const auto end = [&] {
        ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
        holder.waitForFinished(60000);
    };
    ::kill(static_cast<pid_t>(holder.processId()), SIGSTOP);

    constexpr std::chrono::milliseconds kShort{100};
    auto keyring = std::make_unique<SecretKeyring>();
    const Keyring::Item item{QStringLiteral("ai.corvanel.app.test.stalled"), QStringLiteral("supabase.user_id")};
    for (int i = 0; i < 3; ++i)
        print("lookup", keyring->lookup(item, kShort));
    print("update", keyring->update(item, "value", kShort));
    print("remove", keyring->remove(item, kShort));
    print("add", keyring->add(item, QStringLiteral("RAVLO account"), "value", kShort));
    keyring.reset();
    std::puts("ended");
    end();
    return 0;
}

// Takes the Secret Service's name and keeps it, answering nothing itself.
int hold()
{
    if (!QDBusConnection::sessionBus().registerService(kSecrets))
        return fail(QStringLiteral("could not take ") + kSecrets);
    std::puts("held");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (arguments.size() == 2 && mode == QLatin1String("locked"))
        return locked();
    if (arguments.size() == 2 && mode == QLatin1String("stalled"))
        return stalled(QCoreApplication::applicationFilePath());
    if (arguments.size() == 2 && mode == QLatin1String("hold"))
        return hold();
    std::fputs("usage: ravlo_keyring_probe locked|stalled|hold\n", stderr);
    return 2;
}
