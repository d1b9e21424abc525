// The CPUs this process may use, and how a run shares them out: documents at
// once times page threads each stay within that one budget.
#pragma once

#include <cstddef>
#include <string>

namespace vbk {

// Where the cgroup limits are read; tests point these at files of their own.
struct CpuSources {
    std::string procCgroup = "/proc/self/cgroup";
    std::string cgroupMount = "/sys/fs/cgroup";
};

// The CPUs this process may run on: the affinity mask, lowered by the CPU quota
// of its cgroup and of every cgroup above it (cgroup v2's cpu.max, v1's CFS
// quota), a fraction of a CPU rounded up; at least 1.
unsigned UsableCpus(const CpuSources& sources = {});

// A quota of `quota` microseconds in every `period` as whole CPUs, rounded up;
// 0 when it sets no limit.
unsigned QuotaCpus(long long quota, long long period);

// Holds this process's runs to n CPUs when that is fewer than it may use
// (a command-line choice); 0 lifts it.
void LimitCpus(unsigned n);

struct CpuPlan {
    std::size_t documents = 1;  // converted at once
    unsigned pageThreads = 1;   // for each of them
};

// How `budget` CPUs are shared by a run of `documents`, at most `atOnce` of them
// at a time (0 = no such limit): one document a CPU, the CPUs left over split
// evenly among them as page threads.
CpuPlan ShareCpus(unsigned budget, std::size_t documents, std::size_t atOnce = 0);

// How a run of `documents` shares the CPUs: as many documents at once as CPUs
// (VBK_PARALLEL_DOCUMENTS lowers it), the CPUs left over split among them as
// page threads. Records the page threads for hosts started from now on.
CpuPlan PlanCpus(std::size_t documents);

// The page threads a host started now is given (VBK_PAGE_THREADS in its
// environment); 0 before any run has been planned.
unsigned PlannedPageThreads();

// The page threads a document may use in this process: VBK_PAGE_THREADS when
// set, else those of the run planned here, else every usable CPU.
unsigned PageThreadsHere();

}  // namespace vbk
