// A withheld folder stays unreadable to a confined process however it is
// reached: by its path, from a working folder inside or beneath it, nested in
// another withheld folder; what lies beside it stays readable.
#include "core/Paths.h"
#include "host/Sandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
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
    std::string name;
    std::vector<std::string> withheld;  // beneath the fixture's folder
    std::string workIn;                 // the working folder when confined
    std::vector<std::string> refused;   // read as the process sees them, from workIn
    std::vector<std::string> readable;
    std::string writable = {};  // a folder the run writes to, tried with a new file
};

// Root is withheld from a folder otherwise than other users are: as root, the
// child becomes nobody first.
constexpr uid_t kNobody = 65534;

// In a child confined as asked, the errors each path gave, refused ones first.
std::vector<int> ErrorsWhenConfined(const std::string& root, const Case& c, bool asNobody) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Dumpable again, as a program started by nobody would be.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
                         ::prctl(PR_SET_DUMPABLE, 1) != 0))
            ::_exit(1);
        vbk::host::SandboxPlan plan;
        for (const std::string& folder : c.withheld) plan.unreadable.push_back(root + folder);
        if (!c.writable.empty()) plan.writable.push_back(root + c.writable);
        if (::chdir((root + c.workIn).c_str()) != 0) ::_exit(1);
        if (vbk::host::Confine(plan).landlockAbi == 0) ::_exit(1);
        std::vector<int> errors;
        for (const auto* list : {&c.refused, &c.readable})
            for (const std::string& path : *list) errors.push_back(OpenError(path.front() == '/' ? root + path : path));
        if (!c.writable.empty())
            errors.push_back(OpenError(root + c.writable + "/new-" + std::to_string(::getuid()) + ".txt",
                                       O_WRONLY | O_CREAT | O_EXCL));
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
    // The system's temporary folder, not the test's own: nobody must be able to pass through to it.
    std::string root = std::string(P_tmpdir) + "/sandboxcovers.XXXXXX";
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    for (const char* folder : {"/secret/deeper", "/work"}) ASSERT_TRUE(vbk::CreateFolderPath(root + folder));
    for (const char* file : {"/secret/key.txt", "/secret/deeper/inner.txt", "/beside.txt"})
        std::ofstream(root + file) << "text\n";
    // Readable to every user but for the sandbox, so that nobody is held back by it alone.
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(root, fs::perms::all, fs::perm_options::replace);
    fs::permissions(root + "/secret/deeper", fs::perms::all, fs::perm_options::replace);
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
    std::vector<bool> asNobody{false};
    if (::geteuid() == 0) asNobody.push_back(true);
    for (const bool nobody : asNobody)
        for (Case c : cases) {
            if (nobody) c.name += ", as nobody";
            const std::vector<int> errors = ErrorsWhenConfined(root, c, nobody);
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
