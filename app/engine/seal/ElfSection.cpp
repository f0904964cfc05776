/*
 * Finds a section of an ELF file by name and returns its bytes. read() checks the identification
 * bytes and picks the 32- or 64-bit form of readSection(), which goes from the file header to the
 * section header table, from there to the table of section names, and then tries the sections in
 * order. All reading goes through Reader, which checks each range against the file size and words
 * the error.
 */
#include "ElfSection.h"

#include <QFile>

#include <elf.h>

#include <cstring>
#include <limits>

namespace ravlo {
namespace {

// The types of one ELF class, so that one reader serves 32- and 64-bit files.
struct Elf32 {
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
};
struct Elf64 {
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
};

// Keeps references to the file and the caller's error string, so both must outlive it. Each read
// seeks first, so a second Reader on the same file does not depend on where the first one stopped.
class Reader {
public:
    Reader(QFile &file, QString *error) : file_(file), error_(error) {}

    // Whether `size` bytes at `offset` lie inside the file; false (with the error set) when not.
    bool fits(quint64 offset, quint64 size)
    {
        const quint64 length = static_cast<quint64>(file_.size());
        // Compares with the space left instead of adding, since offset + size could wrap around.
        // With a length of 100, offset 90 and size 20, 20 exceeds the 10 bytes left. Testing the
        // offset first keeps the subtraction from going below zero.
        if (offset > length || size > length - offset)
            return fail(QStringLiteral("it is truncated"));
        return true;
    }

    // Reads `size` bytes at `offset`; false (with the error set) when they lie outside the file.
    bool readAt(quint64 offset, quint64 size, void *into)
    {
        if (!fits(offset, size))
            return false;
        if (!file_.seek(static_cast<qint64>(offset)) ||
            file_.read(static_cast<char *>(into), static_cast<qint64>(size)) != static_cast<qint64>(size))
            return fail(file_.errorString());
        return true;
    }

    // The bytes at `offset`, checked against the file before anything is allocated: a size read
    // from a hostile file may be far larger than the file.
    std::optional<QByteArray> bytesAt(quint64 offset, quint64 size)
    {
        if (!fits(offset, size))
            return std::nullopt;
        if (size > static_cast<quint64>(std::numeric_limits<int>::max())) {
            fail(QStringLiteral("a section is too large"));
            return std::nullopt;
        }
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (!readAt(offset, size, bytes.data()))
            return std::nullopt;
        return bytes;
    }

    // Returns false in every case, so that bool methods can end with "return fail(...)". A null
    // `error_` just drops the text.
    bool fail(const QString &why)
    {
        if (error_)
            *error_ = QStringLiteral("%1 is no readable ELF file: %2").arg(file_.fileName(), why);
        return false;
    }

private:
    QFile &file_;
    QString *error_;
};

template <typename Elf> std::optional<QByteArray> readSection(QFile &file, const QByteArray &name, QString *error)
{
    Reader reader(file, error);
    typename Elf::Ehdr header;
    if (!reader.readAt(0, sizeof header, &header))
        return std::nullopt;
    // The table is read as an array of Shdr, so an entry size other than the struct's would put
    // every header after the first at the wrong offset.
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(typename Elf::Shdr)) {
        reader.fail(QStringLiteral("it has no section headers"));
        return std::nullopt;
    }

    // Section 0 carries the real count and string table index when they do not fit the header.
    typename Elf::Shdr first;
    if (!reader.readAt(header.e_shoff, sizeof first, &first))
        return std::nullopt;
    const quint64 count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const quint64 namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    const quint64 length = static_cast<quint64>(file.size());
    // Dividing avoids a product that could overflow. With 64-byte headers, a length of 10000 and a
    // table at 9000, 1000 / 64 allows 15 headers. The check also bounds the loop and the offsets
    // that sectionHeader computes.
    if (header.e_shoff > length || count > (length - header.e_shoff) / sizeof first) {
        reader.fail(QStringLiteral("it is truncated"));
        return std::nullopt;
    }
    if (namesIndex >= count) {
        reader.fail(QStringLiteral("its section name table is missing"));
        return std::nullopt;
    }

    auto sectionHeader = [&](quint64 index, typename Elf::Shdr &into) {
        return reader.readAt(header.e_shoff + index * sizeof into, sizeof into, &into);
    };
    typename Elf::Shdr namesHeader;
    if (!sectionHeader(namesIndex, namesHeader))
        return std::nullopt;
    const std::optional<QByteArray> names = reader.bytesAt(namesHeader.sh_offset, namesHeader.sh_size);
    if (!names)
        return std::nullopt;

    for (quint64 index = 0; index < count; ++index) {
        typename Elf::Shdr section;
        if (!sectionHeader(index, section))
            return std::nullopt;
        // A name offset outside the table only rules out this section, and the search goes on. It
        // also guarantees that `room` is at least 1 below.
        if (section.sh_name >= static_cast<quint64>(names->size()))
            continue;
        const char *sectionName = names->constData() + section.sh_name;
        const auto room = static_cast<size_t>(names->size() - section.sh_name);
        // The table may lack a final NUL, so the length scan stops at its end. Comparing lengths
        // first keeps ".text" from matching ".text.hot".
        if (strnlen(sectionName, room) != static_cast<size_t>(name.size()) ||
            std::memcmp(sectionName, name.constData(), name.size()) != 0)
            continue;
        // Such a section has a size but no bytes in the file, so reading at its offset would
        // return something else's data.
        if (section.sh_type == SHT_NOBITS)
            return QByteArray();
        return reader.bytesAt(section.sh_offset, section.sh_size);
    }
    if (error)
        *error = QStringLiteral("%1 has no section %2").arg(file.fileName(), QString::fromUtf8(name));
    return std::nullopt;
}

// The headers are read straight into structs without swapping bytes, so only a file in the host's
// order gives usable numbers.
bool isHostByteOrder(unsigned char encoding)
{
    return encoding == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB);
}

} // namespace

std::optional<QByteArray> ElfSection::read(const QString &file, const QByteArray &name, QString *error)
{
    QFile elf(file);
    if (!elf.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 could not be opened: %2").arg(file, elf.errorString());
        return std::nullopt;
    }
    // These 16 bytes are laid out alike in both classes, so they can be read before the class is
    // known. readSection() reads them again as part of the full header.
    unsigned char ident[EI_NIDENT];
    Reader reader(elf, error);
    if (!reader.readAt(0, sizeof ident, ident))
        return std::nullopt;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        reader.fail(QStringLiteral("its magic number is wrong"));
        return std::nullopt;
    }
    if (!isHostByteOrder(ident[EI_DATA])) {
        reader.fail(QStringLiteral("its byte order is not this machine's"));
        return std::nullopt;
    }
    switch (ident[EI_CLASS]) {
    case ELFCLASS64:
        return readSection<Elf64>(elf, name, error);
    case ELFCLASS32:
        return readSection<Elf32>(elf, name, error);
    default:
        reader.fail(QStringLiteral("its class is unknown"));
        return std::nullopt;
    }
}

} // namespace ravlo
