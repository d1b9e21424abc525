// The proxy against the real host serving a scripted test component.
#include "core/ConversionCall.h"
#include "core/LocalServer.h"
#include "core/Paths.h"
#include "core/Registry.h"
#include "core/ServerLaunch.h"
#include "tests/localserver/Processes.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

using namespace vbk;
using vbk::test::EndsWithin;
using namespace std::chrono_literals;

namespace {

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/proxytest.XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    return folder + "/";
}

std::set<std::string> OpenDescriptors(const std::string& procFolder) {
    std::set<std::string> fds;
    if (DIR* dir = ::opendir(procFolder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') fds.insert(e->d_name);
        ::closedir(dir);
    }
    return fds;
}

bool Reaped(pid_t pid) {
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// A sink whose parts a test sets as it goes.
struct TestSink : CallSink {
    void waiting() override {
        if (onWait) onWait();
    }
    void pagesFinished(int pages) override {
        if (onPages) onPages(pages);
    }
    bool stopRequested() override { return stop; }
    std::function<void()> onWait;
    std::function<void(int)> onPages;
    bool stop = false;
};

class LocalServerProxyTest : public ::testing::Test {
protected:
    TestSink sink_;

    std::string folder_ = TempFolder();

    static LocalServerCommand Command(const std::string& library = VBK_TEST_COMPONENT) {
        return {VBK_TEST_HOST, {"--library", library, "--progid", "VbkTest.Server"}};
    }

    std::unique_ptr<LocalServerProxy> Started(LocalServerLimits limits = {}) {
        auto proxy = std::make_unique<LocalServerProxy>(Command(), limits, &sink_);
        std::string detail;
        EXPECT_TRUE(proxy->start(detail)) << detail;
        return proxy;
    }

    std::string Document(const std::string& name, const std::string& script) {
        const std::string path = folder_ + name + ".pdf";
        std::ofstream(path) << script << "\n";
        return path;
    }

    // The call sequence of one document, reduced to what the test component uses.
    int Convert(Dispatch& component, const std::string& pdf, double* pages = nullptr) {
        component.put("PDFFILENAME", pdf);
        const double n = component.get("NUMPAGES").toNumber();
        if (pages) *pages = n;
        component.put("OUTPUTFILENAME", "");
        return static_cast<int>(component.call("CONVERT").toNumber());
    }

    static std::string Output(const std::string& pdf) {
        std::string text;
        ReadWholeFile(pdf.substr(0, pdf.size() - 4) + ".txt", text);
        return text;
    }
};

TEST_F(LocalServerProxyTest, ConvertsInAHostProcessOfItsOwn) {
    auto proxy = Started();
    const pid_t host = proxy->hostProcessId();
    EXPECT_GT(host, 0);
    EXPECT_NE(host, ::getpid());
    EXPECT_EQ(proxy->get("PID").toNumber(), host);
    const std::string pdf = Document("plain", "pages=3");
    double pages = 0;
    EXPECT_EQ(Convert(*proxy, pdf, &pages), 0);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(Output(pdf), "converted " + pdf + "\n");
    EXPECT_EQ(proxy->get("OUTPUTFILENAME"), AutomationValue(pdf.substr(0, pdf.size() - 4) + ".txt"));
    EXPECT_EQ(Convert(*proxy, Document("other", "result=-4")), -4);
    EXPECT_EQ(proxy->hostProcessId(), host) << "one host serves every document";
}

// A put of a kind accepted before travels with the next get; should it fail after
// all, that get raises its error and nothing between them is performed.
TEST_F(LocalServerProxyTest, AHeldBackPutThatFailsIsRaisedByTheNextGet) {
    auto proxy = Started();
    const std::string good = Document("good", "pages=4"), other = Document("other", "pages=9");
    proxy->put("LIMITED", 1);
    proxy->put("PDFFILENAME", Document("first", "pages=2"));
    proxy->put("PDFFILENAME", good);
    EXPECT_NO_THROW(proxy->put("LIMITED", 50));
    proxy->put("PDFFILENAME", other);
    try {
        proxy->get("NUMPAGES");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_STREQ(e.what(), "Value refused");
    }
    EXPECT_EQ(proxy->get("NUMPAGES").toNumber(), 4);
    EXPECT_EQ(Convert(*proxy, other), 0);
}

// A put the component declares it accepts waits from the first, so the first
// document's puts cost no exchange each; a kind it does not declare is performed at once.
TEST_F(LocalServerProxyTest, APutTheComponentDeclaresIsHeldBackFromTheFirst) {
    ::setenv("VBK_TEST_ACCEPTS", "PDFFILENAME ENDT\nlimited N\n", 1);
    auto proxy = Started();
    ::unsetenv("VBK_TEST_ACCEPTS");
    const std::string good = Document("good", "pages=4");
    EXPECT_NO_THROW(proxy->put("LIMITED", 50));  // refused by the component, but later
    proxy->put("PDFFILENAME", good);
    try {
        proxy->get("NUMPAGES");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Value refused");
    }
    try {
        proxy->put("LIMITED", "unix");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    double pages = 0;
    EXPECT_EQ(Convert(*proxy, good, &pages), 0);
    EXPECT_EQ(pages, 4);
}

TEST_F(LocalServerProxyTest, ComponentErrorsReachTheCallerAndTheHostStays) {
    auto proxy = Started();
    const pid_t host = proxy->hostProcessId();
    try {
        proxy->get("NOSUCHMEMBER");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 99);
        EXPECT_NE(std::string(e.what()).find("NOSUCHMEMBER"), std::string::npos);
    }
    for (const AutomationValue& refused : {AutomationValue(1), AutomationValue("text")}) {
        try {
            proxy->put("REFUSE", refused);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_STREQ(e.what(), "Value refused");
        }
    }
    // A text that reads as a number is another kind than one that does not.
    EXPECT_NO_THROW(proxy->put("LIMITED", "5"));
    try {
        proxy->put("LIMITED", "unix");
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_THROW(proxy->call("NOSUCHMETHOD"), AutomationError);
    EXPECT_EQ(proxy->hostProcessId(), host);
    EXPECT_EQ(Convert(*proxy, Document("after", "")), 0);
}

// Death or a limit during CONVERT costs that document only; the next one gets a fresh host.
TEST_F(LocalServerProxyTest, AHostLostDuringConvertCostsOnlyThatDocument) {
    struct Case {
        const char* script;
        LocalServerLimits limits;
    };
    const std::vector<Case> cases{
        {"convert:crash", {}},
        {"convert:exit", {}},
        {"convert:hang", {1000ms, 0}},
        {"pages=1 pagems=4000", {1000ms, 0}},  // a page that never finishes in time
        {"convert:eat", {60s, 256u << 20}},
    };
    const auto fdsBefore = OpenDescriptors("/proc/self/fd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto proxy = Started(c.limits);
        EXPECT_EQ(Convert(*proxy, Document("good1", "")), 0);
        const pid_t first = proxy->hostProcessId();
        EXPECT_EQ(Convert(*proxy, Document("hostile", c.script)), -5);
        EXPECT_TRUE(Reaped(first)) << "the lost host is reaped at once";
        const std::string good = Document("good2", "");
        EXPECT_EQ(Convert(*proxy, good), 0);
        EXPECT_EQ(Output(good), "converted " + good + "\n");
        EXPECT_NE(proxy->hostProcessId(), first);
        EXPECT_GT(proxy->hostProcessId(), 0);
    }
    EXPECT_EQ(OpenDescriptors("/proc/self/fd"), fdsBefore) << "no descriptor leaks";
}

// Opening the document is where hostile files usually strike: NUMPAGES still
// answers (0), and CONVERT answers -5 without handing the new host a stale document.
TEST_F(LocalServerProxyTest, AHostLostWhileOpeningFailsThatDocument) {
    const std::vector<std::pair<const char*, LocalServerLimits>> cases{
        {"open:crash", {}},
        {"open:hang", {1000ms, 0}},
        {"open:eat", {60s, 256u << 20}},
    };
    for (const auto& [script, limits] : cases) {
        SCOPED_TRACE(script);
        auto proxy = Started(limits);
        double pages = -1;
        EXPECT_EQ(Convert(*proxy, Document("hostile", script), &pages), -5);
        EXPECT_EQ(pages, 0);
        const std::string good = Document("good", "pages=2");
        EXPECT_EQ(Convert(*proxy, good, &pages), 0);
        EXPECT_EQ(pages, 2);
        EXPECT_EQ(Output(good), "converted " + good + "\n");
    }
}

// A host killed again while it is being started costs a moment, not the run.
TEST_F(LocalServerProxyTest, AHostThatDiesWhileStartingIsStartedAgain) {
    const std::string deaths = folder_ + "deaths";
    ::setenv("VBK_TEST_START_DEATHS", deaths.c_str(), 1);
    auto proxy = Started();
    EXPECT_EQ(Convert(*proxy, Document("crash", "convert:crash")), -5);
    std::ofstream(deaths) << "3\n";  // the next three hosts die before they are ready
    const std::string good = Document("good", "");
    EXPECT_EQ(Convert(*proxy, good), 0);
    EXPECT_EQ(Output(good), "converted " + good + "\n");
    // A host that cannot be started at all still fails the call, as before.
    EXPECT_EQ(Convert(*proxy, Document("crash2", "convert:crash")), -5);
    std::ofstream(deaths) << "100\n";
    EXPECT_THROW(Convert(*proxy, Document("never", "")), AutomationError);
    ::unsetenv("VBK_TEST_START_DEATHS");
}

// The first start gets the same retries as a restart: only a component that
// cannot be started at all fails to be created.
TEST_F(LocalServerProxyTest, AHostKilledWhileItStartsForTheFirstTimeIsStartedAgain) {
    const std::string deaths = folder_ + "deaths";
    ::setenv("VBK_TEST_START_DEATHS", deaths.c_str(), 1);
    std::ofstream(deaths) << "3\n";
    LocalServerProxy proxy(Command(), {});
    std::string detail;
    EXPECT_TRUE(proxy.start(detail)) << detail;
    const std::string good = Document("good", "");
    EXPECT_EQ(Convert(proxy, good), 0);
    std::ofstream(deaths) << "100\n";
    LocalServerProxy never(Command(), {});
    EXPECT_FALSE(never.start(detail));
    EXPECT_FALSE(detail.empty());
    ::unsetenv("VBK_TEST_START_DEATHS");
}

// A host that answers nothing any more costs its document one limit, not one per call.
TEST_F(LocalServerProxyTest, AHostThatNeverAnswersCostsOneLimitPerDocument) {
    const std::string hang = folder_ + "hang-all";
    ::setenv("VBK_TEST_HANG_ALL", hang.c_str(), 1);
    auto proxy = Started({1000ms, 0});
    std::ofstream(hang) << "\n";
    const auto start = std::chrono::steady_clock::now();
    ConversionOptions options;
    EXPECT_EQ(ConvertDocument(*proxy, {Document("any", ""), "", "", ""}, options), -5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // one second of limit, not thirteen
    ::unsetenv("VBK_TEST_HANG_ALL");
    std::remove(hang.c_str());
    EXPECT_EQ(Convert(*proxy, Document("after", "")), 0);
}

// Pages that keep coming do not hold a document's call open for ever.
TEST_F(LocalServerProxyTest, TheWholeDocumentHasALimitToo) {
    LocalServerLimits limits{1000ms, 0};
    limits.documentTimeout = 1500ms;
    auto proxy = Started(limits);
    EXPECT_EQ(Convert(*proxy, Document("endless", "pages=1000 pagems=100")), -5);
    EXPECT_EQ(Convert(*proxy, Document("next", "pages=5 pagems=100")), 0);
}

TEST_F(LocalServerProxyTest, AnEmptyAnswerToConvertIsNoSuccess) {
    auto proxy = Started();
    ConversionOptions options;
    EXPECT_EQ(ConvertDocument(*proxy, {Document("empty", "convert:empty"), "", "", ""}, options), -5);
}

// What the host forks goes with it: nothing keeps the socket after the caller is done.
TEST_F(LocalServerProxyTest, AProcessTheHostForkedEndsWithIt) {
    const std::string mark = folder_ + "forked";
    ::setenv("VBK_TEST_FORK_AT_START", mark.c_str(), 1);
    auto proxy = Started();
    ::unsetenv("VBK_TEST_FORK_AT_START");
    EXPECT_EQ(Convert(*proxy, Document("plain", "pages=1")), 0);
    pid_t forked = 0;
    std::ifstream(mark) >> forked;
    ASSERT_GT(forked, 0);
    proxy.reset();
    EXPECT_TRUE(EndsWithin(forked, 10s));
}

TEST_F(LocalServerProxyTest, PagesThatKeepFinishingAreNotStopped) {
    // Five pages of 400 ms: two seconds in all, but never a second without a page.
    auto proxy = Started({1000ms, 0});
    EXPECT_EQ(Convert(*proxy, Document("slow", "pages=5 pagems=400")), 0);
}

// A page read by OCR finishes after seconds, but reports that it goes on:
// pages slower than the no-progress limit are not stopped.
TEST_F(LocalServerProxyTest, PagesBeingReadAreNotStoppedForWantOfProgress) {
    auto proxy = Started({1000ms, 0});
    EXPECT_EQ(Convert(*proxy, Document("scans", "reads=2 readms=2500")), 0);
    // The same time without a word from the component is stopped.
    EXPECT_EQ(Convert(*proxy, Document("silent", "pages=1 pagems=2500")), -5);
}

// The whole-document limit grows by readPageTimeout for each page begun to
// read, not with the time it takes; a document cut by it loses only itself.
TEST_F(LocalServerProxyTest, TheWholeLimitGrowsWithThePagesRead) {
    const struct {
        const char* name;
        std::chrono::milliseconds perPage;
        const char* script;
        int result;
    } cases[] = {
        {"grown", 1500ms, "reads=3 readms=1000", 0},           // 3 s against 1.5 + 3 x 1.5 s
        {"not_grown", 0ms, "reads=3 readms=1000", -5},         // 3 s against 1.5 s
        {"one_slow_page", 1000ms, "reads=1 readms=4000", -5},  // 4 s against 1.5 + 1 s
    };
    for (const auto& c : cases) {
        LocalServerLimits limits{1000ms, 0};
        limits.documentTimeout = 1500ms;
        limits.readPageTimeout = c.perPage;
        auto proxy = Started(limits);
        EXPECT_EQ(Convert(*proxy, Document(c.name, c.script)), c.result) << c.name;
        EXPECT_EQ(Convert(*proxy, Document(std::string(c.name) + "_next", "pages=2 pagems=10")), 0) << c.name;
    }
}

TEST_F(LocalServerProxyTest, TheMemoryLimitIsTheHostsAddressSpace) {
    auto proxy = Started({60s, 300u << 20});
    std::ifstream limits("/proc/" + std::to_string(proxy->hostProcessId()) + "/limits");
    std::string line;
    bool found = false;
    while (std::getline(limits, line))
        if (line.rfind("Max address space", 0) == 0) {
            found = true;
            EXPECT_NE(line.find(std::to_string(300u << 20)), std::string::npos) << line;
        }
    EXPECT_TRUE(found);
}

TEST_F(LocalServerProxyTest, AHostKilledFromOutsideCostsOnlyTheDocumentInHand) {
    auto proxy = Started();
    // Killed while idle between documents: nothing is lost.
    pid_t host = proxy->hostProcessId();
    ::kill(host, SIGKILL);
    ASSERT_TRUE(EndsWithin(host, 10s));
    // Its descriptors are closed once no thread but the (zombie) leader is left.
    while (OpenDescriptors("/proc/" + std::to_string(host) + "/task").size() > 1) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(Convert(*proxy, Document("between", "")), 0);
    // Killed in the middle of a document: that document answers -5.
    host = proxy->hostProcessId();
    sink_.onWait = [&] { ::kill(host, SIGKILL); };
    EXPECT_EQ(Convert(*proxy, Document("during", "pages=1 pagems=30000")), -5);
    sink_.onWait = {};
    EXPECT_TRUE(Reaped(host));
    EXPECT_EQ(Convert(*proxy, Document("next", "")), 0);
}

TEST_F(LocalServerProxyTest, TheSinkHearsTheWaitWhileTheHostWorks) {
    auto proxy = Started();
    long calls = 0;
    sink_.onWait = [&] { ++calls; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Convert(*proxy, Document("slow", "pages=4 pagems=150")), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The wait never sleeps past the interval; a loaded machine may stretch it, so
    // the count only has to show the hook running all through the wait.
    static_assert(kWaitHookInterval <= 50ms);
    EXPECT_GE(calls, elapsed / 100ms);
    EXPECT_GE(calls, 4);
}

TEST_F(LocalServerProxyTest, PageReportsReachTheSinkOnTheCallingThread) {
    auto proxy = Started();
    const auto caller = std::this_thread::get_id();
    int reports = 0;
    bool elsewhere = false;
    sink_.onPages = [&](int n) {
        reports += n;
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    };
    // Pages further apart than the host's report interval each get a report,
    // all of them before the answer.
    EXPECT_EQ(Convert(*proxy, Document("pages", "pages=3 pagems=300")), 0);
    EXPECT_EQ(reports, 3);
    EXPECT_FALSE(elsewhere);
    auto unheard = std::make_unique<LocalServerProxy>(Command(), LocalServerLimits{});
    EXPECT_EQ(Convert(*unheard, Document("unheard", "pages=2 pagems=300")), 0);
    EXPECT_EQ(reports, 3);
}

// The host reports a few times a second, but each report counts the pages
// finished since the last, so a fast document's progress follows its pages.
TEST_F(LocalServerProxyTest, AReportCountsThePagesSinceTheLast) {
    auto proxy = Started();
    int pages = 0, calls = 0;
    sink_.onPages = [&](int n) {
        pages += n;
        ++calls;
    };
    EXPECT_EQ(Convert(*proxy, Document("fast", "pages=60 pagems=10")), 0);
    EXPECT_LE(calls, 6);   // about one report in 200 ms over 600 ms
    EXPECT_GE(pages, 20);  // yet every page reported so far is counted
    EXPECT_LE(pages, 60);
}

TEST_F(LocalServerProxyTest, AProgressSinkThatThrowsEndsOnlyThatCall) {
    auto proxy = Started();
    sink_.onPages = [](int) { throw std::runtime_error("stop"); };
    EXPECT_THROW(Convert(*proxy, Document("thrown", "pages=2 pagems=250")), std::runtime_error);
    sink_.onPages = {};
    EXPECT_EQ(Convert(*proxy, Document("after", "")), 0);
}

TEST_F(LocalServerProxyTest, ASinkThatCallsBackIsRefusedAndTheHostIsNotConfused) {
    auto proxy = Started();
    bool refused = false;
    sink_.onWait = [&] {
        try {
            proxy->get("PID");
        } catch (const AutomationError&) {
            refused = true;
        }
    };
    EXPECT_EQ(Convert(*proxy, Document("slow", "pages=2 pagems=100")), 0);
    EXPECT_TRUE(refused);
    // A hook that throws ends the call; the next document still converts.
    sink_.onWait = [] { throw std::runtime_error("cancelled"); };
    EXPECT_THROW(Convert(*proxy, Document("slow2", "pages=2 pagems=100")), std::runtime_error);
    sink_.onWait = {};
    EXPECT_EQ(Convert(*proxy, Document("after", "")), 0);
}

// A stop asked for mid-call ends the host within a wait interval or two, and the
// call says it was stopped; the next document starts a fresh host.
TEST_F(LocalServerProxyTest, AStopEndsTheCallInFlightAtOnce) {
    auto proxy = Started();
    const pid_t host = proxy->hostProcessId();
    std::chrono::steady_clock::time_point asked;
    int waits = 0;
    sink_.onWait = [&] {
        if (++waits == 4) {
            sink_.stop = true;
            asked = std::chrono::steady_clock::now();
        }
    };
    EXPECT_THROW(Convert(*proxy, Document("long", "pages=1 pagems=30000")), CallStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_TRUE(Reaped(host));
    sink_.stop = false;
    sink_.onWait = {};
    EXPECT_EQ(Convert(*proxy, Document("after", "")), 0);
    EXPECT_NE(proxy->hostProcessId(), host);
}

TEST_F(LocalServerProxyTest, TheHostInheritsOnlyItsOwnDescriptors) {
    const int stray = ::open("/dev/null", O_RDONLY);  // no close-on-exec, as careless code does
    auto proxy = Started();
    const std::string fds = "/proc/" + std::to_string(proxy->hostProcessId()) + "/fd";
    EXPECT_EQ(OpenDescriptors(fds), (std::set<std::string>{"0", "1", "2", "3"}));
    ::close(stray);
}

TEST_F(LocalServerProxyTest, ClosingTheProxyEndsTheHost) {
    auto proxy = Started();
    const pid_t host = proxy->hostProcessId();
    proxy.reset();
    EXPECT_TRUE(Reaped(host));
}

TEST_F(LocalServerProxyTest, NoHostOutlivesItsCaller) {
    const std::string hang = Document("hang", "convert:hang");
    for (const std::string mode : {"hang", "leak"}) {
        SCOPED_TRACE(mode);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t caller = ::fork();
        if (caller == 0) {
            ::dup2(out[1], 1);
            ::execl(VBK_TEST_CALLER, VBK_TEST_CALLER, VBK_TEST_HOST, VBK_TEST_COMPONENT, hang.c_str(), mode.c_str(),
                    nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        char buffer[32] = {};
        ASSERT_GT(::read(out[0], buffer, sizeof buffer - 1), 0);
        ::close(out[0]);
        const pid_t host = std::atoi(buffer);
        ASSERT_GT(host, 0);
        if (mode == "hang") {
            std::this_thread::sleep_for(200ms);  // let the caller reach CONVERT
            ::kill(caller, SIGKILL);
        }
        ::waitpid(caller, nullptr, 0);
        EXPECT_TRUE(EndsWithin(host, 10s));
    }
}

TEST_F(LocalServerProxyTest, AMissingLibraryIsACreationFailure) {
    LocalServerProxy proxy(Command(folder_ + "libnothing.so"), {});
    std::string detail;
    EXPECT_FALSE(proxy.start(detail));
    EXPECT_NE(detail.find("libnothing.so"), std::string::npos) << detail;
    EXPECT_EQ(proxy.hostProcessId(), 0);
    LocalServerProxy noHost({folder_ + "vbkhost-missing", {}}, {});
    EXPECT_FALSE(noHost.start(detail));
    EXPECT_FALSE(detail.empty());
}

// The registry starts a Kind=server registration through the proxy, with the
// limits written in the registration.
TEST_F(LocalServerProxyTest, TheRegistryStartsServerRegistrationsWithTheirLimits) {
    const std::string registry = folder_ + "components/";
    ASSERT_TRUE(CreateFolderPath(registry));
    std::ofstream(registry + "VbkTest.Server.component")
        << "[Component]\nProgID=VbkTest.Server\nKind=server\nPath=" << VBK_TEST_COMPONENT
        << "\n[LocalServer]\nProgressTimeout=1\nMemoryLimit=512\nReadPageTimeout=7\n";
    ::setenv("VBK_COMPONENT_REGISTRY", registry.c_str(), 1);
    CreateResult created = ComponentRegistry::instance().create("VbkTest.Server");
    ::unsetenv("VBK_COMPONENT_REGISTRY");
    ASSERT_EQ(created.status, CreateStatus::Created) << created.detail;
    auto* proxy = dynamic_cast<LocalServerProxy*>(created.object.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(proxy->hostProcessId(), ::getpid());
    EXPECT_EQ(Convert(*proxy, Document("hang", "convert:hang")), -5);  // stopped after one second
    EXPECT_EQ(Convert(*proxy, Document("good", "")), 0);

    const LocalServerLimits limits = ReadLocalServerLimits(registry + "VbkTest.Server.component");
    EXPECT_EQ(limits.progressTimeout, 1s);
    EXPECT_EQ(limits.documentTimeout, 900s);
    EXPECT_EQ(limits.memoryLimit, 512u << 20);
    EXPECT_EQ(limits.readPageTimeout, 7s);
    const LocalServerLimits defaults = ReadLocalServerLimits(folder_ + "none.component");
    EXPECT_EQ(defaults.progressTimeout, 60s);
    EXPECT_EQ(defaults.readPageTimeout, 20s);
    EXPECT_EQ(defaults.memoryLimit, 2048ull << 20);
}

// A registry of its own folders: the limits come from the registration it read,
// not from a search of other folders.
TEST_F(LocalServerProxyTest, LimitsComeFromTheRegistrationThatWasRead) {
    const std::string registry = folder_ + "own/";
    ASSERT_TRUE(CreateFolderPath(registry));
    const std::string file = registry + "VbkTest.Server.component";
    std::ofstream(file) << "[Component]\nProgID=VbkTest.Server\nKind=server\nPath=" << VBK_TEST_COMPONENT
                        << "\n[LocalServer]\nProgressTimeout=1\n";
    const std::optional<Registration> read = ReadRegistration(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->file, file);

    const ComponentRegistry own(std::vector<std::string>{registry});
    CreateResult created = own.create("VbkTest.Server");
    ASSERT_EQ(created.status, CreateStatus::Created) << created.detail;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Convert(*created.object, Document("hang", "convert:hang")), -5);
    // One second of no progress, not the default minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(LocalServerCommandTest, ALibraryIsServedByTheHostAnExecutableServesItself) {
    Registration library{"PAGEMILL.PAGEMILLCtrl", ComponentKind::Server, "/opt/v/lib/verbatik/libpagemill.so", ""};
    LocalServerCommand c = ServerCommandFor(library, "/opt/v/lib/verbatik/vbkhost");
    EXPECT_EQ(c.program, "/opt/v/lib/verbatik/vbkhost");
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"--library", library.path, "--progid", library.progId}));
    Registration server{"X.Y", ComponentKind::Server, "/opt/v/lib/verbatik/xserver", ""};
    c = ServerCommandFor(server, "/opt/v/lib/verbatik/vbkhost");
    EXPECT_EQ(c.program, server.path);
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"--progid", "X.Y"}));
    // Found next to the running program in the build tree, as in an installed tree.
    c = ServerCommandFor(library);
    EXPECT_EQ(c.program, ExecutableFolder() + "../lib/verbatik/vbkhost");
    EXPECT_EQ(::access(c.program.c_str(), X_OK), 0);
}

}  // namespace
