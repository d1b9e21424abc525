// Small helpers for tests that make their own files and run programs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vbk::test {

// A fresh folder under $TMPDIR, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }  // ends in '/'
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Makes the folders above path as needed.
void WriteFile(const std::string& path, const std::string& content = "");
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeFolders(const std::string& path);

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
};

// Runs a program with extra environment variables (an empty value unsets one).
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// A program started in the background with extra environment variables; its
// standard output goes to /dev/null unless keepOutput. It goes with the test
// process, and is killed with the object unless it has ended.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                      bool keepOutput = false);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;
    // The exit code; -1 when it was killed or did not end in time.
    int wait(int seconds = 60);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    bool ended_ = false;
};

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();
    void set(const char* name, const std::string& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A file in the build tree (VBK_BUILD_DIR), e.g. "bin/vbkconsole".
std::string BuildPath(const std::string& relative);

}  // namespace vbk::test
