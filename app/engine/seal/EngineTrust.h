#pragma once

#include <QString>

#include <functional>

namespace ravlo {

// Whether an engine file may be run. A file is trusted when nobody but its owner can write it
// and its owner is root or the current user; a file owned by another user is trusted only
// when it lies inside the bundle and the bundle's seal holds (BundleSeal). For a folder the
// verdict covers the folder and everything below it, so a writable or foreign file deep in
// the engine's folder is found as well. Pure functions of the file system; safe from any
// thread.
class EngineTrust {
public:
    enum class Verdict {
        owned,            // root's or the current user's, writable by its owner only
        sealed,           // another user's, but inside the bundle and the bundle is intact
        writableByOthers, // group or others may write it
        foreignOwner,     // another user's and not covered by the seal
        unreadable,       // its attributes could not be read
    };

    // The verdict for `path` (a file or folder) in `bundle`. `seal` answers whether the
    // bundle is intact; it is called at most once, and only when its answer decides the
    // verdict (an item owned by another user inside the bundle). The item's own attributes
    // are read without following a symbolic link; the link's target is then judged as well,
    // since Linux ignores the mode of a link itself. Folders are walked recursively (links
    // inside them are judged, not followed into). The first untrusted item, the folder first
    // and then its entries in name order, gives the verdict.
    static Verdict verdict(const QString &path, const QString &bundle, const std::function<bool()> &seal);

    // `verdict` with the shared bundle seal's answer (BundleSeal::shared().isIntact()).
    static Verdict verdict(const QString &path, const QString &bundle);

    // Whether `path` lies below the folder `bundle`, both with symbolic links resolved and
    // cleaned. The bundle folder itself is not inside.
    static bool isInside(const QString &path, const QString &bundle);

    static bool isTrusted(Verdict verdict) { return verdict == Verdict::owned || verdict == Verdict::sealed; }

    // The reason of a refusal: "is writable by other users", "is owned by another user and is
    // not covered by this app's signature", "could not be read"; empty for trusted verdicts.
    static QString reason(Verdict verdict);

    // The analytics word: "trusted", "writable_by_others", "foreign_owner", "unreadable".
    static QString analyticsWord(Verdict verdict);
};

} // namespace ravlo
