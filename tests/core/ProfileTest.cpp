/*
 * Checks the ini layer from text to disk: finding a value by section and key, replacing it without
 * disturbing other lines, turning number text into integers and back, and saving files in one
 * step. Lookup and number tests work on strings in memory, while the others write into a TempDir
 * and compare the file's text or mode. Parsing gives 64 bits, which CutTo16 and CutTo32 then
 * narrow to the width of a field.
 */
#include "core/Paths.h"
#include "core/Profile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

using namespace vbk;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// Each line sets a trap: blanks around key and value, an equals sign inside a value, an empty
// value, a key with no equals sign, and a second section that differs from the first in case only.
// Its key Late is never found, because the first matching section is the one searched.
const std::string kSample =
    "; comment\n"
    "[Preferences]\n"
    "WindowWidth= 500\n"
    "[Options]\n"
    "  EOL  =  1  \n"
    "Path=C:\\a=b\\\n"
    "Empty=\n"
    "NoEquals\n"
    "[options]\n"
    "Late=ignored\n";

struct LookupCase {
    const char* section;
    const char* key;
    const char* expected;
};

class ProfileLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProfileLookupTest, FindsValueOrDefault) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(ProfileLookup(kSample, c.section, c.key, "dflt"), c.expected);
    std::string crlf;
    // The same text with CR LF line ends must give the same values, so no CR may stick to a value.
    for (char ch : kSample) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(ProfileLookup(crlf, c.section, c.key, "dflt"), c.expected) << "CR LF file";
}

// An empty value is a found value and gives "", not the default. WindowWidth exists in the other
// section only, so asking Options for it must give the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileLookupTest,
    ::testing::Values(LookupCase{"Preferences", "WindowWidth", "500"}, LookupCase{"PREFERENCES", "windowwidth", "500"},
                      LookupCase{"Options", "EOL", "1"}, LookupCase{"Options", "Path", "C:\\a=b\\"},
                      LookupCase{"Options", "Empty", ""}, LookupCase{"Options", "NoEquals", "dflt"},
                      LookupCase{"Options", "Late", "dflt"}, LookupCase{"Options", "WindowWidth", "dflt"},
                      LookupCase{"Missing", "EOL", "dflt"}));

TEST(Profile, MissingFileGivesDefault) {
    TempDir dir;
    EXPECT_EQ(GetProfileText(dir / "none.ini", "Options", "EOL", "0"), "0");
}

TEST(Profile, ValuesAreCutAt511Characters) {
    TempDir dir;
    const std::string longValue(600, 'x');
    ASSERT_TRUE(WriteProfileText(dir / "a.ini", "Options", "Long", longValue));
    EXPECT_EQ(GetProfileText(dir / "a.ini", "Options", "Long", ""), longValue.substr(0, 511));
    // The limit holds for a default handed back as well as for a stored value.
    EXPECT_EQ(GetProfileText(dir / "a.ini", "Options", "Missing", longValue).size(), 511u);
}

TEST(Profile, ReplacesInPlaceAndKeepsEveryOtherLine) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    WriteFile(file, "[Other]\r\nX=1\r\n[Options]\r\nEOL= 0\r\n; keep me\r\nB=2\r\n\r\n[Tail]\r\nT=3\r\n");
    // Section and key are matched without regard to case, but the line is rewritten with the
    // caller's spelling: "EOL= 0" becomes "eol= 2".
    ASSERT_TRUE(WriteProfileText(file, "options", "eol", " 2"));
    ASSERT_TRUE(WriteProfileText(file, "Options", "New", "n"));
    ASSERT_TRUE(WriteProfileText(file, "Fresh", "K", "v"));
    // A new key goes after the last filled line of its section, before the blank line that sets
    // off the next one. A new section goes to the end of the file.
    EXPECT_EQ(ReadFile(file),
              "[Other]\r\nX=1\r\n[Options]\r\neol= 2\r\n; keep me\r\nB=2\r\nNew=n\r\n\r\n[Tail]\r\nT=3\r\n"
              "[Fresh]\r\nK=v\r\n");
}

TEST(Profile, NewFileAndUnterminatedLastLine) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    ASSERT_TRUE(WriteProfileText(file, "Options", "A", "1"));
    EXPECT_EQ(ReadFile(file), "[Options]\nA=1\n");
    // Without a line break at the end, the added key would run into the old line as "A=1B=2", so
    // the writer has to end that line first.
    WriteFile(file, "[Options]\nA=1");
    ASSERT_TRUE(WriteProfileText(file, "Options", "B", "2"));
    EXPECT_EQ(ReadFile(file), "[Options]\nA=1\nB=2\n");
}

TEST(Profile, RefusesValueThatWouldAddLines) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    ASSERT_TRUE(WriteProfileText(file, "Options", "A", "1"));
    // The value is refused as a whole, not cut at the line break, and the earlier value stays.
    EXPECT_FALSE(WriteProfileText(file, "Options", "A", "x\n[Options]\nEOL=9"));
    EXPECT_EQ(ReadFile(file), "[Options]\nA=1\n");
}

struct NumberCase {
    const char* text;
    std::int64_t value;
};

class ProfileNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ProfileNumberTest, ReadsLongestDecimalPrefixRoundedHalfToEven) {
    EXPECT_EQ(ParseProfileNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Parsing stops where the number does: "1.5e1x" gives 15, and in "1e" the exponent without digits
// is ignored, leaving 1. "1e400" is too large for a double and gives 0. 18446744073709551617 is
// 2^64 + 1, which a double rounds to 2^64, whose low 64 bits are 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileNumberTest,
    ::testing::Values(NumberCase{"72.5", 72}, NumberCase{"73.5", 74}, NumberCase{"abc", 0}, NumberCase{" 0", 0},
                      NumberCase{"-5", -5}, NumberCase{"  12abc", 12}, NumberCase{"+3", 3}, NumberCase{"1e2", 100},
                      NumberCase{"1.5e1x", 15}, NumberCase{"1e", 1}, NumberCase{"2e+", 2}, NumberCase{".5", 0},
                      NumberCase{"0.51", 1}, NumberCase{"-2.5", -2}, NumberCase{"-3.5", -4}, NumberCase{"", 0},
                      NumberCase{"-", 0}, NumberCase{".", 0}, NumberCase{"5.", 5}, NumberCase{"1 2", 1},
                      NumberCase{"\t7", 7}, NumberCase{"65537", 65537}, NumberCase{"1e400", 0}, NumberCase{"-1e400", 0},
                      // Beyond 64 bits the number keeps its own low 64 bits.
                      NumberCase{"1e20", 7766279631452241920LL}, NumberCase{"18446744073709551617", 0},
                      NumberCase{"-9223372036854775808", INT64_MIN}));

// The number's own low bits decide the field, however large the number.
TEST(ProfileNumber, HugeNumbersCutToTheirOwnLowBits) {
    EXPECT_EQ(CutTo16(ParseProfileNumber("1e20")), 0);  // 10^20 = 2^20 * 5^20
    EXPECT_EQ(CutTo32(ParseProfileNumber("4294967297e0")), 1);
    EXPECT_EQ(CutTo16(ParseProfileNumber("-1e20")), 0);
}

// The toolkit sets the user's locale; a decimal comma must not change what a file says.
TEST(ProfileNumber, ReadsTheSameUnderADecimalCommaLocale) {
    TempDir dir;
    const std::string locales = dir.path() + "/locales";
    std::filesystem::create_directories(locales);
    const std::string made =
        RunProgram({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}).out;
    ::setenv("LOCPATH", locales.c_str(), 1);
    // LOCPATH is needed only while setlocale loads the freshly built locale, so it is removed
    // again straight after.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    ::unsetenv("LOCPATH");
    if (set == nullptr) GTEST_SKIP() << "no de_DE locale could be made (package locales): " << made;
    // Proves that the comma is in force; otherwise the checks below would pass without testing
    // anything.
    EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
    EXPECT_EQ(ParseProfileNumber("73.5"), 74);
    EXPECT_EQ(ParseProfileNumber("0.51"), 1);
    EXPECT_EQ(ParseProfileNumber("1.5e1"), 15);
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, "C");
}

TEST(ProfileNumber, CutToFieldWidth) {
    EXPECT_EQ(CutTo16(65537), 1);
    // 32768 is 2^15, the sign bit of a 16-bit field, so it turns into -32768. In the same way 2^31
    // becomes INT32_MIN below.
    EXPECT_EQ(CutTo16(32768), -32768);
    EXPECT_EQ(CutTo16(-1), -1);
    EXPECT_EQ(CutTo32(4294967297LL), 1);
    EXPECT_EQ(CutTo32(2147483648LL), INT32_MIN);
}

TEST(ProfileNumber, WritesOneBlankBeforeNonNegative) {
    EXPECT_EQ(FormatProfileNumber(0), " 0");
    EXPECT_EQ(FormatProfileNumber(473), " 473");
    EXPECT_EQ(FormatProfileNumber(-5), "-5");
}

}  // namespace

namespace {

// Saving a file must never widen the process umask for other threads: a file
// another thread creates meanwhile gets its mode less the real umask.
TEST(AtomicFiles, ReplacingNeverChangesTheUmask) {
    TempDir dir;
    // A known umask makes the expected mode certain: 0666 less 022 is 0644.
    const mode_t old = ::umask(022);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 3000 && !stop; ++i) ReplaceFileAtomically(dir / "settings.ini", "x");
    });
    int widened = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string path = dir / ("other" + std::to_string(i));
        // O_EXCL makes sure the file is new, so its mode comes from this call and the umask at
        // this moment.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        if ((st.st_mode & 0777) != 0644) ++widened;
        ::unlink(path.c_str());
    }
    stop = true;
    // The thread uses dir and stop by reference and must have ended before they go; the old umask
    // is put back only then.
    writer.join();
    ::umask(old);
    EXPECT_EQ(widened, 0);
}

TEST(AtomicFiles, KeepTheReplacedModeAndLeaveNothingBeside) {
    TempDir dir;
    const std::string file = dir / "list.txt";
    ReplaceFileAtomically(file, "one");
    ::chmod(file.c_str(), 0640);
    // The replacement is a new write over a file with mode 0640, and that mode must carry over.
    ReplaceFileAtomically(file, "two");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFile(file), "two");
    int files = 0;
    // Counting to one shows that no temporary file stays in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    // Missing parent folders are not made here; the failure is thrown.
    EXPECT_THROW(ReplaceFileAtomically(dir / "missing/folder/x", "y"), std::system_error);
}

TEST(AtomicFiles, CreateFileCompleteNeverReplaces) {
    TempDir dir;
    const std::string file = dir / "key";
    EXPECT_TRUE(CreateFileComplete(file, "first", 0600));
    // An existing file is reported by false, not by an exception, and keeps its first content.
    EXPECT_FALSE(CreateFileComplete(file, "second", 0600));
    EXPECT_EQ(ReadFile(file), "first");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
