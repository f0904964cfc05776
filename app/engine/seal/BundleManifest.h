#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ravlo {

// The manifest of a bundle: one line for every folder, file and symbolic link below the bundle
// folder (recursively, hidden ones included), except the manifest and its signature at the
// top. The build writes it (tools/seal) and signs it; the seal check (BundleSeal) describes the
// bundle on disk again and compares the two texts byte for byte.
//
//     RAVLO MANIFEST 1
//     d - engine
//     f <sha256 of the contents, 64 lower-case hex digits> engine/decoder.bin
//     l <sha256 of the link's target text> lib/libfoo.so
//
// Lines are sorted by the UTF-8 bytes of the path (relative, "/" between names) and end in
// "\n". Anything else (a socket, a device, a name with a line break, an unreadable file)
// cannot be described, so a bundle holding one is never intact. Safe from any thread.
class BundleManifest {
public:
    static constexpr char kManifestName[] = "MANIFEST";
    static constexpr char kSignatureName[] = "MANIFEST.sig";

    // The manifest text of `bundle`, or none with `problem` set.
    static std::optional<QByteArray> describe(const QString &bundle, QString *problem);

    // The first difference between a signed manifest and the bundle's own description, as a
    // sentence naming the path ("engine/a.bin was changed", "... was added", "... was
    // removed"); empty when the two texts are equal.
    static QString difference(const QByteArray &signedManifest, const QByteArray &onDisk);

    // The lower-case hex SHA-256 of the file at `path`; none when it cannot be read.
    static std::optional<QByteArray> fileDigest(const QString &path);
};

} // namespace ravlo
