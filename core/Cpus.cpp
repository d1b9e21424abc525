#include "core/Cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>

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

// cgroup and /proc files are a line or a few; read with one read(), no streams.
std::string ReadSmallFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() > (1 << 20)) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

long long LeadingNumber(std::string_view text) {
    long long value = 0;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? value : 0;
}

// 0 = no limit in this folder. cpu.max is "max PERIOD" or "QUOTA PERIOD".
unsigned CpuMaxCpus(const std::string& folder) {
    const std::string text = ReadSmallFile(folder + "/cpu.max");
    const std::string_view line = FirstLine(text);
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || line.substr(0, blank) == "max") return 0;
    return QuotaCpus(LeadingNumber(line.substr(0, blank)), LeadingNumber(line.substr(blank + 1)));
}

unsigned CfsCpus(const std::string& folder) {
    const std::string quota = ReadSmallFile(folder + "/cpu.cfs_quota_us");
    if (LeadingNumber(quota) <= 0) return 0;  // -1: no quota, and the period need not be read
    return QuotaCpus(LeadingNumber(quota), LeadingNumber(ReadSmallFile(folder + "/cpu.cfs_period_us")));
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

bool NamesCpuController(std::string_view controllers) {
    for (std::size_t start = 0; start <= controllers.size();) {
        std::size_t comma = controllers.find(',', start);
        if (comma == std::string_view::npos) comma = controllers.size();
        if (controllers.substr(start, comma - start) == "cpu") return true;
        start = comma + 1;
    }
    return false;
}

unsigned CgroupCpus(const CpuSources& s) {
    const std::string membership = ReadSmallFile(s.procCgroup);
    unsigned lowest = 0;
    auto lower = [&lowest](unsigned cpus) {
        if (cpus != 0 && (lowest == 0 || cpus < lowest)) lowest = cpus;
    };
    for (std::size_t start = 0; start < membership.size();) {
        std::size_t end = membership.find('\n', start);
        if (end == std::string::npos) end = membership.size();
        const std::string_view line(membership.data() + start, end - start);
        start = end + 1;
        // hierarchy-id:controllers:path; v2 is "0::path".
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string path(line.substr(second + 1));
        if (path == "/") path.clear();
        if (controllers.empty())
            lower(LowestUpwards(s.cgroupMount, path, CpuMaxCpus));
        else if (NamesCpuController(controllers))
            lower(LowestUpwards(s.cgroupMount + "/" + std::string(controllers), path, CfsCpus));
    }
    return lowest;
}

// A run plans its CPUs more than once as it starts; the quota is read for the
// first plan and taken again within the second after it.
unsigned OwnCgroupCpus() {
    static std::mutex mutex;
    static std::chrono::steady_clock::time_point readAt;
    static unsigned quota = 0;
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (readAt == std::chrono::steady_clock::time_point{} || now - readAt > std::chrono::seconds(1)) {
        quota = CgroupCpus(CpuSources{});
        readAt = now;
    }
    return quota;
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
    const unsigned quota =
        sources.procCgroup == CpuSources{}.procCgroup && sources.cgroupMount == CpuSources{}.cgroupMount
            ? OwnCgroupCpus()
            : CgroupCpus(sources);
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
