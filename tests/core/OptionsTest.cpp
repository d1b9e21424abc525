#include "core/Options.h"
#include "core/Profile.h"
#include "core/Protect.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace vbk;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

ConversionOptions ConsoleDefaults() {
    ConversionOptions o;
    o.IncludeSubFolders = 1;
    o.KeepOriginalLayout = 1;
    o.NoPageBreaks = 1;
    o.DestinationFolderSameAsPDF = 1;
    return o;
}

TEST(Options, SettingsFileLivesUnderTheConfigHome) {
    EXPECT_EQ(SettingsFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kestrelmoor/Verbatik/verbatik.ini");
}

TEST(Options, ConsoleReaderUsesDefaultsWithoutAFile) {
    TempDir dir;
    ConversionOptions o;
    o.FirstPage = 3;
    o.LastPage = 4;
    ReadConsoleOptions(dir / "none.ini", o);
    EXPECT_EQ(o, ConsoleDefaults());
}

TEST(Options, WriterWritesEveryKeyInOrder) {
    TempDir dir;
    const std::string file = dir / "sub/dir/verbatik.ini";
    ConversionOptions o = ConsoleDefaults();
    o.SaveCurrentJobOnExit = 1;
    o.PromptForPasswords = 1;
    o.EOL = -5;
    WriteOptionsFile(file, o, Preferences{473, 486, "/home/u/pdfs/"});
    EXPECT_EQ(ReadFile(file),
              "[Preferences]\nWindowWidth= 473\nWindowHeight= 486\nCurrentFolder=/home/u/pdfs/\n"
              "[Options]\nSaveCurrentJobOnExit= 1\nIncludeSubFolders= 1\nPromptForPasswords= 1\n"
              "MasterOwnerPassword=\nMasterUserPassword=\nEOL=-5\nOutputEncoding= 0\nKeepOriginalLayout= 1\n"
              "NoPageBreaks= 1\nProduceSimpleHTML= 0\nMaxLineLength= 0\nDestinationFolderPath=\n"
              "DestinationFolderSameAsPDF= 1\n");
}

TEST(Options, WrittenOptionsReadBackIdentically) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    ConversionOptions o;
    o.EOL = 2;
    o.OutputEncoding = 1;
    o.KeepOriginalLayout = 0;
    o.NoPageBreaks = 0;
    o.ProduceSimpleHTML = 7;
    o.MaxLineLength = 80;
    o.MasterOwnerPassword = "owner pw";
    o.MasterUserPassword = "user=pw ";
    o.DestinationFolderSameAsPDF = 0;
    o.DestinationFolderPath = "/tmp/out dir/";
    o.IncludeSubFolders = 2;
    WriteOptionsFile(file, o, Preferences{600, 486, ""});
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("owner pw"), std::string::npos);
    EXPECT_EQ(text.find("user=pw"), std::string::npos);
    ConversionOptions back;
    ReadConsoleOptions(file, back);
    EXPECT_EQ(back, o);
    EXPECT_EQ(ReadSettingNumber(file, FindSettingKey("WindowWidth")), 600);
}

TEST(Options, RewritingKeepsForeignLinesAndReplacesValues) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    WriteFile(file, "[Options]\r\nEOL= 1\r\nUnknown=keep\r\n[Mine]\r\nA=1\r\n");
    WriteOptionsFile(file, ConsoleDefaults(), Preferences{473, 486, ""});
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("EOL= 0\r\nUnknown=keep\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Mine]\r\nA=1\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("EOL= 1"), std::string::npos);
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValueTest,
    ::testing::Values(StoredCase{"EOL", " 0", 0}, StoredCase{"EOL", "5", 5}, StoredCase{"KeepOriginalLayout", "2", 2},
                      StoredCase{"KeepOriginalLayout", "65537", 1}, StoredCase{"MaxLineLength", "72.5", 72},
                      StoredCase{"MaxLineLength", "73.5", 74}, StoredCase{"MaxLineLength", "letters", 0},
                      StoredCase{"MaxLineLength", "4294967297", 1}, StoredCase{"DestinationFolderSameAsPDF", "2", 2}));

TEST(Options, HandTypedPasswordIsUsedAsIt) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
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
    EXPECT_EQ(o.DestinationFolderPath, std::string(511, 'd'));
}

TEST(Options, FolderNameWithLineBreakIsNotWritten) {
    TempDir dir;
    const std::string file = dir / "verbatik.ini";
    WriteOptionsFile(file, ConsoleDefaults(), Preferences{473, 486, "/old/"});
    ConversionOptions o = ConsoleDefaults();
    o.DestinationFolderPath = "/x\n[Options]\nEOL= 2/";
    WriteOptionsFile(file, o, Preferences{473, 486, "/new/"});
    ConversionOptions back;
    ReadConsoleOptions(file, back);
    EXPECT_EQ(back.EOL, 0);
    EXPECT_EQ(back.DestinationFolderPath, "");
    EXPECT_EQ(GetProfileText(file, "Preferences", "CurrentFolder", "?"), "/new/");
}

}  // namespace
