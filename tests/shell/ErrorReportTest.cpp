// The one error trap with the window port as its reporter, and the error messages.
#include "core/Automation.h"
#include "jobs/Errors.h"
#include "tests/support/FakeView.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vbk::shell {
namespace {

// A number with no text of its own, such as 1, 100 or -1, gives an empty string, so a caller must
// cope with a report that has no message.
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
    vbk::test::FakeView window;
    int steps = 0;
    // The throw leaves the body at once, so the increment after it does not run and steps stays 1.
    // Trap takes the exception itself: the test goes on, and the number, its text and the location
    // arrive as one entry in window.errors.
    Trap(window, "Main - StartupCode()", [&] {
        ++steps;
        throw NumberedError(53);
        ++steps;
    });
    EXPECT_EQ(steps, 1);
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(window.errors[0].number, 53);
    EXPECT_EQ(window.errors[0].message, "File not found");
    EXPECT_EQ(window.errors[0].location, "Main - StartupCode()");
}

TEST(Trap, NothingIsReportedWithoutAFailure) {
    vbk::test::FakeView window;
    bool ran = false;
    Trap(window, "x", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window.errors.empty());
}

}  // namespace
}  // namespace vbk::shell
