// The system calls the host refuses once confined. Each fails with EPERM, so a
// component that tries one sees an error it can report instead of dying.
#include "host/SeccompRules.h"

#include <sched.h>
#include <sys/ioctl.h>
#include <cerrno>

namespace vbk::host {

namespace {

// Nothing text extraction needs: starting programs or processes, the network,
// looking into or steering other processes, changing what the system mounts,
// loads or runs, the kernel's keys, and the interfaces that bypass the others
// (io_uring performs calls the filter never sees). Names this libseccomp or
// this processor does not know are passed over.
// clang-format off
constexpr const char* kRefused[] = {
    "execve", "execveat", "fork", "vfork",
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    "ptrace", "process_vm_readv", "process_vm_writev", "process_madvise", "pidfd_getfd", "kcmp",
    "pidfd_send_signal", "tkill", "migrate_pages", "move_pages",
    "mount", "umount", "umount2", "pivot_root", "chroot", "unshare", "setns",
    "move_mount", "open_tree", "fsopen", "fsconfig", "fsmount", "fspick", "mount_setattr",
    "name_to_handle_at", "open_by_handle_at",
    "bpf", "perf_event_open", "fanotify_init", "userfaultfd",
    "keyctl", "add_key", "request_key",
    "kexec_load", "kexec_file_load", "init_module", "finit_module", "delete_module",
    "reboot", "swapon", "swapoff", "acct", "quotactl", "quotactl_fd",
    "settimeofday", "clock_settime", "clock_adjtime", "adjtimex", "sethostname", "setdomainname",
    "iopl", "ioperm", "modify_ldt", "lookup_dcookie", "nfsservctl", "vhangup", "syslog",
    "uselib", "ustat", "sysfs", "_sysctl", "personality",
    "io_uring_setup", "io_uring_enter", "io_uring_register",
};
// clang-format on

bool RefuseAll(scmp_filter_ctx filter) {
    for (const char* name : kRefused) {
        const int number = seccomp_syscall_resolve_name(name);
        if (number != __NR_SCMP_ERROR && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), number, 0) != 0) return false;
    }
    return true;
}

// Threads are still made (clone with CLONE_THREAD); clone3 passes its flags in
// memory the filter cannot read, so it answers "not implemented" and the C
// library falls back to clone. Signals go only to the host itself, and no
// typed-ahead input is pushed into a terminal it holds.
bool RefuseWithArguments(scmp_filter_ctx filter, scmp_datum_t self) {
    const scmp_datum_t allBits = 0xffffffffu;  // ioctl's request is 32 bits wide
    return seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                            SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_NE, self)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_NE, self)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(rt_sigqueueinfo), 1, SCMP_A0(SCMP_CMP_NE, self)) ==
               0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(rt_tgsigqueueinfo), 1,
                            SCMP_A0(SCMP_CMP_NE, self)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
                            SCMP_A1(SCMP_CMP_MASKED_EQ, allBits, TIOCSTI)) == 0 &&
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
                            SCMP_A1(SCMP_CMP_MASKED_EQ, allBits, TIOCLINUX)) == 0;
}

}  // namespace

scmp_filter_ctx RefusingFilter(scmp_datum_t self) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) return nullptr;
    // Calls of another processor's numbering (32-bit entry points) could pass
    // under the rules by other numbers: all of them are refused.
    const bool ok = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM)) == 0 &&
                    RefuseAll(filter) && RefuseWithArguments(filter, self);
    // A tree of the call numbers rather than a chain: the kernel runs the filter
    // for every call it has when the filter is loaded, and for every call after.
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2);
    if (ok) return filter;
    seccomp_release(filter);
    return nullptr;
}

}  // namespace vbk::host
