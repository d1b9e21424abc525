// Looking at processes from the outside: has a host really gone?
#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace vbk::test {

// True once the process no longer runs (gone, or a zombie awaiting its parent).
bool Ended(pid_t pid);
bool EndsWithin(pid_t pid, std::chrono::seconds limit);

// User and system time the process has used so far; 0 when it is gone.
double CpuSeconds(pid_t pid);

// Running processes whose environment holds exactly this NAME=value entry; a
// test gives its programs a unique entry and so finds every host they started.
std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry);

}  // namespace vbk::test
