// Starting a host process: what the new process begins with, and what the
// caller keeps, from one thread or from many at once.
#include "core/HostProcess.h"

#include "core/Cpus.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <cstdlib>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using vbk::localserver::HostProcess;

// What the process started with command writes to its socket, up to its end.
std::string Answer(const std::string& command) {
    std::string detail;
    auto host = HostProcess::Spawn("/bin/sh", {"-c", command}, 0, detail);
    if (!host) return "no host: " + detail;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{host->fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        if (!host->receive()) break;  // the end of its socket
    }
    return host->received;
}

bool Blocked(int signal) {
    sigset_t now;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, signal) == 1;
}

TEST(HostProcess, StartsWithNoSignalBlockedAndTheCallerKeepsItsMask) {
    sigset_t usr2, before;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &usr2, &before);
    const std::string status = Answer("exec grep SigBlk /proc/self/status >&3");
    EXPECT_TRUE(Blocked(SIGUSR2));
    EXPECT_FALSE(Blocked(SIGUSR1));
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(status, "SigBlk:\t0000000000000000\n");
}

TEST(HostProcess, ACallerHandlerIsNotTheHostsButAnIgnoredSignalStaysIgnored) {
    struct sigaction handled {
    }, ignored{}, keptUsr1{}, keptUsr2{};
    handled.sa_handler = [](int) {};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR1, &handled, &keptUsr1);
    ::sigaction(SIGUSR2, &ignored, &keptUsr2);
    // Bit 10 is SIGUSR1, bit 12 SIGUSR2: a handler ends with the exec, an ignored signal is inherited.
    const std::string status = Answer("exec grep -E '^Sig(Ign|Cgt)' /proc/self/status >&3");
    ::sigaction(SIGUSR1, &keptUsr1, nullptr);
    ::sigaction(SIGUSR2, &keptUsr2, nullptr);
    const auto field = [&](const std::string& name) {
        const auto at = status.find(name + ":\t");
        return at == std::string::npos ? 0ull : std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    EXPECT_EQ(field("SigCgt") & (1ull << (SIGUSR1 - 1)), 0ull) << status;
    EXPECT_NE(field("SigIgn") & (1ull << (SIGUSR2 - 1)), 0ull) << status;
}

// A run starts a host for each document in flight, each from a thread of its own.
TEST(HostProcess, HostsStartedFromManyThreadsAtOnceEachHaveTheirOwnSocket) {
    constexpr int kThreads = 12;
    std::vector<std::string> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&answers, i] { answers[i] = Answer("printf 'host " + std::to_string(i) + "' >&3"); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(answers[i], "host " + std::to_string(i));
}

// A few page threads run on the faster allocator; more, or a preload of the
// caller's own, leave the host on the C library's.
TEST(HostProcess, OnlyAHostOfFewThreadsIsGivenAnAllocator) {
    const std::string few = vbk::localserver::HostAllocator(1, false);
    if (few.empty()) GTEST_SKIP() << "no other allocator is installed";
    const struct {
        unsigned threads;
        bool preloadGiven;
        bool given;
    } cases[] = {{1, false, true}, {4, false, true}, {5, false, false}, {64, false, false}, {1, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(vbk::localserver::HostAllocator(c.threads, c.preloadGiven), c.given ? few : "")
            << c.threads << " threads, preload given: " << c.preloadGiven;
}

TEST(HostProcess, AHostOfOneThreadStartsPreloadedAndACallersPreloadStands) {
    const std::string allocator = vbk::localserver::HostAllocator(1, false);
    if (allocator.empty()) GTEST_SKIP() << "no other allocator is installed";
    ::unsetenv("LD_PRELOAD");
    vbk::LimitCpus(1);
    vbk::PlanCpus(1);
    EXPECT_EQ(Answer("printf %s \"$LD_PRELOAD\" >&3"), allocator);
    ::setenv("LD_PRELOAD", "", 1);  // the caller's choice: none at all
    EXPECT_EQ(Answer("printf %s \"$LD_PRELOAD\" >&3"), "");
    ::unsetenv("LD_PRELOAD");
    vbk::LimitCpus(0);
}

}  // namespace
