#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ravlo {

// Reads the bytes of one named section of an ELF file (32- or 64-bit, in the byte order of
// this machine) through its section headers, the way the linker laid it out on disk. Every
// offset and size read from the file is checked against the file's length, so a truncated or
// hostile file gives an error, never a read outside it. Safe from any thread.
class ElfSection {
public:
    // The contents of section `name` of `file`; none with `error` set (a readable sentence)
    // when the file cannot be read, is no ELF file of this machine's byte order, or has no
    // such section. A section without file contents (SHT_NOBITS) reads as empty.
    static std::optional<QByteArray> read(const QString &file, const QByteArray &name, QString *error);
};

} // namespace ravlo
