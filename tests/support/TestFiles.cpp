/*
 * Gives tests scratch folders, whole-file reads and writes, child processes and temporary
 * environment changes, with destructors doing the cleanup. Both ways of running a program fork,
 * adjust the environment in the child only, and then exec. RunProgram blocks and collects standard
 * output, while BackgroundProgram returns at once and leaves its child to be polled or killed
 * later. File and setup failures are mostly reported as exceptions, but a failed exec shows up as
 * exit code 127.
 */
#include "tests/support/TestFiles.h"

#include "core/Paths.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vbk::test {

TempDir::TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so the pattern
    // must be a writable string.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vbk.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

void MakeFolders(const std::string& path) {
    std::filesystem::create_directories(path);
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& env, bool keepOutput) {
    pid_ = ::fork();
    // The parent leaves here, also when fork failed and pid_ is -1; everything below runs in the
    // child.
    if (pid_ != 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!keepOutput) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

BackgroundProgram::~BackgroundProgram() {
    // kill with pid -1 would signal every process the user may signal, and a reaped pid may
    // already belong to another process.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int BackgroundProgram::wait(int seconds) {
    // Polls 20 times a second, so 60 seconds means 1200 tries 50 ms apart; zero seconds returns -1
    // without looking.
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::usleep(50000);
    }
    return -1;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        for (const auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv needs the closing null and does not search PATH, so argv[0] must be a usable path.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    ProcessResult result;
    char buffer[4096];
    // Output is drained before waitpid, since a child filling the pipe would otherwise block and
    // never exit.
    ssize_t n;
    while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

void ScopedEnv::set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    // Newest first matters when a name was set twice: from 1 to 2 to 3 saves 1 and 2, and undoing
    // 2 then 1 ends at 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

std::string BuildPath(const std::string& relative) {
    const char* build = std::getenv("VBK_BUILD_DIR");
    if (build == nullptr) throw std::runtime_error("VBK_BUILD_DIR is not set");
    return std::string(build) + "/" + relative;
}

}  // namespace vbk::test
