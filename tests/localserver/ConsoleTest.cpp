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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs the real console program as a child process over a folder of small scripts named .pdf, and
// judges it by exit status, output and the text files it leaves. Each test gets its own folder
// with a registry that names the test component as a server; Run passes the registry on through
// the environment. A document's content tells the component what to do, such as crash, hang or
// take its time over pages. Tests write the documents first, then call Run, then look at the
// results.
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
        // Added only now, because mkdtemp requires the name to end in the six X's it replaces.
        folder_ += "/";
        ASSERT_TRUE(vbk::CreateFolderPath(registry()));
        ASSERT_TRUE(vbk::CreateFolderPath(docs()));
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before a console can read it.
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

    // Swaps the last four characters, so "docs/good0.pdf" is looked up as "docs/good0.txt". The
    // text must match exactly, and a missing file counts as not converted. It looks beside the
    // document, so it suits runs without an output folder.
    static bool Converted(const std::string& pdf) {
        std::string text;
        return vbk::ReadWholeFile(pdf.substr(0, pdf.size() - 4) + ".txt", text) && text == "converted " + pdf + "\n";
    }

    // Runs vbkconsole "<folder>/" [output] with the private registry; whileRunning runs while it works.
    ConsoleRun Run(const std::function<void()>& whileRunning = {}, const std::string& output = {},
                   const char* documentsAtOnce = nullptr) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        // The variables are set after the fork, in the child alone, so the test program's own
        // environment stays as it was.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::setenv("VBK_COMPONENT_REGISTRY", registry().c_str(), 1);
            // Null leaves the variable as inherited, and with it the number of documents at once.
            if (documentsAtOnce != nullptr) ::setenv("VBK_PARALLEL_DOCUMENTS", documentsAtOnce, 1);
            if (output.empty())
                ::execl(VBK_TEST_CONSOLE, VBK_TEST_CONSOLE, docs().c_str(), nullptr);
            else
                ::execl(VBK_TEST_CONSOLE, VBK_TEST_CONSOLE, docs().c_str(), output.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // Runs before anything is read, so the console's output waits in the pipe until this
        // returns.
        if (whileRunning) whileRunning();
        ConsoleRun run;
        char buffer[4096];
        // Reads to the end before waiting for the child; the other way round, a console blocked on
        // a full pipe would never exit. The end comes once every process holding the writing side
        // has closed it.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
        ::close(out[0]);
        ::waitpid(pid, &run.status, 0);
        return run;
    }

    std::string folder_;
};

TEST_F(ConsoleServerTest, EveryDocumentGetsAResultAndGoodOnesConvert) {
    // The part before the colon is the step at which the trouble starts, opening or converting;
    // the part after it is the trouble.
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
    // The registry's folder is unique to this test and its path is inherited by the processes the
    // console starts, so it picks out exactly those.
    const std::string mark = "VBK_COMPONENT_REGISTRY=" + registry();
    // Hosts may need a moment to go after the console has: up to 1000 tries of 10 ms, or ten
    // seconds.
    for (int i = 0; i < 1000 && !vbk::test::ProcessesWithEnvironment(mark).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(vbk::test::ProcessesWithEnvironment(mark).empty()) << "a host outlived vbkconsole";
}

// Hosts killed while the first one starts cost a moment, not the run; a
// component that cannot be started at all is exit 2.
TEST_F(ConsoleServerTest, HostsKilledWhileTheFirstStartsCostNothing) {
    const std::string deaths = folder_ + "deaths";
    ::setenv("VBK_TEST_START_DEATHS", deaths.c_str(), 1);
    const std::string good = Document("good", "pages=2");
    // Three failed starts have to be overcome within the run, whereas the 1000 written further
    // down are more than the console will put up with.
    std::ofstream(deaths) << "3\n";
    ConsoleRun run = Run({}, {}, "1");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_TRUE(Converted(good));
    std::ofstream(deaths) << "1000\n";
    run = Run({}, {}, "1");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.status;
    ::unsetenv("VBK_TEST_START_DEATHS");
}

TEST_F(ConsoleServerTest, KillingTheHostMidFolderCostsExactlyThatDocument) {
    const std::string mark = folder_ + "host.pid";
    // 400 pages of 50 ms make 20 seconds of work, long enough for the kill to land in the middle.
    const std::string victim = Document("victim", "pages=400 pagems=50 mark=" + mark);
    std::vector<std::string> good;
    for (int i = 0; i < 8; ++i) good.push_back(Document("doc" + std::to_string(i), "pages=3 pagems=20"));
    const ConsoleRun run = Run([&] {
        // The victim keeps finishing pages, so only the kill can stop it to be killed in the middle.
        pid_t host = 0;
        // Waits at most 2000 times 5 ms, or ten seconds, for the process number to appear.
        for (int i = 0; i < 2000 && host == 0; ++i) {
            std::ifstream in(mark);
            std::string line;
            // After getline the stream is still good only if a newline ended the line, so a number
            // that is half written is not used.
            if (std::getline(in, line) && in.good()) host = std::atoi(line.c_str());
            if (host == 0) std::this_thread::sleep_for(5ms);
        }
        // Also guards the kill, since process number 0 would send the signal to the test's whole
        // process group. The assertion leaves only this lambda; Run goes on to collect the
        // console.
        ASSERT_GT(host, 0);
        ::kill(host, SIGKILL);
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_FALSE(Converted(victim));
    for (const std::string& pdf : good) EXPECT_TRUE(Converted(pdf)) << pdf;
}

// The files in folder, name to bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    // A map orders by name, so two folders compare equal whatever order the directory lists them
    // in.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string text;
        vbk::ReadWholeFile(entry.path().string(), text);
        files[entry.path().filename().string()] = text;
    }
    return files;
}

// Documents in flight at once give what one at a time gives: the same files,
// byte for byte, and the same exit code.
TEST_F(ConsoleServerTest, DocumentsInFlightGiveWhatOneAtATimeGives) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> documents;  // name (may hold a folder), script
        int exitCode;
    };
    std::vector<Case> cases = {{"all good", {}, 0},
                               {"one failing", {{"bad", "result=-3"}}, 1},
                               {"same names", {{"a/report", ""}, {"b/report", ""}, {"report", ""}}, 0}};
    // Gives every case eight good documents. The position i / 2 is never past the end, because the
    // list already holds at least i entries, even in the case that starts empty.
    for (int i = 0; i < 8; ++i)
        for (Case& c : cases)
            c.documents.insert(c.documents.begin() + i / 2, {"doc" + std::to_string(i), "pages=2 pagems=5"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's documents; the folder comes back with the first document's
        // parent below.
        std::filesystem::remove_all(docs());
        for (const auto& [name, script] : c.documents) {
            std::filesystem::create_directories(std::filesystem::path(docs() + name).parent_path());
            Document(name, script);
        }
        std::map<std::string, std::string> results[2];
        int codes[2] = {-1, -1};
        // The first run is held to one document at a time; the second uses the console's own
        // default.
        const char* atOnce[2] = {"1", nullptr};
        for (int run = 0; run < 2; ++run) {
            const std::string out = folder_ + "out" + std::to_string(run) + "/";
            ASSERT_TRUE(vbk::CreateFolderPath(out));
            const ConsoleRun r = Run({}, out, atOnce[run]);
            ASSERT_TRUE(WIFEXITED(r.status));
            codes[run] = WEXITSTATUS(r.status);
            results[run] = Files(out);
            std::filesystem::remove_all(out);
        }
        EXPECT_EQ(codes[0], c.exitCode);
        EXPECT_EQ(codes[1], codes[0]);
        EXPECT_EQ(results[1], results[0]);
        // The failing document leaves no file: nine documents give eight files. Documents of the
        // same name in different folders must not overwrite each other, so that case gives all
        // eleven.
        EXPECT_EQ(results[0].size(), c.documents.size() - (c.exitCode == 1 ? 1 : 0));
    }
}

// A call failing mid-folder stops new documents; only those in flight finish.
TEST_F(ConsoleServerTest, AFailingCallStopsNewDocumentsInFlightOrNot) {
    // The fourth document refuses to open, and this counts as a failing call, not as one bad
    // document: the exit code is 2, not the 1 of a failed conversion.
    for (int i = 0; i < 10; ++i) Document("d" + std::to_string(i), i == 3 ? "open:refuse" : "pages=2 pagems=20");
    std::size_t converted[2] = {0, 0};
    const char* atOnce[2] = {"1", nullptr};
    for (int run = 0; run < 2; ++run) {
        const std::string out = folder_ + "out" + std::to_string(run) + "/";
        ASSERT_TRUE(vbk::CreateFolderPath(out));
        const ConsoleRun r = Run({}, out, atOnce[run]);
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 2);
        converted[run] = Files(out).size();
    }
    EXPECT_LT(converted[0], 10u);
    // The parallel run may finish what was already in flight when the call failed, taken here as
    // at most one document per hardware thread.
    EXPECT_LE(converted[1], converted[0] + std::thread::hardware_concurrency());
    EXPECT_LT(converted[1], 10u);
}

}  // namespace
