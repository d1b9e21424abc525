// Each program's host is confined while it converts: the kernel reports the
// seccomp filter and no_new_privs in the host's status. The document holds its
// call open until the test has looked.
#include "core/LocalServer.h"
#include "core/Paths.h"
#include "jobs/Job.h"
#include "tests/support/FakeView.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace vbk::test {
namespace {

using Clock = std::chrono::steady_clock;

struct HostStatus {
    std::string seccomp, noNewPrivs;
};

// Copies the two fields out of the process's status file. When that file can't be opened, both
// strings stay empty and so match neither "2" nor "1".
HostStatus StatusOf(pid_t pid) {
    HostStatus status;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // The search for the value starts at 8, the length of the label, so "Seccomp:" followed by
        // a tab and 2 gives "2". The colon in the label keeps a longer name such as
        // "Seccomp_filters:" from matching.
        if (line.rfind("Seccomp:", 0) == 0) status.seccomp = line.substr(line.find_first_not_of(" \t", 8));
        if (line.rfind("NoNewPrivs:", 0) == 0) status.noNewPrivs = line.substr(line.find_first_not_of(" \t", 11));
    }
    return status;
}

class ConfinedProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp ? tmp : "/tmp") + "/confinedtest.XXXXXX";
        // mkdtemp needs the six X's at the very end and overwrites them in place, so the slash is
        // added only afterwards.
        ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
        folder_ += "/";
        ASSERT_TRUE(CreateFolderPath(folder_ + "components/"));
        ASSERT_TRUE(CreateFolderPath(folder_ + "docs/"));
        ASSERT_TRUE(CreateFolderPath(folder_ + "out/"));
        std::ofstream(folder_ + "components/PAGEMILL.PAGEMILLCtrl.component")
            << "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" << VBK_TEST_COMPONENT << "\n";
        // The document carries the two paths of the handshake: the host's pid is awaited in the
        // mark file, and the gate file lets the call go. The temporary stream closes at the end of
        // the statement, so the file is whole before a program starts.
        std::ofstream(pdf()) << "mark=" << mark() << " gate=" << gate() << "\n";
    }

    std::string pdf() const { return folder_ + "docs/held.pdf"; }
    std::string mark() const { return folder_ + "host"; }
    std::string gate() const { return folder_ + "gate"; }

    // The host's status while its call is held, then the call let go. A program
    // that never converts is caught by the test's own time limit.
    HostStatus StatusWhileHeld() {
        pid_t host = 0;
        while (host <= 0) {
            // While the mark file is absent or still empty, the read leaves host at 0 and the loop
            // tries again.
            std::ifstream(mark()) >> host;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const HostStatus status = StatusOf(host);
        // The gate is written only after the status has been read; the other way round, the host
        // could be gone before the look.
        std::ofstream(gate()) << "\n";
        return status;
    }

    // Runs program with arguments and the private registry; its exit code.
    int RunProgram(const char* program, const std::vector<std::string>& arguments, HostStatus& status) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("VBK_COMPONENT_REGISTRY", (folder_ + "components/").c_str(), 1);
            // The pointers refer to strings owned by the caller, which stay alive in the child
            // until execv replaces its memory.
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program, argv.data());
            ::_exit(127);
        }
        // This must come before waitpid: the program can't finish while its call is held, so
        // waiting first would block forever.
        status = StatusWhileHeld();
        int wait = 0;
        ::waitpid(pid, &wait, 0);
        // A program ended by a signal has no exit code and gives -1, which fails the tests'
        // comparison with 0.
        return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    }

    std::string folder_;
};

TEST_F(ConfinedProgramsTest, TheConsoleProgramsHostIsConfined) {
    HostStatus status;
    EXPECT_EQ(RunProgram(VBK_TEST_CONSOLE, {pdf(), folder_ + "out/"}, status), 0);
    // The kernel writes 2 for filter mode, 1 for strict mode and 0 for none.
    EXPECT_EQ(status.seccomp, "2");
    EXPECT_EQ(status.noNewPrivs, "1");
    std::string text;
    // The text must exist too, so a host that was confined but could not convert fails the test.
    EXPECT_TRUE(ReadWholeFile(folder_ + "out/held.txt", text));
}

TEST_F(ConfinedProgramsTest, TheBatchProgramsHostIsConfined) {
    HostStatus status;
    EXPECT_EQ(RunProgram(VBK_TEST_BATCH, {folder_ + "docs/", "-o", folder_ + "out/"}, status), 0);
    EXPECT_EQ(status.seccomp, "2");
    EXPECT_EQ(status.noNewPrivs, "1");
    std::string text;
    EXPECT_TRUE(ReadWholeFile(folder_ + "out/held.txt", text));
}

// The windowed program's run, texts beside the document.
TEST_F(ConfinedProgramsTest, TheWindowsHostIsConfined) {
    // Declared before the proxy that holds its address, so it is destroyed after it.
    CallSinkRelay sink;
    LocalServerProxy component({VBK_TEST_HOST, {"--library", VBK_TEST_COMPONENT, "--progid", "PAGEMILL.PAGEMILLCtrl"}},
                               LocalServerLimits{}, &sink);
    std::string detail;
    ASSERT_TRUE(component.start(detail)) << detail;
    FakeView view;
    HostStatus status;
    view.onPump = [&] {
        view.runPosted();
        pid_t host = 0;
        // ConvertPDFToText occupies this thread, so the mark is looked for once per pump instead
        // of in StatusWhileHeld's loop. Once the status is filled in, later pumps skip the look.
        if (status.seccomp.empty() && std::ifstream(mark()) >> host && host > 0) {
            status = StatusOf(host);
            std::ofstream(gate()) << "\n";
        }
    };
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Job job(view, desktop, options, preferences, state);
    job.lists.NewConversion();
    job.conversion.setComponent(&component, &sink);
    job.lists.AddPDF(pdf());
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(status.seccomp, "2");
    EXPECT_EQ(status.noNewPrivs, "1");
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back().text, "Conversion Complete");
    std::string text;
    EXPECT_TRUE(ReadWholeFile(folder_ + "docs/held.txt", text));
}

}  // namespace
}  // namespace vbk::test
