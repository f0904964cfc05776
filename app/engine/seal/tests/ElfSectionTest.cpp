#include "engine/seal/ElfSection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace ravlo;

namespace {

// A 64-bit ELF file of this machine's byte order with two section headers: the null one and a
// name table of `namesSize` bytes at offset 0, whatever the file's own length.
QByteArray elfWithNameTable(quint64 namesSize)
{
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_shoff = sizeof header;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 2;
    header.e_shstrndx = 1;
    Elf64_Shdr sections[2]{};
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_size = namesSize;
    QByteArray bytes(reinterpret_cast<const char *>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char *>(sections), sizeof sections);
    return bytes;
}

QString write(const QTemporaryDir &folder, const QByteArray &bytes)
{
    const QString path = folder.filePath(QStringLiteral("hostile.elf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

TEST(ElfSectionTest, ASizeLargerThanTheFileIsRefusedAsTruncated)
{
    const QTemporaryDir folder;
    for (const quint64 size : {quint64(4096), quint64(0x7ff00000), quint64(1) << 40}) {
        SCOPED_TRACE(size);
        const QString path = write(folder, elfWithNameTable(size));
        ASSERT_FALSE(path.isEmpty());
        QString error;
        EXPECT_EQ(ElfSection::read(path, ".ravlo_seal", &error), std::nullopt);
        EXPECT_TRUE(error.endsWith(QStringLiteral("is no readable ELF file: it is truncated"))) << error.toStdString();
    }
}

// The size is checked before anything is allocated: with 512 MiB of address space left, reading
// a file that claims a 2 GiB name table ends in the error, not in a failed allocation.
#if !defined(RAVLO_ADDRESS_SANITIZER)
// The address space this process has mapped, in bytes; 0 when it cannot be read.
static rlim_t addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
}

// Reads `path` with 512 MiB of address space left: 0 when it is refused as truncated.
static int readWithLittleMemory(const QString &path)
{
    const rlim_t room = addressSpaceInUse() + (rlim_t(512) << 20);
    const rlimit limit{room, room};
    if (room <= (rlim_t(512) << 20) || ::setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    QString error;
    const bool refused = !ElfSection::read(path, ".ravlo_seal", &error) && error.endsWith("truncated");
    return refused ? 0 : 2;
}

TEST(ElfSectionDeathTest, AHostileSizeAllocatesNothing)
{
    const QTemporaryDir folder;
    const QString path = write(folder, elfWithNameTable(0x7ff00000));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EXIT(std::_Exit(readWithLittleMemory(path)), ::testing::ExitedWithCode(0), "");
}
#endif
