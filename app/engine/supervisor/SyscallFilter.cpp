/*
 * Builds a system-call filter with libseccomp and returns the descriptor of an in-memory file
 * holding its BPF program. Calls are allowed unless programFile() adds a rule for them, and the
 * rules must all be in the context before it is exported. The context is released on every way
 * out, while the returned descriptor stays open and belongs to the caller; a failure gives -1 and,
 * when asked for, a reason.
 */
#include "SyscallFilter.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ravlo {
namespace {

// Refused outright, each with EPERM.
constexpr int kRefused[] = {
    SCMP_SYS(mount),
    SCMP_SYS(umount),
    SCMP_SYS(umount2),
    SCMP_SYS(pivot_root),
    SCMP_SYS(move_mount),
    SCMP_SYS(open_tree),
    SCMP_SYS(fsopen),
    SCMP_SYS(fsconfig),
    SCMP_SYS(fsmount),
    SCMP_SYS(fspick),
    SCMP_SYS(mount_setattr),
    SCMP_SYS(ptrace),
    SCMP_SYS(process_vm_readv),
    SCMP_SYS(process_vm_writev),
    SCMP_SYS(bpf),
    SCMP_SYS(keyctl),
    SCMP_SYS(add_key),
    SCMP_SYS(request_key),
    SCMP_SYS(unshare),
    SCMP_SYS(setns),
    SCMP_SYS(init_module),
    SCMP_SYS(finit_module),
    SCMP_SYS(delete_module),
    SCMP_SYS(kexec_load),
    SCMP_SYS(kexec_file_load),
};

// The clone flags that make a namespace.
constexpr scmp_datum_t kNamespaceFlags[] = {CLONE_NEWNS,  CLONE_NEWUTS, CLONE_NEWIPC,   CLONE_NEWUSER,
                                            CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWCGROUP};

struct ContextRelease {
    void operator()(scmp_filter_ctx context) const { seccomp_release(context); }
};
using Context = std::unique_ptr<void, ContextRelease>;

// `code` is a negative errno value, as libseccomp returns it; errno from a plain system call is
// negated first.
QString failure(const char *step, int code)
{
    return QStringLiteral("the system-call filter could not be made (%1: %2)")
        .arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(-code)));
}

} // namespace

int SyscallFilter::programFile(QString *problem)
{
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return -1;
    };
    const Context context(seccomp_init(SCMP_ACT_ALLOW));
    if (!context)
        return fail(failure("seccomp_init", -ENOMEM));
    for (const int call : kRefused) {
        // A call this kernel's headers do not know is negative and is skipped.
        if (call < 0)
            continue;
        if (const int code = seccomp_rule_add(context.get(), SCMP_ACT_ERRNO(EPERM), call, 0); code < 0)
            return fail(failure("seccomp_rule_add", code));
    }
    // A clone with any namespace flag: one rule per flag, since a rule compares a masked
    // argument with one value.
    for (const scmp_datum_t flag : kNamespaceFlags) {
        // The call is refused when its first argument, masked with the flag, equals the flag:
        // CLONE_NEWNET | SIGCHLD matches, a plain fork does not.
        if (const int code = seccomp_rule_add(context.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                                              SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag));
            code < 0)
            return fail(failure("seccomp_rule_add", code));
    }
    // clone3 passes its flags in a structure in memory, which a filter cannot read. ENOSYS, unlike
    // EPERM, lets the C library fall back to clone, whose flags can be tested.
    if (const int code = seccomp_rule_add(context.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0); code < 0)
        return fail(failure("seccomp_rule_add", code));

    const int file = ::memfd_create("ravlo-engine-seccomp", MFD_CLOEXEC);
    if (file < 0)
        return fail(failure("memfd_create", -errno));
    if (const int code = seccomp_export_bpf(context.get(), file); code < 0) {
        ::close(file);
        return fail(failure("seccomp_export_bpf", code));
    }
    // Writing the program left the offset at its end, where a reader of this descriptor would get
    // nothing.
    if (::lseek(file, 0, SEEK_SET) != 0) {
        // Saved first, since close() may change errno.
        const int code = -errno;
        ::close(file);
        return fail(failure("lseek", code));
    }
    return file;
}

} // namespace ravlo
