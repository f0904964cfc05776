// bubblewrap's --info-fd report, read for the engine's pid after every read from the pipe.
#include "FuzzSupport.h"

#include "engine/supervisor/SandboxInfo.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QByteArray report = fuzz::bytes(data, size);
    // The supervisor asks after every read of up to 512 bytes, so it sees every such prefix.
    for (qsizetype length = 512; length < report.size(); length += 512)
        (void)childPidFromInfo(report.left(length));
    if (const std::optional<pid_t> pid = childPidFromInfo(report))
        fuzz::check(*pid >= 1 && *pid <= std::numeric_limits<pid_t>::max(), "a pid is positive");
    return 0;
}
