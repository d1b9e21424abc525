/*
 * Covers the conversion options from the table that describes them to the settings file and the
 * menu commands. The file tests write or hand-craft a settings file in a temporary folder, read it
 * back with ReadConsoleOptions or ReadSettingNumber, and compare whole option records, so an
 * unexpected change in any field shows. Odd files such as pipes are read in a child process with a
 * time limit. The table tests check that each row leads consistently to its key, its field and its
 * menu ids.
 */
#include "core/OptionCommands.h"
#include "core/Options.h"
#include "core/Profile.h"
#include "core/Protect.h"
#include "tests/support/OptionRows.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <vector>

using namespace vbk;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// The record ReadConsoleOptions has to produce when the file supplies nothing. Fields not set here
// keep the initial values of ConversionOptions, and tests that compare whole records rely on that
// as well.
ConversionOptions ConsoleDefaults() {
    ConversionOptions o;
    o.EOL = 1;             // LF
    o.OutputEncoding = 2;  // UTF-8
    o.IncludeSubFolders = 1;
    o.KeepOriginalLayout = 1;
    o.NoPageBreaks = 1;
    o.DestinationFolderSameAsPDF = 1;
    return o;
}

TEST(Options, SettingsFileLivesUnderTheConfigHome) {
    // XDG_CONFIG_HOME has to be set when the tests run, since a std::string cannot be made from
    // the null pointer getenv would return.
    EXPECT_EQ(SettingsFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kestrelmoor/Verbatik/verbatik.ini");
}

TEST(Options, ConsoleReaderUsesDefaultsWithoutAFile) {
    TempDir dir;
    ConversionOptions o;
    // The page range is filled in beforehand to show that the reader resets the record: the
    // defaults compared below have no 3 and 4 in them.
    o.FirstPage = 3;
    o.LastPage = 4;
    ReadConsoleOptions(dir / "none.ini", o);
    EXPECT_EQ(o, ConsoleDefaults());
}

TEST(Options, WriterWritesEveryKeyInOrder) {
    TempDir dir;
    // Neither "sub" nor "sub/dir" exists yet, so the writer has to create the folders on the way.
    const std::string file = dir / "sub/dir/verbatik.ini";
    ConversionOptions o = ConsoleDefaults();
    o.SaveCurrentJobOnExit = 1;
    o.PromptForPasswords = 1;
    // A negative number shows the layout of values: the blank after "=" holds the place of the
    // sign, so 1 is written as "EOL= 1" and -5 as "EOL=-5".
    o.EOL = -5;
    WriteOptionsFile(file, o, Preferences{473, 486, "/home/u/pdfs/"});
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines;
    // Each turn takes the text up to the next line feed. Text after the last one would be dropped,
    // which is why the check above requires the file to end with one.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    const std::vector<std::string> known = {"[Preferences]",
                                            "WindowWidth= 473",
                                            "WindowHeight= 486",
                                            "CurrentFolder=/home/u/pdfs/",
                                            "[Options]",
                                            "SaveCurrentJobOnExit= 1",
                                            "IncludeSubFolders= 1",
                                            "PromptForPasswords= 1",
                                            "MasterOwnerPassword=",
                                            "MasterUserPassword=",
                                            "EOL=-5",
                                            "OutputEncoding= 2",
                                            "KeepOriginalLayout= 1",
                                            "NoPageBreaks= 1",
                                            "ProduceSimpleHTML= 0",
                                            "MaxLineLength= 0",
                                            "DestinationFolderPath=",
                                            "DestinationFolderSameAsPDF= 1"};
    // This check fixes order and text of the long-standing lines and allows others between them.
    // The next one compares the keys of all lines with the table's, so a row that is missing from
    // the file is noticed too.
    EXPECT_EQ(test::Among(lines, known), known);
    EXPECT_EQ(test::KeysOf(lines), test::SettingsFileKeys());
}

TEST(Options, WrittenOptionsReadBackIdentically) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    ConversionOptions o;
    o.EOL = 2;
    o.OutputEncoding = 1;
    o.KeepOriginalLayout = 0;
    o.NoPageBreaks = 0;
    // A switch holding 7 has to come back as 7, not be reduced to 1; the 2 for IncludeSubFolders
    // tests the same.
    o.ProduceSimpleHTML = 7;
    o.MaxLineLength = 80;
    o.MasterOwnerPassword = "owner pw";
    // The equals sign and the trailing blank would both be easy to lose in a key=value line, so
    // they test that the password survives whole.
    o.MasterUserPassword = "user=pw ";
    o.DestinationFolderSameAsPDF = 0;
    o.DestinationFolderPath = "/tmp/out dir/";
    o.IncludeSubFolders = 2;
    WriteOptionsFile(file, o, Preferences{600, 486, ""});
    const std::string text = ReadFile(file);
    // Neither password may stand readable in the file, although both have to come back unchanged
    // below.
    EXPECT_EQ(text.find("owner pw"), std::string::npos);
    EXPECT_EQ(text.find("user=pw"), std::string::npos);
    ConversionOptions back;
    ReadConsoleOptions(file, back);
    EXPECT_EQ(back, o);
    // The window width is not part of ConversionOptions, so it is read on its own.
    EXPECT_EQ(ReadSettingNumber(file, FindSettingKey("WindowWidth")), 600);
}

TEST(Options, RewritingKeepsForeignLinesAndReplacesValues) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    // The file uses CR LF line ends and holds a key and a section the table does not know.
    WriteFile(file, "[Options]\r\nEOL= 2\r\nUnknown=keep\r\n[Mine]\r\nA=1\r\n");
    WriteOptionsFile(file, ConsoleDefaults(), Preferences{473, 486, ""});
    const std::string text = ReadFile(file);
    // The value is replaced where it stood: the unknown key still follows directly and the line
    // keeps its CR LF. The old "EOL= 2" must be gone, not left beside the new line.
    EXPECT_NE(text.find("EOL= 1\r\nUnknown=keep\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Mine]\r\nA=1\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("EOL= 2"), std::string::npos);
}

// One line of a settings file: the key, the text after its equals sign, and the number expected
// from reading it.
struct StoredCase {
    const char* key;
    const char* stored;
    std::int64_t value;
};

class StoredValueTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValueTest, ReadsAsTheFieldHoldsIt) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    WriteFile(file, std::string("[Options]\r\n") + GetParam().key + "=" + GetParam().stored + "\r\n");
    EXPECT_EQ(ReadSettingNumber(file, FindSettingKey(GetParam().key)), GetParam().value);
}

// Numbers are fitted to the width of their field: 65537 is 65536 + 1 and reads as 1 in a 16-bit
// field, and 4294967297 is 2^32 + 1 and reads as 1 in a 32-bit one. Halves go to the even
// neighbour, so 72.5 gives 72 and 73.5 gives 74. Text without a number gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValueTest,
    ::testing::Values(StoredCase{"EOL", " 0", 0}, StoredCase{"EOL", "5", 5}, StoredCase{"KeepOriginalLayout", "2", 2},
                      StoredCase{"KeepOriginalLayout", "65537", 1}, StoredCase{"MaxLineLength", "72.5", 72},
                      StoredCase{"MaxLineLength", "73.5", 74}, StoredCase{"MaxLineLength", "letters", 0},
                      StoredCase{"MaxLineLength", "4294967297", 1}, StoredCase{"DestinationFolderSameAsPDF", "2", 2}));

TEST(Options, HandTypedPasswordIsUsedAsIt) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    // One password is typed in by hand and the other is stored protected. The reader has to tell
    // them apart, returning the first as it stands and the second decoded.
    WriteFile(file, "[Options]\nMasterUserPassword=plain text\nMasterOwnerPassword=" + ProtectText("hidden") + "\n");
    ConversionOptions o;
    ReadConsoleOptions(file, o);
    EXPECT_EQ(o.MasterUserPassword, "plain text");
    EXPECT_EQ(o.MasterOwnerPassword, "hidden");
}

TEST(Options, LongValueIsCut) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    WriteFile(file, "[Options]\nDestinationFolderPath=" + std::string(600, 'd') + "\n");
    ConversionOptions o;
    ReadConsoleOptions(file, o);
    // Of the 600 characters the first 511 are kept, and the rest is dropped without an error.
    EXPECT_EQ(o.DestinationFolderPath, std::string(511, 'd'));
}

TEST(Options, FolderNameWithLineBreakIsNotWritten) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    WriteOptionsFile(file, ConsoleDefaults(), Preferences{473, 486, "/old/"});
    ConversionOptions o = ConsoleDefaults();
    // Written as it stands, this folder name would add lines of its own to the file: a second
    // [Options] heading and "EOL= 2".
    o.DestinationFolderPath = "/x\n[Options]\nEOL= 2/";
    WriteOptionsFile(file, o, Preferences{473, 486, "/new/"});
    ConversionOptions back;
    ReadConsoleOptions(file, back);
    EXPECT_EQ(back.EOL, 1);  // the default, not the injected 2
    EXPECT_EQ(back.DestinationFolderPath, "");
    // Only the folder name is left out. The rest of the same write goes through, as the change
    // from "/old/" to "/new/" shows.
    EXPECT_EQ(GetProfileText(file, "Preferences", "CurrentFolder", "?"), "/new/");
}

}  // namespace

namespace {

// Runs body in a child process that must finish within seconds: a read that
// blocks for ever fails the test instead of hanging the suite.
bool FinishesInChild(const std::function<void()>& body, int seconds = 10) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(static_cast<unsigned>(seconds));
        // Any failed expectation in here is recorded in the child alone, so the exit code carries
        // it to the parent. If the body blocks, the alarm set just before ends the child by
        // signal.
        body();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by the alarm did not exit normally, so it counts as a failure just like a
    // non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A name for the failure message and a function that puts the odd file at the given path.
struct OddFileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

class OddSettingsFileTest : public ::testing::TestWithParam<OddFileCase> {};

// A settings file that is not a plain small file reads as absent: defaults, at once.
TEST_P(OddSettingsFileTest, ReadsAsAbsent) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    // The odd file is made in the parent, before the fork, so the time limit covers only the
    // reading.
    GetParam().make(file);
    EXPECT_TRUE(FinishesInChild([&] {
        ConversionOptions o;
        ReadConsoleOptions(file, o);
        EXPECT_EQ(o, ConsoleDefaults());
    })) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddSettingsFileTest,
    ::testing::Values(OddFileCase{"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
                      OddFileCase{"link to /dev/zero",
                                  [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
                      OddFileCase{"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
                      OddFileCase{"larger than any settings file", [](const std::string& p) {
                                      // The setting at the front is valid and differs from the
                                      // default of 1, so a reader that took in even the start of
                                      // the file would give EOL 2 and fail. The 16 bytes of text
                                      // push the size past kSettingsFileMax.
                                      WriteFile(p, "[Options]\nEOL=2\n" + std::string(kSettingsFileMax, '\n'));
                                  }}));

TEST(Options, ASettingsFileJustUnderTheCapIsRead) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    const std::string tail = "[Options]\nEOL=2\n";
    // The line feeds go in front and fill the file to exactly kSettingsFileMax bytes. The setting
    // then lies at the very end, and a read that stopped short would miss it.
    WriteFile(file, std::string(kSettingsFileMax - tail.size(), '\n') + tail);
    ConversionOptions o;
    ReadConsoleOptions(file, o);
    EXPECT_EQ(o.EOL, 2);
}

// The console takes exactly the keys the table marks as its own.
TEST(Options, ConsoleReadsOnlyItsKeys) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    std::string text = "[Preferences]\nWindowWidth=900\n[Options]\n";
    // Every key of the section except the passwords gets a 7, whether the console reads it or not,
    // so the loop below can tell the two kinds apart.
    for (const OptionDescriptor& key : SettingsTable())
        if (key.section == std::string("Options") && key.kind != SettingKind::Password)
            text += key.key + std::string("=7\n");
    WriteFile(file, text);
    ConversionOptions o;
    ReadConsoleOptions(file, o);
    for (const OptionDescriptor& key : SettingsTable()) {
        // Rows with neither number field hold text or passwords and have no number to compare.
        if (key.number32 == nullptr && key.number16 == nullptr) continue;
        // A row points at its field through one of two member pointers, by width. Both kinds are
        // widened to 64 bits here so one comparison serves them.
        const std::int64_t value = key.number32 ? o.*key.number32 : o.*key.number16;
        EXPECT_EQ(value, key.readByConsole ? 7 : 0) << key.key;  // others keep the record's own value
    }
}

TEST(Options, AnUnknownKeyIsAProgrammingErrorNotSwallowed) {
    EXPECT_THROW(FindSettingKey("NoSuchKey"), std::logic_error);
}

// Restores one environment variable when it goes.
class EnvironmentChange {
public:
    // Remembers the variable's value and then removes it. The value is copied first, because the
    // pointer from getenv need not stay valid once the environment changes.
    explicit EnvironmentChange(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) old_ = value;
        ::unsetenv(name);
    }
    // A variable that was not set at the start has no stored value, and nothing is set again for
    // it.
    ~EnvironmentChange() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
    }

private:
    const char* name_;
    // Empty means the variable was not set, which differs from one set to empty text.
    std::optional<std::string> old_;
};

TEST(Options, WithoutHomeTheAccountsHomeIsUsedNeverTheCurrentFolder) {
    // With both variables gone, the folder can only come from the account's entry in the user
    // database. Both return when the test ends, also when an ASSERT leaves it early.
    EnvironmentChange home("HOME"), config("XDG_CONFIG_HOME");
    const struct passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string folder = SettingsFolderPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    // A home of "/" already ends in the separator, so none is added and the expected path does not
    // begin with two slashes.
    EXPECT_EQ(folder, std::string(account->pw_dir) + (std::string(account->pw_dir) == "/" ? "" : "/") +
                          ".config/Kestrelmoor/Verbatik/");
}

}  // namespace

namespace {

// Each item of the Options menu changes exactly one option, and a submenu's
// own id changes none (it only opens the submenu).
TEST(OptionTable, MenuItemsLeadBackToTheirOwnOption) {
    std::set<int> seen;
    for (const OptionDescriptor& option : OptionTable()) {
        for (int item : OptionItems(option)) {
            // The set holds the ids of all rows together, so an id used by two options, or twice
            // by one, fails here.
            EXPECT_TRUE(seen.insert(item).second) << item;
            const OptionDescriptor* found = OptionForCommand(item);
            ASSERT_NE(found, nullptr) << item;
            // The way back has to end at the same key the item was taken from.
            EXPECT_STREQ(found->key, option.key);
        }
        // For a group of three, the row's own command is the submenu's id, so it must lead to no
        // option; its choices were checked in the loop above.
        if (option.menu.mark == MenuMark::OneOfThree) {
            EXPECT_EQ(OptionForCommand(option.menu.command), nullptr);
        }
        if (option.menu.mark != MenuMark::None) {
            EXPECT_NE(option.menu.routine, nullptr) << option.key;
        }
    }
    // The fixed ones: five switches, two groups of three (the submenus hold them).
    for (int id = menu::kFixedOptionCommandFirst; id <= menu::kFixedOptionCommandLast; ++id)
        EXPECT_EQ(seen.count(id), id == menu::IDM_EOLFORMATS || id == menu::IDM_OUTPUTENCODINGS ? 0u : 1u) << id;
    // Ids given out to added options must be recognised as option commands too, not only those in
    // the fixed range.
    for (int id : seen) EXPECT_TRUE(menu::IsOptionCommand(id)) << id;
    EXPECT_EQ(OptionForCommand(40624), nullptr);  // Word Wrap has a dialog of its own
}

// The settings file holds the table's stored rows in the table's order; the page
// range is put into the component but never stored.
// An item that names no id takes the next of the added options' block, never
// one of the window's own.
TEST(OptionTable, ItemsWithoutAnIdTakeTheAddedOptionsBlock) {
    // One row brings its own id, one needs a single id, one is a choice of three, and one has no
    // menu item at all.
    OptionDescriptor fixed, added, choice, none;
    fixed.menu.mark = MenuMark::Switch;
    fixed.menu.command = menu::IDM_SIMPLEHTML;
    added.menu.mark = MenuMark::Switch;
    choice.menu.mark = MenuMark::OneOfThree;
    // The row without a menu item stands between the two that need ids, which shows that it keeps
    // 0 and uses none up.
    const std::vector<OptionDescriptor> rows = GiveOutOptionCommands({fixed, added, none, choice});
    const int first = menu::kAddedOptionCommandFirst;
    EXPECT_EQ(rows[0].menu.command, menu::IDM_SIMPLEHTML);
    EXPECT_EQ(rows[1].menu.command, first);
    EXPECT_EQ(rows[2].menu.command, 0);
    EXPECT_EQ(rows[3].menu.command, first + 1);
    // A choice of three takes four ids in a row: first + 1 for the submenu, then first + 2 to
    // first + 4 for its items.
    EXPECT_EQ(rows[3].menu.choices, (std::array<int, 3>{first + 2, first + 3, first + 4}));
    // Both ends of the block belong to it, hence the + 1. As many single-id rows as the block has
    // ids still fit, and one more has to throw rather than run on into other commands.
    const std::size_t blockSize = menu::kAddedOptionCommandLast - menu::kAddedOptionCommandFirst + 1;
    EXPECT_NO_THROW(GiveOutOptionCommands(std::vector<OptionDescriptor>(blockSize, added)));
    EXPECT_THROW(GiveOutOptionCommands(std::vector<OptionDescriptor>(blockSize + 1, added)), std::logic_error);
}

TEST(OptionTable, TheSettingsFileHoldsTheStoredRowsInTableOrder) {
    std::vector<std::string> stored, perRun;
    // Each key goes into one of two lists, depending on whether its row is stored in the file, and
    // both lists keep the table's order.
    for (const OptionDescriptor& option : OptionTable()) (option.stored() ? stored : perRun).push_back(option.key);
    std::vector<std::string> settings;
    for (const OptionDescriptor& option : SettingsTable()) settings.push_back(option.key);
    EXPECT_EQ(settings, stored);
    EXPECT_EQ(perRun, (std::vector<std::string>{"FirstPage", "LastPage"}));
    // Looking up a row that exists but is not stored fails in the same way as looking up an
    // unknown key.
    EXPECT_THROW(FindSettingKey("FirstPage"), std::logic_error);
}

TEST(OptionTable, NumbersAreReadAndSetThroughTheRowsField) {
    ConversionOptions o;
    SetNumber(FindSettingKey("NoPageBreaks"), o, 1);
    SetNumber(FindSettingKey("MaxLineLength"), o, 72);
    EXPECT_EQ(o.NoPageBreaks, 1);
    EXPECT_EQ(o.MaxLineLength, 72);
    EXPECT_EQ(NumberOf(FindSettingKey("MaxLineLength"), o), 72);
    // A row that holds text has no number, and asking for one gives 0 instead of an error.
    EXPECT_EQ(NumberOf(FindSettingKey("DestinationFolderPath"), o), 0);
    ConversionOptions expected;
    expected.NoPageBreaks = 1;
    expected.MaxLineLength = 72;
    EXPECT_EQ(o, expected);  // nothing else moved
}

}  // namespace
