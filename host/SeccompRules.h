// The system calls the host refuses once confined, as libseccomp rules. They are
// compiled once, when the host is built (MakeFilter.cpp), so a host pays for
// loading the program and not for building it.
#pragma once

#include <seccomp.h>

namespace vbk::host {

// A filter of this processor's calls that refuses them; self is the process
// that may still be signalled. nullptr when libseccomp cannot make one.
scmp_filter_ctx RefusingFilter(scmp_datum_t self);

}  // namespace vbk::host
