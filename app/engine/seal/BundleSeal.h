#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace ravlo {

// Whether the bundle on disk is still the one the build sealed: the signature in
// MANIFEST.sig (Ed25519, base64) must verify MANIFEST with the build's public key, and
// MANIFEST must equal the bundle's description made now (BundleManifest): every file, folder
// and link, nothing added, removed or changed. The answer is cached until invalidate(); an
// answer worked out across an invalidation is returned but not kept, so a stale answer never
// survives an engine restart.
//
// isIntact() may be called from any thread and may take long (it hashes the whole bundle);
// one validation runs at a time and callers that waited find the answer cached. Locks are
// taken in the order `validating_`, then `lock_`; `lock_` is never held while validating.
class BundleSeal {
public:
    using Validation = std::function<bool()>;

    // The seal of `bundle`, checked against `publicKey` (the 32 raw bytes of an Ed25519 key).
    BundleSeal(const QString &bundle, const QByteArray &publicKey);
    // A seal whose validation is `validate` (tests of the caching).
    explicit BundleSeal(Validation validate);

    BundleSeal(const BundleSeal &) = delete;
    BundleSeal &operator=(const BundleSeal &) = delete;

    // The seal of the install folder (the folder of the running executable) with the public
    // key built into this program. Made on first use.
    static BundleSeal &shared();
    static QByteArray buildPublicKey();

    // The cached answer, or a fresh validation (blocking the caller).
    bool isIntact();
    // isIntact() on the thread pool. The seal must outlive the returned future.
    QFuture<bool> check();
    // The cached answer without validating; none when unknown.
    std::optional<bool> knownAnswer() const;
    // Drops the cached answer.
    void invalidate();

    // Why `bundle` is not intact under `publicKey` ("engine/decoder.bin was changed", "the
    // signature of MANIFEST does not match"...); empty when it is intact.
    static QString problemWith(const QString &bundle, const QByteArray &publicKey);

private:
    Validation validate_;
    std::mutex validating_;
    mutable std::mutex lock_; // guards cached_ and generation_
    std::optional<bool> cached_;
    unsigned long long generation_ = 0;
};

} // namespace ravlo
