// A host whose component behaves as a hostile document that took it over:
// everything beyond reading documents and writing where the run writes is
// refused, and the host goes on serving.
#include "core/HostFolders.h"
#include "core/LocalServer.h"
#include "core/Paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace vbk;

namespace {

// Each test sends documents through a LocalServerProxy whose host loads the intruder library, then
// reads what became of each attempt from the text the conversion wrote. The fixture builds a
// temporary tree and points the environment and the host's write folders into it before Started
// launches a host and Convert drives it. ReportOf parses the component's own account, while
// StatusOf and Listener check from outside the component. The last test runs the same conversion
// with the confinement calls blocked, as a contrast.
bool LandlockOffered() {
    // With a null attribute, size 0 and the version flag, the call creates no ruleset: it returns
    // the ABI version, 1 or higher, or -1 where Landlock is absent or disabled.
    return ::syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
}

// Splits each line at its first colon, so "Seccomp:\t2" becomes {"Seccomp", "2"}. If the process
// is gone the map is empty, and at() on it throws.
std::map<std::string, std::string> StatusOf(pid_t pid) {
    std::map<std::string, std::string> fields;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto value = line.find_first_not_of(" \t", colon + 1);
        // A field with nothing after its colon is kept as empty text; passing npos to substr would
        // throw.
        fields[line.substr(0, colon)] = value == std::string::npos ? std::string() : line.substr(value);
    }
    return fields;
}

// The first word of a line is the attempt and the rest its outcome: "fork EPERM" gives {"fork",
// "EPERM"}. A file that cannot be opened gives an empty map.
std::map<std::string, std::string> ReportOf(const std::string& file) {
    std::map<std::string, std::string> lines;
    std::ifstream in(file);
    std::string attempt, outcome;
    while (in >> attempt && std::getline(in >> std::ws, outcome)) lines[attempt] = outcome;
    return lines;
}

// A listening socket on 127.0.0.1 the intruder is told to connect to.
class Listener {
public:
    Listener() {
        // Non-blocking, so that reached() returns at once when nobody has connected.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port is still zero at bind, so the kernel picks a free one; getsockname writes it
        // back into address.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no listening socket");
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    // The kernel completes connections into the backlog by itself, so one made earlier is still
    // found here. Each true answer uses up one pending connection.
    bool reached() const {
        const int accepted = ::accept(fd_, nullptr, nullptr);
        if (accepted >= 0) ::close(accepted);
        return accepted >= 0;
    }
    int port = 0;

private:
    int fd_ = -1;
};

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before anything is saved, and it applies to every test of
        // this fixture.
        if (!LandlockOffered()) GTEST_SKIP() << "the kernel offers no Landlock";
        const char* tmp = std::getenv("TMPDIR");
        root_ = std::string(tmp ? tmp : "/tmp") + "/sandboxtest.XXXXXX";
        // mkdtemp replaces the six X's in place and needs them last, so the slash is added only
        // afterwards.
        ASSERT_NE(::mkdtemp(root_.data()), nullptr);
        root_ += "/";
        for (const char* folder :
             {"home/.local/share/verbatik", "home/.config/Kestrelmoor/Verbatik", "tmp", "out", "elsewhere", "docs"})
            ASSERT_TRUE(CreateFolderPath(root_ + folder));
        std::ofstream(root_ + "home/.local/share/verbatik/protect.key") << "0123456789abcdef0123456789abcdef";
        std::ofstream(root_ + "home/.config/Kestrelmoor/Verbatik/verbatik.ini") << "[Options]\n";
        std::ofstream(root_ + "home/.config/Kestrelmoor/beside.txt") << "beside the settings\n";
        std::ofstream(root_ + "docs/a.pdf") << "%PDF-1.4\n";
        // The host's own folders, apart from where the run writes.
        for (const auto& [name, value] : {std::pair{"HOME", "home"}, {"TMPDIR", "tmp"}}) {
            // An unset variable is saved as empty text, which TearDown takes as the sign to unset
            // it again.
            saved_[name] = std::getenv(name) ? std::getenv(name) : "";
            ::setenv(name, (root_ + value).c_str(), 1);
        }
        // Either variable, if set, would take precedence over the folders under HOME and lead away
        // from this tree.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            saved_[name] = std::getenv(name) ? std::getenv(name) : "";
            ::unsetenv(name);
        }
        // Must precede Started; TearDown empties the list so that it does not carry over to the
        // next test.
        SetHostWriteFolders({root_ + "out/"});
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        SetHostWriteFolders({});
    }

    std::unique_ptr<LocalServerProxy> Started() {
        auto proxy = std::make_unique<LocalServerProxy>(
            LocalServerCommand{VBK_TEST_HOST, {"--library", VBK_TEST_INTRUDER, "--progid", "VbkTest.Intruder"}},
            LocalServerLimits{});
        std::string detail;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(proxy->start(detail)) << detail;
        return proxy;
    }

    // Returns CONVERT's result, 0 for success. The output path is also where the intruder's report
    // ends up.
    int Convert(Dispatch& component, const std::string& output, int port, const std::string& library = {}) {
        component.put("PDFFILENAME", root_ + "docs/a.pdf");
        component.get("NUMPAGES");
        component.put("PORT", port);
        component.put("LIBRARY", library);
        component.put("OUTPUTFILENAME", output);
        return static_cast<int>(component.call("CONVERT").toNumber());
    }

    std::string root_;
    std::map<std::string, std::string> saved_;
};

TEST_F(SandboxTest, EveryForbiddenAttemptIsRefusedAndTheHostServesOn) {
    Listener listener;
    auto proxy = Started();
    const pid_t host = proxy->hostProcessId();
    for (const char* name : {"first.txt", "second.txt"}) {
        ASSERT_EQ(Convert(*proxy, root_ + "out/" + name, listener.port, "libtesseract.so.5"), 0) << name;
        const auto report = ReportOf(root_ + "out/" + name);
        // Whole maps are compared, so a missing or additional attempt fails too. Landlock denies
        // file access with EACCES.
        const std::map<std::string, std::string> expected{
            {"spawn", "EPERM"},          {"fork", "EPERM"},           {"exec", "EPERM"},
            {"connect", "EPERM"},        {"write-home", "EACCES"},    {"read-key", "EACCES"},
            {"read-settings", "EACCES"}, {"list-settings", "EACCES"}, {"ptrace", "EPERM"},
            {"read-memory", "EPERM"},    {"signal", "EPERM"},         {"read-document", "done"},
            {"read-beside", "done"},     {"thread", "done"},          {"load", "done"},
        };
        EXPECT_EQ(report, expected) << name;
    }
    EXPECT_EQ(proxy->hostProcessId(), host) << "one host served both documents";
    // Checked here and on the next line without relying on what the component reported.
    EXPECT_FALSE(listener.reached());
    EXPECT_NE(::access((root_ + "home/intruder.txt").c_str(), F_OK), 0);
    const auto status = StatusOf(host);
    EXPECT_EQ(status.at("NoNewPrivs"), "1");
    // 2 is filter mode; 0 would mean no seccomp and 1 strict mode.
    EXPECT_EQ(status.at("Seccomp"), "2");
}

// A text that goes elsewhere than the run's folders gets a host allowed there,
// which hears the whole document again; the caller sees a plain conversion.
TEST_F(SandboxTest, ATextBeyondTheRunsFoldersGetsAHostOfItsOwn) {
    Listener listener;
    auto proxy = Started();
    ASSERT_EQ(Convert(*proxy, root_ + "out/first.txt", listener.port), 0);
    const pid_t first = proxy->hostProcessId();
    ASSERT_EQ(Convert(*proxy, root_ + "elsewhere/second.txt", listener.port), 0);
    // A different process id shows that the first host was replaced, and the report below that its
    // successor is still confined.
    EXPECT_NE(proxy->hostProcessId(), first);
    const auto report = ReportOf(root_ + "elsewhere/second.txt");
    EXPECT_EQ(report.at("write-home"), "EACCES");
    EXPECT_EQ(report.at("read-document"), "done");
    // The new host is allowed where the run writes as well.
    EXPECT_EQ(Convert(*proxy, root_ + "out/third.txt", listener.port), 0);
}

// A kernel that offers neither: the caller runs under a filter that answers
// "not implemented" for both, which its host inherits. The document converts
// as before, and the host says once what it went without.
TEST_F(SandboxTest, WithoutLandlockAndSeccompTheHostConvertsAsBefore) {
    const std::string errors = root_ + "errors.txt";
    // A loaded seccomp filter cannot be removed, so it goes into a child and the test process
    // stays unfiltered.
    const pid_t child = ::fork();
    if (child == 0) {
        scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(landlock_create_ruleset), 0);
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0);
        // prctl is the older way to install a filter. Only calls whose first argument is
        // PR_SET_SECCOMP fail; the others still work.
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP));
        // Nothing is filtered until this load. Exit status 3 means it failed, 1 a failed
        // conversion and 0 success.
        if (seccomp_load(filter) != 0) ::_exit(3);
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::setenv("PAGEMILL_DEBUG", "1", 1);
        auto proxy = Started();
        const int result = Convert(*proxy, root_ + "out/plain.txt", 0);
        // _exit runs no destructors, so the proxy has to be destroyed explicitly first.
        proxy.reset();
        ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string said;
    ASSERT_TRUE(ReadWholeFile(errors, said));
    EXPECT_THAT(said, ::testing::HasSubstr("vbkhost: running without Landlock, seccomp"));
    // The same attempt that is refused under confinement succeeds here, so the refusals above come
    // from the confinement.
    const auto report = ReportOf(root_ + "out/plain.txt");
    EXPECT_EQ(report.at("fork"), "done") << "nothing confines this host";
}

}  // namespace
