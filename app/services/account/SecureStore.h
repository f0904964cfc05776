#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace ravlo {
class Keyring;
}

namespace ravlo::account {

// The keyring store of the account session: the refresh token and the user id, kept in the
// user's keyring (service "ai.corvanel.app.account", account the key's text) so that a sign-in
// survives a restart. A namespace of static operations with process-wide state; every call may
// come from any thread, blocks for at most its limits and never throws.
//
// The keyring is never allowed to ask the user anything. When it refuses a value, or when the
// stored items belong to another build of the application (the store is then "stranded" for the
// run), the value is kept in memory for this run only ("session only") and never written to a
// file: the session then lasts until the application quits. Values are never logged; the key's
// account text is.
//
//     SecureStore::alignWithThisBuild();          // once at start, before the first read
//     const SecureStore::Read token = SecureStore::read(SecureStore::Key::refreshToken,
//                                                       SecureStore::readTimeout);
//     SecureStore::set(SecureStore::Key::userID, id);
class SecureStore {
public:
    enum class Key {
        refreshToken, // account "supabase.refresh_token"
        userID,       // account "supabase.user_id"
    };

    // The result of a read: found (with the value), absent, or the keyring did not answer in
    // time (so that a caller can tell no stored session from a busy keyring).
    struct Read {
        enum class Kind { found, absent, timedOut };
        Kind kind = Kind::absent;
        QString value; // when found

        friend bool operator==(const Read &, const Read &) = default;
    };

    // The bound of every keyring step of set and remove, and the ordinary bound of a read.
    static constexpr std::chrono::milliseconds readTimeout{400};

    // The session-only value of `key` if there is one, else the keyring's, waiting at most
    // `timeout` for the keyring.
    static Read read(Key key, std::chrono::milliseconds timeout);
    // Stores `value` under `key`; an empty value removes the item. Waits at most readTimeout for
    // each keyring step (update, delete, add), so about 1.2 s in all.
    static void set(Key key, const QString &value);
    // Removes `key` from this session and from the keyring.
    static void remove(Key key);
    // Decides, once at start and before the first read, whether the stored items belong to this
    // build (see SecureStore.cpp); a build whose items another build wrote is stranded for the run.
    static void alignWithThisBuild();
    // The key's account attribute: "supabase.refresh_token" or "supabase.user_id".
    static QString accountText(Key key);

    // For tests: the keyring used (default: the loader's), the build's identity (default: the
    // running build's), the bound of each keyring step of set and remove (default: readTimeout;
    // a test against the real keyring on a busy machine gives it more), and a fresh
    // process-wide state (empty session-only map, not stranded).
    struct BuildIdentity {
        std::optional<QString> codeHash; // lower-case hex SHA-256 of the executable; none: unknown
        QString teamIdentifier;          // lower-case hex SHA-256 of the signer's public key; "" for none
    };
    static void setKeyringForTesting(Keyring *keyring); // nullptr: the default again
    static void setBuildIdentityForTesting(std::optional<BuildIdentity> identity);
    static void setStepTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
    static void resetForTesting();
};

} // namespace ravlo::account
