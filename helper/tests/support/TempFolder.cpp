/*
 * Ties a uniquely named folder on disk to an object's lifetime.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace ravlo::helper::testing {

TempFolder::TempFolder()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ravlo-helper-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = buffer.data();
}

TempFolder::~TempFolder()
{
    // Receives a removal failure that would otherwise throw from the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

} // namespace ravlo::helper::testing
