#include "core/Cpus.h"

#include <sched.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vbk {

namespace {

std::atomic<unsigned> cpuLimit{0};
std::atomic<unsigned> plannedPageThreads{0};

unsigned AffinityCpus() {
    // Sized for any machine, not only for CPU_SETSIZE CPUs.
    for (int size = 1024; size <= (1 << 20); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) return 1;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        const int got = sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0) return static_cast<unsigned>(std::max(count, 1));
    }
    return 1;
}

bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return in && std::getline(in, line);
}

// 0 = no limit in this folder.
unsigned CpuMaxCpus(const std::string& folder) {
    std::string line;
    if (!ReadFirstLine(folder + "/cpu.max", line)) return 0;
    std::istringstream words(line);
    std::string quota;
    long long period = 0;
    if (!(words >> quota >> period) || quota == "max") return 0;
    return QuotaCpus(std::atoll(quota.c_str()), period);
}

unsigned CfsCpus(const std::string& folder) {
    std::string quota, period;
    if (!ReadFirstLine(folder + "/cpu.cfs_quota_us", quota) || !ReadFirstLine(folder + "/cpu.cfs_period_us", period))
        return 0;
    return QuotaCpus(std::atoll(quota.c_str()), std::atoll(period.c_str()));
}

// The lowest limit of the cgroup at path and those above it, up to the mount.
template <typename Limit>
unsigned LowestUpwards(const std::string& mount, std::string path, Limit limit) {
    unsigned lowest = 0;
    for (;;) {
        const unsigned here = limit(mount + path);
        if (here != 0 && (lowest == 0 || here < lowest)) lowest = here;
        const std::size_t slash = path.find_last_of('/');
        if (path.empty() || slash == std::string::npos) return lowest;
        path.erase(slash);
    }
}

bool NamesCpuController(const std::string& controllers) {
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');)
        if (name == "cpu") return true;
    return false;
}

unsigned CgroupCpus(const CpuSources& s) {
    std::ifstream in(s.procCgroup);
    unsigned lowest = 0;
    auto lower = [&lowest](unsigned cpus) {
        if (cpus != 0 && (lowest == 0 || cpus < lowest)) lowest = cpus;
    };
    for (std::string line; std::getline(in, line);) {
        // hierarchy-id:controllers:path; v2 is "0::path".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path == "/") path.clear();
        if (controllers.empty())
            lower(LowestUpwards(s.cgroupMount, path, CpuMaxCpus));
        else if (NamesCpuController(controllers))
            lower(LowestUpwards(s.cgroupMount + "/" + controllers, path, CfsCpus));
    }
    return lowest;
}

unsigned PositiveEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0) return 0;
    return static_cast<unsigned>(std::min<long>(value, INT_MAX));
}

}  // namespace

unsigned QuotaCpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long cpus = (quota + period - 1) / period;
    return static_cast<unsigned>(std::clamp<long long>(cpus, 1, INT_MAX));
}

unsigned UsableCpus(const CpuSources& sources) {
    unsigned cpus = AffinityCpus();
    const unsigned quota = CgroupCpus(sources);
    if (quota != 0) cpus = std::min(cpus, quota);
    return std::max(cpus, 1u);
}

void LimitCpus(unsigned n) {
    cpuLimit.store(n);
}

CpuPlan ShareCpus(unsigned budget, std::size_t documents, std::size_t atOnce) {
    budget = std::max(budget, 1u);
    std::size_t most = budget;
    if (atOnce != 0) most = std::min(most, atOnce);
    CpuPlan plan;
    plan.documents = std::max<std::size_t>(1, std::min(most, documents));
    plan.pageThreads = std::max(1u, budget / static_cast<unsigned>(plan.documents));
    return plan;
}

CpuPlan PlanCpus(std::size_t documents) {
    unsigned budget = UsableCpus();
    if (const unsigned limit = cpuLimit.load(); limit != 0) budget = std::min(budget, limit);
    const CpuPlan plan = ShareCpus(budget, documents, PositiveEnvironment("VBK_PARALLEL_DOCUMENTS"));
    plannedPageThreads.store(plan.pageThreads);
    return plan;
}

unsigned PlannedPageThreads() {
    return plannedPageThreads.load();
}

unsigned PageThreadsHere() {
    if (const unsigned given = PositiveEnvironment("VBK_PAGE_THREADS"); given != 0) return given;
    if (const unsigned planned = PlannedPageThreads(); planned != 0) return planned;
    return UsableCpus();
}

}  // namespace vbk
