/*
 * Checks how conversion options and window preferences move between an ini file, the option
 * structs and the marks of a window, with a fake window in place of the real one. Loading fills
 * the structs and sets the marks, commands and clicks then change an option together with its
 * mark, and saving takes the destination from the window and the size from its caller. The tests
 * build their own window and structs, so their order does not matter. Menu items appear as raw
 * ids, with 40614 to 40616 for EOL and 40618 and 40620 for OutputEncoding.
 */
#include "tests/support/FakeView.h"

#include "core/Options.h"
#include "core/Profile.h"
#include "shell/Options.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace vbk::shell {
namespace {

using vbk::test::FakeView;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

std::string Ini(const std::string& options) {
    return "[Options]\n" + options;
}

// Holds what a load writes to, so a test can compare the window's marks with the stored numbers.
// The two may differ: EOL=5 is kept as 5 but marks no item.
struct Loaded {
    FakeView window;
    ConversionOptions options;
    Preferences prefs;
};

void Load(Loaded& l, const std::string& file) {
    ReadOptionsFromIni(l.window, file, l.options, l.prefs);
}

TEST(ReadOptionsFromIni, WithoutAFileTheDefaultsAreShown) {
    TempDir dir;
    Loaded l;
    Load(l, dir / "verbatik.ini");
    EXPECT_EQ(l.prefs.WindowWidth, 473);
    EXPECT_EQ(l.prefs.WindowHeight, 486);
    // Without a file, 40615 stands for EOL 1 and 40620 for OutputEncoding 2; the other four are
    // switches that are on.
    EXPECT_EQ(l.window.checked, (std::set<int>{40611, 40612, 40615, 40620, 40622, 40623}));
    EXPECT_TRUE(l.window.isOptionSelected(IDC_OPTSAMEFOLDERASPDF));
    // The at call throws if a control has no entry, where operator[] would quietly add a disabled
    // one.
    EXPECT_FALSE(l.window.enabled.at(IDC_TXTOTHERDESTINATIONFOLDER));
    EXPECT_FALSE(l.window.enabled.at(IDC_IBTNSELECTDESTFOLDER));
    EXPECT_EQ(l.window.destinationBox, "");
    EXPECT_EQ(l.options.PromptForPasswords, 1);
    EXPECT_EQ(l.options.MaxLineLength, 0);
    EXPECT_EQ(l.options.DestinationFolderSameAsPDF, 1);
}

TEST(ReadOptionsFromIni, UnusualValuesSetTheMarksTheTextNames) {
    struct Case {
        const char* options;
        std::set<int> checkedAmong;  // of 40614..40623
        bool otherSelected;
    };
    // Marks do not simply follow the numeric value. "1.0" leaves 40615 unmarked although " 1"
    // marks it, -1 and 2 mark a switch, and 65536, too large for the 16-bit KeepOriginalLayout,
    // leaves 40622 unmarked. For the destination, both 0 and 2 select the other folder.
    const Case cases[] = {
        {"EOL=5\nOutputEncoding=2\n", {40620, 40622, 40623}, false},
        {"EOL= 1\nKeepOriginalLayout=2\nNoPageBreaks=0\n", {40615, 40620, 40622}, false},
        {"EOL=1.0\nProduceSimpleHTML=-1\nKeepOriginalLayout=0\nNoPageBreaks=0\n", {40620, 40621}, false},
        {"DestinationFolderSameAsPDF=2\n", {40615, 40620, 40622, 40623}, true},
        {"DestinationFolderSameAsPDF=0\nKeepOriginalLayout=65536\nNoPageBreaks=0\n", {40615, 40620}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "verbatik.ini", Ini(c.options));
        Loaded l;
        Load(l, dir / "verbatik.ini");
        std::set<int> among;
        // 40611 and 40612 are on by default and no case changes them, so they are left out of the
        // comparison.
        for (int id : l.window.checked)
            if (id >= 40614 && id <= 40623) among.insert(id);
        EXPECT_EQ(among, c.checkedAmong) << c.options;
        EXPECT_EQ(l.window.isOptionSelected(IDC_OPTOTHERDESTINATIONFOLDER), c.otherSelected) << c.options;
        EXPECT_EQ(l.window.enabled.at(IDC_TXTOTHERDESTINATIONFOLDER), c.otherSelected) << c.options;
    }
}

TEST(ReadOptionsFromIni, NumbersKeepTheirStoredValue) {
    TempDir dir;
    WriteFile(dir / "verbatik.ini",
              "[Preferences]\nWindowWidth=100\nCurrentFolder= /docs/ \n" +
                  Ini("EOL=5\nKeepOriginalLayout=2\nMaxLineLength=73.5\nDestinationFolderPath=/out/\n"));
    Loaded l;
    // Page numbers other than zero are set first, so the zeros expected below prove that the load
    // resets them.
    l.options.FirstPage = 3;
    l.options.LastPage = 4;
    Load(l, dir / "verbatik.ini");
    EXPECT_EQ(l.prefs.WindowWidth, 100);
    EXPECT_EQ(l.prefs.CurrentFolder, "/docs/");
    EXPECT_EQ(l.options.EOL, 5);
    EXPECT_EQ(l.options.KeepOriginalLayout, 2);
    // The fraction is rounded, not cut off: 73.5 gives 74.
    EXPECT_EQ(l.options.MaxLineLength, 74);
    EXPECT_EQ(l.options.FirstPage, 0);
    EXPECT_EQ(l.options.LastPage, 0);
    EXPECT_EQ(l.window.destinationBox, "/out/");
    EXPECT_EQ(l.options.DestinationFolderPath, "/out/");
}

TEST(ReadOptionsFromIni, EolMarksAreClearedBeforeTheStoredOneIsSet) {
    TempDir dir;
    WriteFile(dir / "verbatik.ini", Ini("EOL=2\n"));
    Loaded l;
    // Two marks are set beforehand because a load that only added the mark for EOL=2 would leave
    // three items of the group checked.
    l.window.checked = {40614, 40615};
    Load(l, dir / "verbatik.ini");
    EXPECT_EQ(l.window.checked.count(40614), 0u);
    EXPECT_EQ(l.window.checked.count(40615), 0u);
    EXPECT_EQ(l.window.checked.count(40616), 1u);
}

struct SaveCase {
    bool other;
    std::string box;
    std::string written;
};

TEST(SaveOptionsToIni, DestinationComesFromTheWindow) {
    // With the other folder selected, the text is trimmed and gets a closing slash unless it has
    // one, so "  /data/out  " becomes "/data/out/". A blank box stays empty instead of becoming
    // "/", and with the PDF's folder selected the typed text is dropped.
    const SaveCase cases[] = {
        {true, "  /data/out  ", "/data/out/"},
        {true, "/data/out/", "/data/out/"},
        {true, "   ", ""},
        {false, "/typed/but/not/kept", ""},
    };
    for (const SaveCase& c : cases) {
        TempDir dir;
        // The test does not create cfg itself, so the values can be read back only if the save
        // makes the folder.
        const std::string file = dir / "cfg/verbatik.ini";
        FakeView window;
        window.selectOption(c.other ? IDC_OPTOTHERDESTINATIONFOLDER : IDC_OPTSAMEFOLDERASPDF);
        window.destinationBox = c.box;
        ConversionOptions options;
        options.DestinationFolderSameAsPDF = c.other ? 0 : 1;
        Preferences prefs;
        SaveOptionsToIni(window, file, options, prefs, WindowSize{600, 486});
        EXPECT_EQ(options.DestinationFolderPath, c.written) << c.box;
        // "?" differs from the empty text that two cases expect, so a missing key cannot pass for
        // an empty value.
        EXPECT_EQ(GetProfileText(file, "Options", "DestinationFolderPath", "?"), c.written) << c.box;
        EXPECT_EQ(GetProfileText(file, "Preferences", "WindowWidth", "?"), "600");
    }
}

TEST(SaveOptionsToIni, RecordedSizeIsWrittenNotTheLoadedOne) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    WriteFile(file, "[Preferences]\nWindowWidth=100\nWindowHeight=900\n");
    Loaded l;
    Load(l, file);
    SaveOptionsToIni(l.window, file, l.options, l.prefs, WindowSize{256, 486});
    const std::string text = ReadFile(file);
    // The raw text is searched because numbers are written with a space after the equals sign,
    // which reading back through GetProfileText does not show.
    EXPECT_NE(text.find("WindowWidth= 256"), std::string::npos) << text;
    EXPECT_NE(text.find("WindowHeight= 486"), std::string::npos) << text;
}

TEST(OptionSwitches, AnyValueOtherThanOneTurnsOn) {
    struct Case {
        std::int32_t before;
        std::int32_t after;
        bool checked;
    };
    // Only exactly 1 counts as on here: 1 turns to 0, while 0, 2 and -1 all turn to 1.
    const Case cases[] = {{0, 1, true}, {1, 0, false}, {2, 1, true}, {-1, 1, true}};
    for (const Case& c : cases) {
        FakeView window;
        ConversionOptions options;
        options.IncludeSubFolders = c.before;
        RunOptionCommand(window, options, 40612);
        EXPECT_EQ(options.IncludeSubFolders, c.after);
        EXPECT_EQ(window.checked.count(40612) == 1, c.checked);
        EXPECT_EQ(window.calls.back(), "redraw");
    }
}

TEST(OptionSwitches, EachSwitchChangesItsOwnOptionAndItem) {
    struct Case {
        const char* key;
        int item;
        // Switches are stored in 32 or 16 bits, and one member pointer type cannot cover both, so
        // a row fills one pointer and leaves the other null.
        std::int32_t ConversionOptions::*wide;
        std::int16_t ConversionOptions::*narrow;
    };
    const Case cases[] = {
        {"SaveCurrentJobOnExit", 40611, &ConversionOptions::SaveCurrentJobOnExit, nullptr},
        {"IncludeSubFolders", 40612, &ConversionOptions::IncludeSubFolders, nullptr},
        {"ProduceSimpleHTML", 40621, nullptr, &ConversionOptions::ProduceSimpleHTML},
        {"KeepOriginalLayout", 40622, nullptr, &ConversionOptions::KeepOriginalLayout},
        {"NoPageBreaks", 40623, nullptr, &ConversionOptions::NoPageBreaks},
    };
    for (const Case& c : cases) {
        FakeView window;
        ConversionOptions options;
        const OptionDescriptor* option = OptionForCommand(c.item);
        ASSERT_NE(option, nullptr) << c.item;
        EXPECT_STREQ(option->key, c.key);
        RunOptionCommand(window, options, c.item);
        // A fresh struct has these switches off, unlike a load without a file, so one command must
        // give 1. Comparing whole structs also catches a change to another option.
        ConversionOptions expected;
        if (c.wide) expected.*c.wide = 1;
        if (c.narrow) expected.*c.narrow = 1;
        EXPECT_EQ(options, expected) << c.item;
        EXPECT_EQ(window.checked, std::set<int>{c.item});
    }
}

TEST(OptionChoices, ChosenItemIsTheOnlyMarkOfItsGroup) {
    FakeView window;
    window.checked = {40614, 40616, 40618};
    ConversionOptions options;
    // Choosing 40615 clears 40614 and 40616, but 40618 stays because it belongs to OutputEncoding.
    ChangeOption(window, options, FindSettingKey("EOL"), 40615);
    EXPECT_EQ(options.EOL, 1);
    EXPECT_EQ(window.checked, (std::set<int>{40615, 40618}));
    // Choosing the same item again must not switch it off, as a second command on a switch would.
    ChangeOption(window, options, FindSettingKey("EOL"), 40615);
    EXPECT_EQ(options.EOL, 1);
    EXPECT_EQ(window.checked, (std::set<int>{40615, 40618}));
    ChangeOption(window, options, FindSettingKey("OutputEncoding"), 40620);
    EXPECT_EQ(options.OutputEncoding, 2);
    EXPECT_EQ(window.checked, (std::set<int>{40615, 40620}));
    EXPECT_EQ(window.calls.back(), "redraw");
}

TEST(OptionChoices, IdOutsideTheGroupLeavesTheOptionAlone) {
    FakeView window;
    ConversionOptions options;
    options.EOL = 2;
    // 40618 is an OutputEncoding item, so it must not be turned into an EOL value; the 2 set above
    // stays.
    ChangeOption(window, options, FindSettingKey("EOL"), 40618);
    EXPECT_EQ(options.EOL, 2);
}

TEST(DestinationGroup, OptionClicksSetTheFlagAndEnableTheBox) {
    FakeView window;
    ConversionOptions options;
    window.destinationBox = "/kept/";
    window.selectOption(IDC_OPTOTHERDESTINATIONFOLDER);
    // The handler takes the flag from the selected button, so the selection has to be made before
    // the call.
    OnDestinationOptionClicked(window, options);
    EXPECT_EQ(options.DestinationFolderSameAsPDF, 0);
    EXPECT_TRUE(window.enabled.at(IDC_TXTOTHERDESTINATIONFOLDER));
    EXPECT_TRUE(window.enabled.at(IDC_IBTNSELECTDESTFOLDER));
    window.selectOption(IDC_OPTSAMEFOLDERASPDF);
    OnDestinationOptionClicked(window, options);
    EXPECT_EQ(options.DestinationFolderSameAsPDF, 1);
    EXPECT_FALSE(window.enabled.at(IDC_TXTOTHERDESTINATIONFOLDER));
    EXPECT_FALSE(window.enabled.at(IDC_IBTNSELECTDESTFOLDER));
    // Disabling the box keeps its text, so the folder is still there when the user switches back.
    EXPECT_EQ(window.destinationBox, "/kept/");
}

TEST(DestinationGroup, TextChangeStoresTheWholeText) {
    FakeView window;
    ConversionOptions options;
    window.destinationBox = "  /a b/ ";
    OnDestinationFolderTextChanged(window, options);
    // Spaces stay while the user types; trimming and the closing slash come only with
    // SaveOptionsToIni.
    EXPECT_EQ(options.DestinationFolderPath, "  /a b/ ");
}

}  // namespace
}  // namespace vbk::shell
