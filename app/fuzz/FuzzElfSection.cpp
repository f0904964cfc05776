// An ELF file's section read by name (the sandbox rules come out of the application's own
// executable this way). Input: byte 0 picks the section name, the rest is the file, written
// into a memory file once per input.
#include "FuzzSupport.h"

#include "engine/seal/ElfSection.h"
#include "engine/supervisor/SandboxRules.h"

#include <array>
#include <sys/mman.h>
#include <unistd.h>

extern "C" const char ravlo_sandbox_rules[] = "";

namespace {

const std::array<QByteArray, 4> kNames{QByteArray(".ravlo_sandbox"), QByteArray(".shstrtab"), QByteArray(".text"),
                                       QByteArray()};

int memoryFile()
{
    static const int fd = [] {
        const int made = ::memfd_create("ravlo-fuzz-elf", 0);
        if (made < 0) {
            std::perror("fuzz: memfd_create");
            std::abort();
        }
        return made;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    if (size < 1)
        return 0;
    const int fd = memoryFile();
    const size_t length = size - 1;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data + 1, length, 0) != static_cast<ssize_t>(length)) {
        std::perror("fuzz: writing the memory file");
        std::abort();
    }
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    QString error;
    const std::optional<QByteArray> section = ElfSection::read(path, kNames[data[0] % kNames.size()], &error);
    if (section)
        fuzz::check(static_cast<size_t>(section->size()) <= length, "a section lies inside its file");
    else
        fuzz::check(!error.isEmpty(), "a section that cannot be read says why");

    const std::optional<QString> rules = SandboxRules::fromExecutable(path, &error);
    fuzz::check(rules.has_value() || !error.isEmpty(), "rules that cannot be read say why");
    return 0;
}
