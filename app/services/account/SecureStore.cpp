#include "SecureStore.h"

#include "base/Log.h"
#include "base/Paths.h"
#include "engine/seal/BundleManifest.h"
#include "keyring/Keyring.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <openssl/evp.h>

#include <atomic>
#include <mutex>

// The public key of the bundle's seal, compiled into the engine's seal library.
extern "C" const unsigned char ravlo_seal_public_key[32];

namespace ravlo::account {

namespace {

// The store's own status numbers, kept from the keychain it was first written for so that
// its log lines read the same everywhere: 0 done, -25300 no such item, -25308 no interaction
// allowed (a locked item or collection) or no answer in time, -25293 access denied, and
// -25291 for every other refusal (no keyring service, no default collection, an error).
constexpr int kOk = 0;
constexpr int kNotFound = -25300;
constexpr int kInteractionNotAllowed = -25308;
constexpr int kAuthenticationFailed = -25293;
constexpr int kRefused = -25291;

int statusNumber(Keyring::Status status)
{
    switch (status) {
    case Keyring::Status::ok:
        return kOk;
    case Keyring::Status::notFound:
        return kNotFound;
    case Keyring::Status::interactionNotAllowed:
    case Keyring::Status::timedOut:
        return kInteractionNotAllowed;
    case Keyring::Status::authenticationFailed:
        return kAuthenticationFailed;
    case Keyring::Status::refused:
        return kRefused;
    }
    return kRefused;
}

const QString kService = QStringLiteral("ai.corvanel.app.account");
const QString kLabel = QStringLiteral("RAVLO account");
const QString kOwnerFileName = QStringLiteral("keychain-owner");

// The process-wide state. `mutex` guards the session-only map alone and is never held across
// a keyring call; the stranded flag is written once at start, before the first read.
struct State {
    std::mutex mutex;
    QHash<QString, QString> sessionOnly; // account text -> value
    std::atomic_bool stranded{false};
    std::atomic<Keyring *> keyringForTesting{nullptr};
    std::mutex identityMutex;
    std::optional<SecureStore::BuildIdentity> identityForTesting;
    std::atomic<std::chrono::milliseconds> stepTimeout{SecureStore::readTimeout};
};

State &state()
{
    static State theState;
    return theState;
}

Keyring &keyring()
{
    if (Keyring *chosen = state().keyringForTesting.load())
        return *chosen;
    // Made at first use and kept for the whole run: a keyring call that hangs must not hold up
    // the end of the process, as destroying the layer (which waits for its calls) would.
    static Keyring *const theKeyring = createKeyring().release();
    return *theKeyring;
}

// The bound of each keyring step of set and remove.
std::chrono::milliseconds stepTimeout()
{
    return state().stepTimeout.load();
}

Keyring::Item itemOf(SecureStore::Key key)
{
    return {kService, SecureStore::accountText(key)};
}

QString hexOf(const unsigned char *bytes, unsigned int length)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), length).toHex());
}

// The SHA-256 of the running executable, lower-case hex; none when it cannot be read.
std::optional<QString> hashOfThisExecutable()
{
    const std::optional<QByteArray> digest = BundleManifest::fileDigest(QStringLiteral("/proc/self/exe"));
    return digest ? std::optional(QString::fromLatin1(*digest)) : std::nullopt;
}

// The signer of this build: the SHA-256 of the seal's public key, lower-case hex. Every
// release signed with one key shares it, so a new release never strands the items an earlier
// one wrote.
QString fingerprintOfTheSealKey()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(ravlo_seal_public_key, sizeof ravlo_seal_public_key, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return hexOf(digest, length);
}

// The running build's identity, worked out once (hashing the executable reads all of it).
SecureStore::BuildIdentity runningBuild()
{
    static const SecureStore::BuildIdentity identity{hashOfThisExecutable(), fingerprintOfTheSealKey()};
    return identity;
}

SecureStore::BuildIdentity thisBuild()
{
    {
        const std::lock_guard lock(state().identityMutex);
        if (state().identityForTesting)
            return *state().identityForTesting;
    }
    return runningBuild();
}

QString ownerFilePath()
{
    // The user's real data folder, also while a journey keeps its own.
    return Paths::dataFolder() + QLatin1Char('/') + kOwnerFileName;
}

// The owner file's trimmed text; none when it cannot be read.
std::optional<QString> readOwnerFile()
{
    QFile file(ownerFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Writes `codeHash` into the owner file atomically, readable by the user alone. A failure
// changes nothing: the next successful write tries again.
void writeOwnerFile(const QString &codeHash)
{
    (void)Paths::writePrivateFile(ownerFilePath(), codeHash.toUtf8());
}

// After every successful keyring write: the owner file names this build.
void claimTheStoredItems()
{
    if (state().stranded.load())
        return;
    const std::optional<QString> codeHash = thisBuild().codeHash;
    if (!codeHash)
        return;
    if (readOwnerFile() == *codeHash)
        return;
    writeOwnerFile(*codeHash);
}

void keepForThisSession(const QString &account, const QString &value)
{
    const std::lock_guard lock(state().mutex);
    state().sessionOnly.insert(account, value);
}

void forgetForThisSession(const QString &account)
{
    const std::lock_guard lock(state().mutex);
    state().sessionOnly.remove(account);
}

std::optional<QString> sessionOnlyValue(const QString &account)
{
    const std::lock_guard lock(state().mutex);
    const auto found = state().sessionOnly.constFind(account);
    if (found == state().sessionOnly.constEnd())
        return std::nullopt;
    return *found;
}

// The secret as text; none when it is not valid UTF-8.
std::optional<QString> textOf(const QByteArray &secret)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(secret);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString SecureStore::accountText(Key key)
{
    switch (key) {
    case Key::refreshToken:
        return QStringLiteral("supabase.refresh_token");
    case Key::userID:
        return QStringLiteral("supabase.user_id");
    }
    return {};
}

SecureStore::Read SecureStore::read(Key key, std::chrono::milliseconds timeout)
{
    const QString account = accountText(key);
    if (std::optional<QString> kept = sessionOnlyValue(account))
        return {Read::Kind::found, *kept};
    if (state().stranded.load())
        return {};

    const Keyring::Reply reply = keyring().lookup(itemOf(key), timeout);
    switch (reply.status) {
    case Keyring::Status::timedOut:
        qCCritical(Log::account, "keychain read of %s did not answer in time", qUtf8Printable(account));
        return {Read::Kind::timedOut, {}};
    case Keyring::Status::ok:
        if (std::optional<QString> text = textOf(reply.secret))
            return {Read::Kind::found, *text};
        return {};
    case Keyring::Status::interactionNotAllowed:
    case Keyring::Status::authenticationFailed:
        qCCritical(Log::account,
                   "keychain item %s was written by a different signature and cannot be read; treating as absent",
                   qUtf8Printable(account));
        return {};
    case Keyring::Status::notFound:
    case Keyring::Status::refused:
        return {};
    }
    return {};
}

void SecureStore::set(Key key, const QString &value)
{
    if (value.isEmpty()) {
        remove(key);
        return;
    }
    const QString account = accountText(key);
    if (state().stranded.load()) {
        keepForThisSession(account, value);
        return;
    }

    const Keyring::Item item = itemOf(key);
    const QByteArray secret = value.toUtf8();
    if (keyring().update(item, secret, stepTimeout()).status != Keyring::Status::ok) {
        // No item to update, or one that will not take the value: replace it.
        const int deleted = statusNumber(keyring().remove(item, stepTimeout()).status);
        if (deleted != kOk && deleted != kNotFound) {
            qCCritical(Log::account, "keychain will not release %s (status %d); keeping it for this session only",
                       qUtf8Printable(account), deleted);
            keepForThisSession(account, value);
            return;
        }
        if (const int added = statusNumber(keyring().add(item, kLabel, secret, stepTimeout()).status); added != kOk) {
            qCCritical(Log::account, "could not store %s: status %d", qUtf8Printable(account), added);
            keepForThisSession(account, value);
            return;
        }
    }
    forgetForThisSession(account);
    claimTheStoredItems();
}

void SecureStore::remove(Key key)
{
    const QString account = accountText(key);
    forgetForThisSession(account);
    if (state().stranded.load())
        return;
    const int deleted = statusNumber(keyring().remove(itemOf(key), stepTimeout()).status);
    if (deleted == kOk || deleted == kNotFound)
        return;
    qCCritical(Log::account, "keychain item %s was not deleted (status %d); it will still be there on the next launch",
               qUtf8Printable(account), deleted);
}

// A build signed with a known key (a team) owns the items of every build signed with it.
// Any other build owns them when the owner file names its code hash, or when there is no
// owner file yet (it then writes one). Items that another build wrote are left alone: the
// store is stranded for this run and keeps what it is given in memory.
void SecureStore::alignWithThisBuild()
{
    const BuildIdentity identity = thisBuild();
    if (!identity.teamIdentifier.isEmpty())
        return;
    if (!identity.codeHash)
        return;
    const std::optional<QString> owner = readOwnerFile();
    if (owner && !owner->isEmpty()) {
        if (*owner == *identity.codeHash)
            return;
        state().stranded.store(true);
        qCCritical(Log::account, "the stored credentials belong to a different build of this app and the keyring will "
                                 "not release them without a dialog this app cannot show; signing in again");
        return;
    }
    writeOwnerFile(*identity.codeHash);
}

void SecureStore::setKeyringForTesting(Keyring *keyring)
{
    state().keyringForTesting.store(keyring);
}

void SecureStore::setBuildIdentityForTesting(std::optional<BuildIdentity> identity)
{
    const std::lock_guard lock(state().identityMutex);
    state().identityForTesting = std::move(identity);
}

void SecureStore::setStepTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout)
{
    state().stepTimeout.store(timeout.value_or(readTimeout));
}

void SecureStore::resetForTesting()
{
    {
        const std::lock_guard lock(state().mutex);
        state().sessionOnly.clear();
    }
    state().stranded.store(false);
}

} // namespace ravlo::account
