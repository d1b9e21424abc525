// Whole-program tests on a virtual X display of their own: an Xvfb server
// started with -displayfd (so runs in parallel never meet), the suite run in a
// QApplication on it, and the server stopped afterwards, however the test ends.
#pragma once

#include <functional>
#include <string>

namespace vbk::test {

// ":N" of the suite's server.
const std::string& XvfbDisplay();

// Runs every test on the suite's own display; beforeTests runs once the
// application exists. The exit code of the suite, 1 when Xvfb did not start.
int RunSuiteOnXvfb(int argc, char** argv, const std::function<void()>& beforeTests = {});

}  // namespace vbk::test
