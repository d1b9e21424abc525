/*
 * Checks the tables that tie command ids to routines, menus, accelerators and tooltips, and the
 * dispatcher that turns an id into a call. The tables meet in the ids: menu items, toolbar buttons
 * and accelerators carry numbers that RoutineForCommand resolves to a Routine, and handlers are
 * connected to that Routine. The menu tests walk TopMenu recursively and allow for options beyond
 * the listed ones, through the option row helpers and an id range. The dispatcher tests connect
 * recording lambdas first, then dispatch ids and compare what was recorded.
 */
#include "shell/CommandIds.h"
#include "shell/Commands.h"
#include "tests/support/OptionRows.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vbk::shell {
namespace {

// RoutineForCommand reports success by its return value and delivers the routine through its
// second argument. The routine starts value-initialised, so a failed lookup is reported here and
// the caller still gets a defined value.
Routine RouteOf(int id) {
    Routine routine{};
    EXPECT_TRUE(RoutineForCommand(id, routine)) << id;
    return routine;
}

TEST(CommandTables, EveryCommandRunsItsNamedRoutine) {
    const std::pair<int, const char*> cases[] = {
        {40601, "NewConversion"},
        {40602, "ProcessAddPDFSelection"},
        {40603, "ProcessFolderSelection"},
        {40604, "ProcessWebPDFSelection"},
        {40605, "ConvertSelectedDocument"},
        {40606, "ConvertPDFToText"},
        {40607, "ViewSelectedPDFFile"},
        {40608, "ViewSelectedTextFile"},
        {40609, "CloseMainWindow"},
        {40611, "ChangeSaveCurrentJobOption"},
        {40612, "ChangeIncludeSubFoldersOption"},
        {40614, "ChangeEOLFormatOption"},
        {40616, "ChangeEOLFormatOption"},
        {40618, "ChangeOutputEncodingOption"},
        {40620, "ChangeOutputEncodingOption"},
        {40621, "ChangeSimpleHTMLOption"},
        {40622, "ChangeKeepOriginalLayoutOption"},
        {40623, "ChangeNoPageBreakOption"},
        {40624, "frmWordWrap"},
        {40625, "frmPageRange"},
        {40627, "frmPasswordSettings"},
        {40629, "ShowHelpFile"},
        {40630, "GotoWebPageUsingDefaultBrowser"},
        {40632, "frmAbout"},
        {1525, "ConvertSelectedDocument"},
        {1526, "RemoveSelectedPDF"},
        {1527, "ViewSelectedPDFFile"},
        {1529, "ShowSelectedPDFProperties"},
        {1530, "ViewSelectedTextFile"},
        {1531, "ClearTextFilesList"},
        {1533, "ShowSelectedTextProperties"},
        {1003, "ProcessAddPDFSelection"},
        {1002, "RemoveSelectedPDF"},
        {1011, "ViewSelectedPDFFile"},
        {1001, "ClearTextFilesList"},
        {1010, "ViewSelectedTextFile"},
        {1, "CancelCurrentOperation"},
    };
    for (const auto& [id, name] : cases) {
        // Called for its expectation alone: the id must have a route as well as a name. Different
        // ids may share a name, as 40605 and 1525 do.
        RouteOf(id);
        EXPECT_EQ(CommandRoutineName(id), name) << id;
    }
}

TEST(CommandTables, ToolbarButtonsRunTheSameRoutineAsTheirMenuItems) {
    const std::pair<int, int> same[] = {{11002, 40601}, {11003, 40602}, {11004, 40603},
                                        {11005, 40606}, {11008, 40629}, {11009, 40609}};
    // The two routes are compared with each other, so moving a menu item to another routine
    // without its toolbar button fails here.
    for (const auto& [button, item] : same) EXPECT_EQ(RouteOf(button), RouteOf(item)) << button;
}

// The ids expected here also stand in the table of EveryCommandRunsItsNamedRoutine, which is what
// shows that they have a routine. Order counts, since the entries are compared by position.
TEST(CommandTables, AcceleratorsNameExistingCommands) {
    const std::vector<std::pair<std::string, int>> expected = {{"Ctrl+N", 40601}, {"Ctrl+A", 40602}, {"Ctrl+F", 40603},
                                                               {"Ctrl+D", 40606}, {"Ctrl+Q", 40609}, {"F1", 40629}};
    // An assertion rather than an expectation, because the loop indexes Accelerators() up to the
    // expected size.
    ASSERT_EQ(Accelerators().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Accelerators()[i].key, expected[i].first);
        EXPECT_EQ(Accelerators()[i].commandId, expected[i].second);
    }
}

TEST(CommandTables, SeparatorsAndMenuTitlesRunNothing) {
    Routine routine;
    // 40610 is the Options menu itself, and 40613 and 40617 are its submenus, as the menu order
    // test at the end shows. An id that opens a menu must be refused, not routed.
    for (int id : {40600, 40610, 40613, 40617, 40626, 40628, 1528, 1532, 11000, 0, 40631})
        EXPECT_FALSE(RoutineForCommand(id, routine)) << id;
}

TEST(CommandTables, ToolbarTooltipsAnswerByButtonId) {
    EXPECT_EQ(ToolbarTooltip(11002), "New Conversion Job");
    EXPECT_EQ(ToolbarTooltip(11005), "Convert PDF Documents to Text");
    EXPECT_EQ(ToolbarTooltip(11009), "Exit");
    // Zero and an unknown id give an empty text instead of an error.
    EXPECT_EQ(ToolbarTooltip(0), "");
    EXPECT_EQ(ToolbarTooltip(12345), "");
}

TEST(CommandTables, MenuIdsAreUnique) {
    std::set<int> seen;
    // A std::function rather than a plain lambda, because the body has to call itself by name for
    // submenus.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const auto& item : items) {
            // Id 0 may occur more than once, so it stays out of the set and out of the count at
            // the end.
            if (item.id != 0) {
                EXPECT_TRUE(seen.insert(item.id).second) << item.id;
            }
            walk(item.items);
        }
    };
    for (const auto& menu : TopMenu()) {
        EXPECT_TRUE(seen.insert(menu.id).second);
        walk(menu.items);
    }
    // 4 menus, the window's own 15 items, and the option table's items and submenus
    EXPECT_EQ(seen.size(), 19u + test::OptionItemCount() + test::OptionSubmenuCount());
}

TEST(Dispatcher, RunsTheConnectedRoutineWithTheCommandId) {
    CommandDispatcher dispatcher;
    std::vector<int> eol, exits;
    // The routine is coarser than the name: 40614 is named ChangeEOLFormatOption in the table
    // above, while 40615 of the same submenu arrives at ChangeOption. The handler therefore needs
    // the id to know which option was picked.
    dispatcher.connect(Routine::ChangeOption, [&](int id) { eol.push_back(id); });
    dispatcher.connect(Routine::CloseMainWindow, [&](int id) { exits.push_back(id); });
    dispatcher.dispatch(40615);
    dispatcher.dispatch(11009);
    dispatcher.dispatch(40609);
    EXPECT_EQ(eol, std::vector<int>{40615});
    // Button 11009 and menu item 40609 reach the same handler, and it sees the id that was
    // dispatched, in the order of the calls.
    EXPECT_EQ(exits, (std::vector<int>{11009, 40609}));
}

TEST(Dispatcher, AnUnconnectedRoutineRunsNothingElse) {
    CommandDispatcher dispatcher;
    int about = 0;
    dispatcher.connect(Routine::ShowAbout, [&](int) { ++about; });
    dispatcher.dispatch(11005);  // Convert: nothing connected
    dispatcher.dispatch(99999);  // no command
    EXPECT_EQ(about, 0);
    // Shows that the two dispatches without a handler left the dispatcher working.
    dispatcher.dispatch(40632);
    EXPECT_EQ(about, 1);
}

}  // namespace
}  // namespace vbk::shell

namespace vbk::shell {
namespace {

// The Options menu comes from the option table: its items, texts and order.
TEST(CommandTables, TheOptionsMenuIsBuiltInItsOrder) {
    // The menu is picked by position, so the id check that follows guards against a change in the
    // order of the menus.
    const Menu& options = TopMenu()[1];
    EXPECT_EQ(options.id, 40610);
    std::vector<std::string> shown;
    std::function<void(const std::vector<MenuItem>&, const std::string&)> walk = [&](const std::vector<MenuItem>& items,
                                                                                     const std::string& prefix) {
        for (const MenuItem& item : items) {
            // Two spaces of indent stand for one level of nesting: Unix in the End of Line Formats
            // submenu becomes "  40615 Unix", and a top level separator becomes "-".
            shown.push_back(prefix +
                            (item.kind == MenuItem::Separator ? "-" : std::to_string(item.id) + " " + item.text));
            walk(item.items, prefix + "  ");
        }
    };
    walk(options.items, "");
    const std::vector<std::string> expected = {
        "40611 &Save Current Job on Exit",
        "40612 &Include Subfolders",
        "-",
        "40613 End of Line Formats",
        "  40614 DOS/Windows",
        "  40615 Unix",
        "  40616 Mac",
        "40617 Output Encodings",
        "  40618 Latin1",
        "  40619 ASCII7",
        "  40620 UTF-8",
        "40621 Produce Simple &HTML",
        "40622 Keep &Original Layout",
        "40623 No Page &Breaks",
        "40624 &Word Wrap...",
        "40625 Page &Range...",
    };
    EXPECT_EQ(test::Among(shown, expected), expected);
    for (const std::string& line : shown) {  // the rest: items of options added since
        if (line == "-" || std::find(expected.begin(), expected.end(), line) != expected.end()) continue;
        // Skips the indent and reads the number in front of the text, as stoi stops at the first
        // character that is no digit: "  40615 Unix" would give 40615. Separators were passed over
        // above because they carry no number.
        const int id = std::stoi(line.substr(line.find_first_not_of(' ')));
        EXPECT_TRUE(id >= menu::kAddedOptionCommandFirst && id <= menu::kAddedOptionCommandLast) << line;
    }
}

}  // namespace
}  // namespace vbk::shell
