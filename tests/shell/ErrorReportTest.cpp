#include "core/Automation.h"
#include "shell/ErrorReport.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vbk::shell {
namespace {

struct Reported {
    int number;
    std::string message;
    std::string location;
};

class CaptureReports {
public:
    CaptureReports() {
        previous_ = SetErrorReporter([this](std::int16_t n, const std::string& m, const std::string& l) {
            reports.push_back({n, m, l});
        });
    }
    ~CaptureReports() { SetErrorReporter(previous_); }
    std::vector<Reported> reports;

private:
    ReportFunction previous_;
};

TEST(ErrorBox, TextForNumber53HasTwoBlanksAfterTheColon) {
    EXPECT_EQ(ErrorBoxText(53, "File not found", "Main - StartupCode()"),
              "An error has occurred\r\n\r\nError Number:  53\r\nError Message: File not found\r\n"
              "Location: Main - StartupCode()\r\n\r\nIf this problem continues to occur,\r\n"
              "contact technical support for assistance.");
}

TEST(ErrorBox, NegativeNumberTakesTheBlankForItsSign) {
    EXPECT_NE(ErrorBoxText(-5, "", "x").find("Error Number: -5\r\n"), std::string::npos);
}

TEST(ErrorBox, MessageTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "No Error"},
        {5, "Illegal function call"},
        {9, "Subscript/Pointer out of range"},
        {53, "File not found"},
        {75, "Path/file access error"},
        {99, "Object error"},
        {242, "String space corrupt"},
        {1, ""},
        {100, ""},
        {-1, ""},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(ErrorMessageText(number), text) << number;
}

TEST(Trap, FailureIsReportedWithLocationAndStopsTheRoutine) {
    CaptureReports capture;
    int steps = 0;
    Trap(ErrorBox(), "Main - StartupCode()", [&] {
        ++steps;
        throw NumberedError(53);
        ++steps;
    });
    EXPECT_EQ(steps, 1);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].number, 53);
    EXPECT_EQ(capture.reports[0].message, "File not found");
    EXPECT_EQ(capture.reports[0].location, "Main - StartupCode()");
}

TEST(Trap, NothingIsReportedWithoutAFailure) {
    CaptureReports capture;
    bool ran = false;
    Trap(ErrorBox(), "x", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(capture.reports.empty());
}

}  // namespace
}  // namespace vbk::shell
