#include "tests/support/XvfbSuite.h"

#include "shell/LayoutFont.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace vbk::test {
namespace {

std::string display;

pid_t StartXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with the test
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The read end stays open while the server runs: it may write to it again.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    if (!number.empty()) display = ":" + number;
    return pid;
}

}  // namespace

const std::string& XvfbDisplay() {
    return display;
}

int RunSuiteOnXvfb(int argc, char** argv, const std::function<void()>& beforeTests) {
    const pid_t server = StartXvfb();
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        LoadLayoutFont();  // as the program does, so the pictures show what a user sees
        if (beforeTests) beforeTests();
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return result;
}

}  // namespace vbk::test
