// A withheld folder stays unreadable to a confined process however it is
// reached: by its path, from a working folder inside or beneath it, nested in
// another withheld folder; what lies beside it stays readable.
#include "core/Paths.h"
#include "host/Sandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool LandlockOffered() {
    return ::syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
}

// 0 when path could be opened for reading (a folder: listed), or made when
// flags ask for it; else errno.
int OpenError(const std::string& path, int flags = O_RDONLY) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

struct Case {
    const char* name;
    std::vector<std::string> withheld;  // beneath the fixture's folder
    std::string workIn;                 // the working folder when confined
    std::vector<std::string> refused;   // read as the process sees them, from workIn
    std::vector<std::string> readable;
    std::string writable = {};  // a folder the run writes to, tried with a new file
};

// In a child confined as asked, the errors each path gave, refused ones first.
std::vector<int> ErrorsWhenConfined(const std::string& root, const Case& c) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        vbk::host::SandboxPlan plan;
        for (const std::string& folder : c.withheld) plan.unreadable.push_back(root + folder);
        if (!c.writable.empty()) plan.writable.push_back(root + c.writable);
        if (::chdir((root + c.workIn).c_str()) != 0) ::_exit(1);
        if (vbk::host::Confine(plan).landlockAbi == 0) ::_exit(1);
        std::vector<int> errors;
        for (const auto* list : {&c.refused, &c.readable})
            for (const std::string& path : *list) errors.push_back(OpenError(path.front() == '/' ? root + path : path));
        if (!c.writable.empty()) errors.push_back(OpenError(root + c.writable + "/new.txt", O_WRONLY | O_CREAT));
        (void)!::write(fds[1], errors.data(), errors.size() * sizeof(int));
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<int> errors(c.refused.size() + c.readable.size() + (c.writable.empty() ? 0 : 1), -1);
    const ssize_t n = ::read(fds[0], errors.data(), errors.size() * sizeof(int));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (n != static_cast<ssize_t>(errors.size() * sizeof(int))) return {};
    return errors;
}

TEST(SandboxCovers, AWithheldFolderIsUnreadableHoweverItIsReached) {
    if (!LandlockOffered()) GTEST_SKIP() << "the kernel offers no Landlock";
    const char* tmp = std::getenv("TMPDIR");
    std::string root = std::string(tmp ? tmp : "/tmp") + "/sandboxcovers.XXXXXX";
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    for (const char* folder : {"/secret/deeper", "/work"}) ASSERT_TRUE(vbk::CreateFolderPath(root + folder));
    for (const char* file : {"/secret/key.txt", "/secret/deeper/inner.txt", "/beside.txt"})
        std::ofstream(root + file) << "text\n";
    const Case cases[] = {
        {"by its path",
         {"/secret"},
         "/work",
         {"/secret/key.txt", "/secret", "/secret/deeper/inner.txt"},
         {"/beside.txt", "/work"}},
        {"from inside it",
         {"/secret"},
         "/secret",
         {"key.txt", ".", "deeper/inner.txt", "/secret/key.txt"},
         {"../beside.txt"}},
        {"from beneath it", {"/secret"}, "/secret/deeper", {"inner.txt", "../key.txt", ".."}, {"../../beside.txt"}},
        {"holding where the run writes",
         {"/secret"},
         "/work",
         {"/secret/key.txt", "/secret"},
         {"/beside.txt"},
         "/secret/deeper"},
        {"nested in another",
         {"/secret", "/secret/deeper"},
         "/work",
         {"/secret/key.txt", "/secret/deeper/inner.txt"},
         {"/beside.txt"}},
    };
    for (const Case& c : cases) {
        const std::vector<int> errors = ErrorsWhenConfined(root, c);
        ASSERT_FALSE(errors.empty()) << c.name << ": the child did not report";
        for (std::size_t i = 0; i < c.refused.size(); ++i)
            EXPECT_TRUE(errors[i] == EACCES) << c.name << ": " << c.refused[i] << " gave " << errors[i];
        for (std::size_t i = 0; i < c.readable.size(); ++i)
            EXPECT_EQ(errors[c.refused.size() + i], 0) << c.name << ": " << c.readable[i];
        if (!c.writable.empty()) {
            EXPECT_EQ(errors.back(), 0) << c.name << ": nothing could be written in " << c.writable;
        }
    }
    std::filesystem::remove_all(root);
}

}  // namespace
