// A second process on the keyring store, for the tests against the session's keyring:
//
//     ravlo_secure_store_probe read ACCOUNT         prints "found VALUE", "absent" or "timedOut"
//     ravlo_secure_store_probe set ACCOUNT VALUE    prints "done"
//     ravlo_secure_store_probe remove ACCOUNT       prints "done"
//
// ACCOUNT is a key's account text ("supabase.refresh_token", "supabase.user_id"). The keyring
// is the loader's; every keyring step may take long, as on a busy machine. Exit status 2 for
// wrong arguments.

#include "services/account/SecureStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <optional>

using ravlo::account::SecureStore;

namespace {

constexpr std::chrono::milliseconds kPatient{std::chrono::seconds(20)};

std::optional<SecureStore::Key> keyNamed(const QString &account)
{
    for (const SecureStore::Key key : {SecureStore::Key::refreshToken, SecureStore::Key::userID})
        if (SecureStore::accountText(key) == account)
            return key;
    return std::nullopt;
}

int usage()
{
    std::fputs("usage: ravlo_secure_store_probe read|set|remove ACCOUNT [VALUE]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2)
        return usage();
    const std::optional<SecureStore::Key> key = keyNamed(arguments.at(1));
    if (!key)
        return usage();
    SecureStore::setStepTimeoutForTesting(kPatient);

    const QString &command = arguments.at(0);
    if (command == QLatin1String("read") && arguments.size() == 2) {
        const SecureStore::Read read = SecureStore::read(*key, kPatient);
        switch (read.kind) {
        case SecureStore::Read::Kind::found:
            std::printf("found %s\n", qUtf8Printable(read.value));
            break;
        case SecureStore::Read::Kind::absent:
            std::puts("absent");
            break;
        case SecureStore::Read::Kind::timedOut:
            std::puts("timedOut");
            break;
        }
        return 0;
    }
    if (command == QLatin1String("set") && arguments.size() == 3) {
        SecureStore::set(*key, arguments.at(2));
        std::puts("done");
        return 0;
    }
    if (command == QLatin1String("remove") && arguments.size() == 2) {
        SecureStore::remove(*key);
        std::puts("done");
        return 0;
    }
    return usage();
}
