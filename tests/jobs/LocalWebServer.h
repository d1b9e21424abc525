// The test server (webserver.py) on 127.0.0.1 for the download tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// Handed to posix_spawn so that the server runs with the environment of the test process.
extern char** environ;

namespace vbk::test {

// The test server (webserver.py) on 127.0.0.1, stopped by its PID.
class LocalWebServer {
public:
    // Returns only once the server has reported its port, so url() is usable straight away. A
    // non-empty tls must hold the certificate path and then the key path. VBK_SOURCE_DIR must be
    // set, because its value goes straight into a std::string.
    LocalWebServer(const std::string& root, const std::vector<std::string>& tls = {}) {
        const std::string script = std::string(std::getenv("VBK_SOURCE_DIR")) + "/tests/jobs/webserver.py";
        std::vector<std::string> args{"/usr/bin/python3", script, "--root", root, "--lifetime", "60"};
        if (!tls.empty()) args.insert(args.end(), {"--cert", tls[0], "--key", tls[1]});
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn. The null pointer ends the list.
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        int in[2], out[2];
        // Close-on-exec keeps the pipe ends out of the child, apart from the copies that adddup2
        // puts on its descriptors 0 and 1.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // posix_spawn returns its error number instead of setting errno.
        if (spawned != 0) {
            ::close(out[0]);
            throw std::system_error(spawned, std::generic_category(), "python3");
        }
        try {
            port_ = ReadPort(out[0]);
        } catch (...) {
            ::close(out[0]);
            // The destructor does not run for an object whose constructor throws, so the started
            // process has to be ended here.
            Stop();
            throw;
        }
        ::close(out[0]);
    }
    ~LocalWebServer() { Stop(); }
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void Stop() {
        ::close(stdin_);
        // With pid_ still -1, kill would signal every process it may reach. The wait after the
        // signal reaps the child, so no zombie remains.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Reads byte by byte up to the line end and expects a decimal port number. The ten seconds
    // apply to each byte, not to the whole line. A server that exits early closes the pipe, which
    // leaves the line empty and ends in the exception.
    static int ReadPort(int fd) {
        std::string line;
        pollfd ready{fd, POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 10000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
        if (line.empty()) throw std::runtime_error("the test server did not start");
        return std::stoi(line);
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace vbk::test
