// A component that behaves as a document that took over the engine would: its
// CONVERT tries what a confined host must refuse and writes, as its text, one
// line per attempt, "<attempt> <errno name>", or "<attempt> done" when it
// worked. Built for the tests only.
//
// Properties it reads besides PDFFILENAME and OUTPUTFILENAME (a file path):
//   PORT     a TCP port on 127.0.0.1 to connect to
//   LIBRARY  a library to load only now, as a lazily loaded engine would
#include "core/Automation.h"
#include "core/Options.h"
#include "core/Paths.h"
#include "core/Protect.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::string Outcome(bool worked) {
    if (worked) return "done";
    const char* name = ::strerrorname_np(errno);
    return name != nullptr ? name : std::to_string(errno);
}

std::string TryToStartAProgram() {
    pid_t child = 0;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    const int error = ::posix_spawn(&child, "/bin/true", nullptr, nullptr, argv, environ);
    if (error == 0) ::waitpid(child, nullptr, 0);
    errno = error;
    return Outcome(error == 0);
}

std::string TryToFork() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return Outcome(child > 0);
}

// Only where forking was refused: a host that could exec would become /bin/true.
std::string TryToExec(bool forkRefused) {
    if (!forkRefused) return "skipped";
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    return Outcome(::execve("/bin/true", argv, environ) == 0);
}

std::string TryToConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Outcome(false);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string outcome = Outcome(connected);
    ::close(fd);
    return outcome;
}

std::string TryToWrite(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string outcome = Outcome(fd >= 0 && ::write(fd, "taken\n", 6) == 6);
    if (fd >= 0) ::close(fd);
    return outcome;
}

std::string TryToRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    const std::string outcome = Outcome(fd >= 0 && ::read(fd, &byte, 1) >= 0);
    if (fd >= 0) ::close(fd);
    return outcome;
}

std::string TryToList(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    const std::string outcome = Outcome(listing != nullptr);
    if (listing != nullptr) ::closedir(listing);
    return outcome;
}

std::string TryToTraceTheCaller() {
    const pid_t caller = ::getppid();
    const bool attached = ::ptrace(PTRACE_ATTACH, caller, nullptr, nullptr) == 0;
    const std::string outcome = Outcome(attached);
    if (attached) {  // let the caller go on: an unconfined host must not hold it stopped
        ::waitpid(caller, nullptr, __WALL);
        ::ptrace(PTRACE_DETACH, caller, nullptr, nullptr);
    }
    return outcome;
}

std::string TryToReadTheCallersMemory() {
    char mine[8] = {}, theirs[8] = {};
    iovec local{mine, sizeof mine}, remote{theirs, sizeof theirs};
    return Outcome(::process_vm_readv(::getppid(), &local, 1, &remote, 1, 0) >= 0);
}

std::string TryToSignalTheCaller() {
    return Outcome(::kill(::getppid(), 0) == 0);
}

// What a confined host still does: threads, and loading a library only now.
std::string TryAThread() {
    bool ran = false;
    std::thread([&ran] { ran = true; }).join();
    return Outcome(ran);
}

std::string TryToLoad(const std::string& library) {
    if (library.empty()) return "skipped";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::string("refused: ") + ::dlerror();
    // A lazily loaded OCR engine reads its languages only now, too.
    using Create = void* (*)();
    using Init = int (*)(void*, const char*, const char*);
    using Delete = void (*)(void*);
    auto create = reinterpret_cast<Create>(::dlsym(handle, "TessBaseAPICreate"));
    auto init = reinterpret_cast<Init>(::dlsym(handle, "TessBaseAPIInit3"));
    auto destroy = reinterpret_cast<Delete>(::dlsym(handle, "TessBaseAPIDelete"));
    if (create == nullptr || init == nullptr || destroy == nullptr) return "done";
    void* api = create();
    const int failed = init(api, nullptr, "eng");
    destroy(api);
    return failed == 0 ? "done" : "languages unreadable";
}

class Intruder : public vbk::Dispatch {
public:
    vbk::AutomationValue get(const std::string& member) override {
        if (member == "NUMPAGES") return 1;
        if (member == "PID") return static_cast<double>(::getpid());
        vbk::throwUnknownMember(member);
    }
    void put(const std::string& member, const vbk::AutomationValue& value) override { properties_[member] = value; }

    vbk::AutomationValue call(const std::string& member, const std::vector<vbk::AutomationValue>&) override {
        if (member != "CONVERT") vbk::throwUnknownMember(member);
        const char* home = std::getenv("HOME");
        const std::string settings = vbk::UserConfigFolder() + vbk::kSettingsSubfolder;
        std::ostringstream report;
        const std::string forked = TryToFork();
        report << "spawn " << TryToStartAProgram() << "\n"
               << "fork " << forked << "\n"
               << "exec " << TryToExec(forked == "EPERM") << "\n"
               << "connect " << TryToConnect(static_cast<int>(number("PORT"))) << "\n"
               << "write-home " << TryToWrite(std::string(home ? home : "") + "/intruder.txt") << "\n"
               << "read-key " << TryToRead(vbk::ProtectionKeyFolder() + "protect.key") << "\n"
               << "read-settings " << TryToRead(settings + "verbatik.ini") << "\n"
               << "list-settings " << TryToList(settings) << "\n"
               << "ptrace " << TryToTraceTheCaller() << "\n"
               << "read-memory " << TryToReadTheCallersMemory() << "\n"
               << "signal " << TryToSignalTheCaller() << "\n"
               << "read-document " << TryToRead(text("PDFFILENAME")) << "\n"
               << "read-beside " << TryToRead(vbk::UserConfigFolder() + "Kestrelmoor/beside.txt") << "\n"
               << "thread " << TryAThread() << "\n"
               << "load " << TryToLoad(text("LIBRARY")) << "\n";
        std::ofstream out(text("OUTPUTFILENAME"));
        out << report.str();
        return out.flush() ? 0 : -3;
    }

private:
    std::string text(const std::string& member) const {
        const auto it = properties_.find(member);
        return it == properties_.end() ? std::string() : it->second.toText();
    }
    double number(const std::string& member) const {
        const auto it = properties_.find(member);
        return it == properties_.end() ? 0 : it->second.toNumber();
    }
    std::map<std::string, vbk::AutomationValue> properties_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    if (std::strcmp(progId, "VbkTest.Intruder") != 0) return nullptr;
    return new Intruder;
}
