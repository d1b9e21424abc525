/*
 * Checks which controls are switched when a folder search or a conversion starts and ends, using a
 * FakeView that logs the calls as text. Each test runs one function on a fresh view; all but the
 * last compare the whole log, so an extra, missing or reordered call fails.
 */
#include "tests/support/FakeView.h"

#include "shell/ControlStates.h"

#include <gtest/gtest.h>

namespace vbk::shell {
namespace {

using vbk::test::FakeView;
using Calls = std::vector<std::string>;

// The log of one toolbar pass, shared by the tests: the toolbar id 11000 comes first, then the
// button id.
const Calls kToolbarOff = {"tlb 11000 11002 off", "tlb 11000 11003 off", "tlb 11000 11004 off", "tlb 11000 11005 off",
                           "tlb 11000 11009 off"};
const Calls kToolbarOn = {"tlb 11000 11002 on", "tlb 11000 11003 on", "tlb 11000 11004 on", "tlb 11000 11005 on",
                          "tlb 11000 11009 on"};

Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Control 1 goes the opposite way to the rest, because its command cancels the work that is just
// starting.
TEST(ControlStates, PreFolderEnumTouchesExactlyItsColumnInOrder) {
    FakeView window;
    SetControlsPreFolderEnum(window);
    EXPECT_EQ(window.calls, Join({{"menu 40600 off", "menu 40610 off", "redraw"},
                                  kToolbarOff,
                                  {"ctl 1003 off", "ctl 1002 off", "ctl 1001 off", "ctl 1 on"}}));
}

TEST(ControlStates, PostFolderEnumTouchesExactlyItsColumnInOrder) {
    FakeView window;
    SetControlsPostFolderEnum(window);
    EXPECT_EQ(window.calls, Join({{"menu 40600 on", "menu 40610 on", "redraw"},
                                  kToolbarOn,
                                  {"ctl 1003 on", "ctl 1002 on", "ctl 1001 on", "ctl 1 off"}}));
}

TEST(ControlStates, PreConversionAlsoLocksSecurityAndTheDestinationGroup) {
    FakeView window;
    SetControlsPreConversion(window);
    EXPECT_EQ(window.calls, Join({{"menu 40600 off", "menu 40610 off", "menu 40626 off", "redraw"},
                                  kToolbarOff,
                                  {"ctl 1007 off", "ctl 1008 off", "ctl 1016 off", "ctl 1015 off", "ctl 1003 off",
                                   "ctl 1002 off", "ctl 1001 off", "ctl 1 on"}}));
}

// With the other folder not selected, 1016 and 1015 get no call at all, so they stay off as
// SetControlsPreConversion left them.
TEST(ControlStates, PostConversionWithSameFolderLeavesTheBoxOff) {
    FakeView window;
    SetControlsPostConversion(window);
    EXPECT_EQ(window.calls,
              Join({{"menu 40600 on", "menu 40610 on", "menu 40626 on", "redraw"},
                    kToolbarOn,
                    {"ctl 1007 on", "ctl 1008 on", "ctl 1003 on", "ctl 1002 on", "ctl 1001 on", "ctl 1 off",
                     "progress 0", "status Conversion complete. Press the New Job button to clear lists."}}));
}

TEST(ControlStates, PostConversionWithOtherFolderEnablesTheBoxAgain) {
    FakeView window;
    window.selectOption(IDC_OPTOTHERDESTINATIONFOLDER);
    // Drops whatever the set-up logged, so the positions below count from the function's own first
    // call.
    window.calls.clear();
    SetControlsPostConversion(window);
    // Nine calls come first: three menus, the redraw and five toolbar buttons. The four at
    // positions 9 to 12 are the destination controls.
    const Calls controls(window.calls.begin() + 9, window.calls.begin() + 13);
    EXPECT_EQ(controls, (Calls{"ctl 1007 on", "ctl 1008 on", "ctl 1016 on", "ctl 1015 on"}));
}

}  // namespace
}  // namespace vbk::shell
