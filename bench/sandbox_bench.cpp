// What confining a host costs: fresh processes, each confined as vbkhost
// confines itself (writable: one destination and the temporary folder; the
// user's secret folders withheld), the setup timed inside each.
#include "host/Sandbox.h"

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::string destination = argc > 1 ? argv[1] : ".";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
    std::vector<long> times;
    int abi = 0;
    bool seccomp = false;
    for (int i = 0; i < runs; ++i) {
        int pipe[2];
        if (::pipe(pipe) != 0) return 1;
        const pid_t child = ::fork();
        if (child == 0) {
            const vbk::host::Confinement c = vbk::host::Confine(vbk::host::PlanFor({destination}));
            long out[3] = {c.microseconds, c.landlockAbi, c.seccomp ? 1 : 0};
            ::_exit(::write(pipe[1], out, sizeof out) == sizeof out ? 0 : 1);
        }
        ::close(pipe[1]);
        long in[3] = {};
        if (::read(pipe[0], in, sizeof in) == sizeof in) {
            times.push_back(in[0]);
            abi = static_cast<int>(in[1]);
            seccomp = in[2] != 0;
        }
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
    }
    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    std::printf(
        "confinement setup, %zu processes: median %ld us, min %ld us, max %ld us (Landlock ABI %d, seccomp %s)\n",
        times.size(), times[times.size() / 2], times.front(), times.back(), abi, seccomp ? "yes" : "no");
    return 0;
}
