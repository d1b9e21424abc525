/*
 * Checks how the number of usable CPUs is found and then divided between documents and their page
 * threads. The affinity tests fork a child, narrow its mask and read its count back through a
 * pipe, with a made-up cgroup tree supplying the quotas. The sharing tests are plain tables of
 * budgets and expected plans. The last test follows a plan into the environment of a started host,
 * and it changes process-wide state (the CPU limit and environment variables) that it has to put
 * back.
 */
#include "core/Cpus.h"

#include "core/HostProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A /proc/self/cgroup and a cgroup mount of the test's own.
class FakeCgroups {
public:
    // The process id in the name keeps test programs that run side by side apart, and remove_all
    // clears what an earlier process with the same id may have left.
    FakeCgroups() : root_(fs::temp_directory_path() / ("vbk-cpus-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "mount");
        // Only the path is set here. The file itself appears with membership(), so a test that
        // never calls it runs with no membership file at all.
        sources.procCgroup = (root_ / "cgroup").string();
        sources.cgroupMount = (root_ / "mount").string();
    }
    ~FakeCgroups() { fs::remove_all(root_); }

    void membership(const std::string& lines) { write(sources.procCgroup, lines); }
    // The path is relative to the made-up mount, and its folders are created on the way, so
    // "a/b/cpu.max" needs no preparation.
    void file(const std::string& path, const std::string& text) {
        const fs::path full = fs::path(sources.cgroupMount) / path;
        fs::create_directories(full.parent_path());
        write(full, text);
    }

    vbk::CpuSources sources;

private:
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before a child process reads it.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path root_;
};

std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // A failed call gives an empty list, which TheAffinityMaskCounts catches with its check for at
    // least one CPU.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// UsableCpus as a child held to the first `count` allowed CPUs sees it.
int UsableInChild(std::size_t count, const vbk::CpuSources& sources) {
    // The mask is changed in a forked child because sched_setaffinity would otherwise narrow the
    // test program itself for the tests that follow. The list is taken before the fork and holds
    // real CPU numbers, which need not start at 0 or be contiguous.
    const std::vector<int> allowed = AllowedCpus();
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < count && i < allowed.size(); ++i) CPU_SET(allowed[i], &set);
        // A mask that could not be set is reported as -2, which keeps it apart from the -1 for a
        // failed pipe or read.
        const int usable =
            sched_setaffinity(0, sizeof set, &set) == 0 ? static_cast<int>(vbk::UsableCpus(sources)) : -2;
        (void)!::write(fds[1], &usable, sizeof usable);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now, so a child that dies without writing ends
    // the read with 0 bytes instead of blocking it. Such a short read gives -1.
    int usable = -1;
    if (::read(fds[0], &usable, sizeof usable) != sizeof usable) usable = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return usable;
}

TEST(QuotaCpus, AFractionOfACpuCountsAsAWholeOne) {
    // The quotient is rounded up: 150000/100000 is 1.5 and gives 2, and 50000/100000 gives 1. A
    // quota of -1 or 0, or a period of 0, gives 0, which stands for no limit.
    struct Case {
        long long quota, period;
        unsigned cpus;
    } const cases[] = {
        {200000, 100000, 2}, {150000, 100000, 2}, {50000, 100000, 1}, {100000, 100000, 1},
        {-1, 100000, 0},     {0, 100000, 0},      {100000, 0, 0},     {1600000, 100000, 16},
    };
    for (const Case& c : cases) EXPECT_EQ(vbk::QuotaCpus(c.quota, c.period), c.cpus) << c.quota << "/" << c.period;
}

TEST(UsableCpus, TheAffinityMaskCounts) {
    FakeCgroups none;  // no cgroup file at all: the mask alone decides
    const std::size_t allowed = AllowedCpus().size();
    ASSERT_GE(allowed, 1u);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, allowed}) {
        // A machine with a single allowed CPU cannot try a mask of two, so that count is passed
        // over.
        if (count > allowed) continue;
        EXPECT_EQ(UsableInChild(count, none.sources), static_cast<int>(count)) << count << " CPUs in the mask";
    }
}

TEST(UsableCpus, TheLowestQuotaOfTheCgroupAndThoseAboveItLowersTheMask) {
    struct Case {
        const char* what;
        const char* membership;
        std::vector<std::pair<std::string, std::string>> files;
        unsigned quota;  // 0 = none
    };
    // With nested groups the lower limit wins wherever it sits. In "v2 parent lower" the child
    // says max and the parent allows 1.5 CPUs, giving 2; in "v2 child lower" 1 beats the parent's
    // 8. Text that cannot be read, and a v1 line for another controller, count as no limit.
    const Case cases[] = {
        {"v2 limit", "0::/job\n", {{"job/cpu.max", "200000 100000\n"}}, 2},
        {"v2 no limit", "0::/job\n", {{"job/cpu.max", "max 100000\n"}}, 0},
        {"v2 parent lower", "0::/a/b\n", {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "150000 100000\n"}}, 2},
        {"v2 child lower", "0::/a/b\n", {{"a/b/cpu.max", "100000 100000\n"}, {"a/cpu.max", "800000 100000\n"}}, 1},
        {"v2 root of a namespace", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
        {"v2 garbage", "0::/job\n", {{"job/cpu.max", "lots\n"}}, 0},
        {"v1 limit",
         "4:cpu,cpuacct:/job\n",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 unlimited",
         "4:cpu,cpuacct:/job\n",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1 other controller",
         "4:cpuset:/job\n",
         {{"cpuset/job/cpu.cfs_quota_us", "100000\n"}, {"cpuset/job/cpu.cfs_period_us", "100000\n"}},
         0},
        {"no membership file", "", {}, 0},
    };
    const std::size_t allowed = AllowedCpus().size();
    for (const Case& c : cases) {
        FakeCgroups cgroups;
        // An empty membership string means that the file is not made at all, not that it is made
        // empty.
        if (*c.membership != '\0') cgroups.membership(c.membership);
        for (const auto& [path, text] : c.files) cgroups.file(path, text);
        // Each case runs under a mask of at most two CPUs and again under the whole mask. A quota
        // of 3 gives 2 under the small mask, because a quota can lower the count but never raise
        // it; with eight allowed CPUs the second run gives 3.
        const std::size_t mask = std::min<std::size_t>(allowed, 2);
        const unsigned expected = c.quota == 0 ? mask : std::min<unsigned>(c.quota, mask);
        EXPECT_EQ(UsableInChild(mask, cgroups.sources), static_cast<int>(expected)) << c.what << ", mask " << mask;
        EXPECT_EQ(UsableInChild(allowed, cgroups.sources),
                  static_cast<int>(c.quota == 0 ? allowed : std::min<std::size_t>(c.quota, allowed)))
            << c.what << ", the whole mask";
    }
}

TEST(ShareCpus, DocumentsTimesPageThreadsStayWithinTheBudget) {
    // Documents come first and page threads share what is left, rounded down: 15 CPUs and 4
    // documents give 4 in flight with 15/4 = 3 threads each, 12 in all. An atOnce of 0 sets no
    // cap, while 2 holds 100 documents on 8 CPUs to 2 with 4 threads each. A budget or document
    // count of 0 still plans one document.
    struct Case {
        unsigned budget;
        std::size_t documents, atOnce;
        std::size_t inFlight;
        unsigned pageThreads;
    } const cases[] = {
        {15, 1, 0, 1, 15},  {15, 2000, 0, 15, 1}, {15, 3, 0, 3, 5}, {15, 4, 0, 4, 3},
        {2, 2000, 0, 2, 1}, {2, 1, 0, 1, 2},      {1, 50, 0, 1, 1}, {8, 100, 2, 2, 4},
        {8, 100, 1, 1, 8},  {4, 0, 0, 1, 4},      {0, 5, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const vbk::CpuPlan plan = vbk::ShareCpus(c.budget, c.documents, c.atOnce);
        EXPECT_EQ(plan.documents, c.inFlight) << c.budget << " CPUs, " << c.documents << " documents";
        EXPECT_EQ(plan.pageThreads, c.pageThreads) << c.budget << " CPUs, " << c.documents << " documents";
        // A budget of 0 is treated as 1 here, since its plan still has one document with one
        // thread.
        EXPECT_LE(plan.documents * plan.pageThreads, std::max(c.budget, 1u));
    }
}

// What a host started now finds in its environment, read back through its socket.
std::string HostSees() {
    std::string detail;
    // The shell writes to descriptor 3, where the host finds its socket. The brackets make an
    // empty variable visible as "[]" and mark the end of the answer.
    auto host =
        vbk::localserver::HostProcess::Spawn("/bin/sh", {"-c", "printf '[%s]' \"$VBK_PAGE_THREADS\" >&3"}, 0, detail);
    if (!host) return "no host: " + detail;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The answer may arrive in pieces, so reading goes on until the closing bracket, the end of
    // the socket or 30 seconds.
    while (host->received.find(']') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{host->fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        if (!host->receive()) break;
    }
    return host->received;
}

TEST(PlanCpus, AHostStartedAfterARunIsPlannedGetsItsShareOnly) {
    ::setenv("VBK_PAGE_THREADS", "99", 1);  // inherited from whoever started us: replaced
    ::unsetenv("VBK_PARALLEL_DOCUMENTS");
    // The limit of one CPU makes the plan the same on every machine: ten documents go one at a
    // time, with one page thread.
    vbk::LimitCpus(1);
    const vbk::CpuPlan plan = vbk::PlanCpus(10);
    EXPECT_EQ(plan.documents, 1u);
    EXPECT_EQ(plan.pageThreads, 1u);
    EXPECT_EQ(vbk::PlannedPageThreads(), 1u);
    EXPECT_EQ(HostSees(), "[1]");
    // The limit belongs to the whole process, so it is reset before the test ends. The plan
    // already made stays, which the next check relies on.
    vbk::LimitCpus(0);
    ::unsetenv("VBK_PAGE_THREADS");
    EXPECT_EQ(vbk::PageThreadsHere(), 1u) << "the run planned here";
    ::setenv("VBK_PAGE_THREADS", "3", 1);
    // A value in the environment goes before the plan made in this process: 3 is returned although
    // the plan said 1.
    EXPECT_EQ(vbk::PageThreadsHere(), 3u) << "the share this host was given";
    ::unsetenv("VBK_PAGE_THREADS");
}

}  // namespace
