// vbkconsole over a folder, with the component registered as a local server:
// documents that crash, hang or flood the component cost only themselves.
#include "core/Paths.h"
#include "tests/localserver/Processes.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct ConsoleRun {
    int status = -1;
    std::string output;
};

class ConsoleServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        folder_ = std::string(tmp ? tmp : "/tmp") + "/consoletest.XXXXXX";
        ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
        folder_ += "/";
        ASSERT_TRUE(vbk::CreateFolderPath(registry()));
        ASSERT_TRUE(vbk::CreateFolderPath(docs()));
        std::ofstream(registry() + "PAGEMILL.PAGEMILLCtrl.component")
            << "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" << VBK_TEST_COMPONENT
            << "\n[LocalServer]\nProgressTimeout=1\nMemoryLimit=256\n";
    }

    std::string registry() const { return folder_ + "components/"; }
    std::string docs() const { return folder_ + "docs/"; }

    std::string Document(const std::string& name, const std::string& script) {
        std::ofstream(docs() + name + ".pdf") << script << "\n";
        return docs() + name + ".pdf";
    }

    static bool Converted(const std::string& pdf) {
        std::string text;
        return vbk::ReadWholeFile(pdf.substr(0, pdf.size() - 4) + ".txt", text) && text == "converted " + pdf + "\n";
    }

    // Runs vbkconsole "<folder>/" with the private registry; onStarted runs while it works.
    ConsoleRun Run(const std::function<void()>& whileRunning = {}) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv("VBK_COMPONENT_REGISTRY", registry().c_str(), 1);
            ::execl(VBK_TEST_CONSOLE, VBK_TEST_CONSOLE, docs().c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        if (whileRunning) whileRunning();
        ConsoleRun run;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
        ::close(out[0]);
        ::waitpid(pid, &run.status, 0);
        return run;
    }

    std::string folder_;
};

TEST_F(ConsoleServerTest, EveryDocumentGetsAResultAndGoodOnesConvert) {
    const std::vector<std::string> hostile{
        Document("crash", "convert:crash"), Document("exit", "convert:exit"), Document("hang", "convert:hang"),
        Document("openhang", "open:hang"),  Document("eat", "convert:eat"),   Document("opencrash", "open:crash"),
    };
    std::vector<std::string> good;
    for (int i = 0; i < 6; ++i) good.push_back(Document("good" + std::to_string(i), "pages=2"));
    const ConsoleRun run = Run();
    ASSERT_TRUE(WIFEXITED(run.status)) << "the console itself must never die";
    EXPECT_EQ(run.output, "") << "the host writes nothing to the console's output";
    for (const std::string& pdf : good) EXPECT_TRUE(Converted(pdf)) << pdf;
    for (const std::string& pdf : hostile) EXPECT_FALSE(Converted(pdf)) << pdf;
    const std::string mark = "VBK_COMPONENT_REGISTRY=" + registry();
    for (int i = 0; i < 1000 && !vbk::test::ProcessesWithEnvironment(mark).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(vbk::test::ProcessesWithEnvironment(mark).empty()) << "a host outlived vbkconsole";
}

TEST_F(ConsoleServerTest, KillingTheHostMidFolderCostsExactlyThatDocument) {
    const std::string mark = folder_ + "host.pid";
    const std::string victim = Document("victim", "pages=400 pagems=50 mark=" + mark);
    std::vector<std::string> good;
    for (int i = 0; i < 8; ++i) good.push_back(Document("doc" + std::to_string(i), "pages=3 pagems=20"));
    const ConsoleRun run = Run([&] {
        // The victim keeps finishing pages, so only the kill can stop it to be killed in the middle.
        pid_t host = 0;
        for (int i = 0; i < 2000 && host == 0; ++i) {
            std::ifstream in(mark);
            std::string line;
            if (std::getline(in, line) && in.good()) host = std::atoi(line.c_str());
            if (host == 0) std::this_thread::sleep_for(5ms);
        }
        ASSERT_GT(host, 0);
        ::kill(host, SIGKILL);
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_FALSE(Converted(victim));
    for (const std::string& pdf : good) EXPECT_TRUE(Converted(pdf)) << pdf;
}

}  // namespace
