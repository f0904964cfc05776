#pragma once

#include <QString>

namespace ravlo {

// The system-call filter bubblewrap installs in the engine's process before it runs the engine
// ("--seccomp FD"): a BPF program made with libseccomp. Every call is allowed except those a
// speech engine never needs and an attacker inside it would: mounting and unmounting, tracing
// another process or reading its memory, BPF, the kernel keyring, creating or entering
// namespaces, loading kernel modules or a new kernel. Those fail with EPERM. clone3, whose flags
// a filter cannot read, fails with ENOSYS, so that the C library falls back to clone, whose
// namespace flags the filter does refuse.
class SyscallFilter {
public:
    // A memory file holding the program, positioned at its start and closed on exec (the
    // caller hands it to bubblewrap's process alone), or -1 with `problem` set. The caller owns
    // the descriptor.
    static int programFile(QString *problem);
};

} // namespace ravlo
