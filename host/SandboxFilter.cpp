// The system-call filter of SeccompRules.cpp, compiled when the host was built:
// loading it costs the kernel's part alone, and the host needs no libseccomp.
#include "host/Sandbox.h"
#include "host/SeccompProgram.h"

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <iterator>

namespace vbk::host {

bool ApplySeccomp() {
    sock_filter program[std::size(filter::kProgram)];
    std::copy(std::begin(filter::kProgram), std::end(filter::kProgram), program);
    const auto self = static_cast<unsigned>(::getpid());
    for (sock_filter& op : program)
        if (op.k == filter::kSelfMark) op.k = self;
    sock_fprog fprog{static_cast<unsigned short>(std::size(program)), program};
    // Every thread there is; a kernel without the seccomp call takes it through prctl.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &fprog) == 0) return true;
    return errno == ENOSYS && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog, 0, 0) == 0;
}

}  // namespace vbk::host
