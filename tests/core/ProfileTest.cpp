#include "core/Paths.h"
#include "core/Profile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace vbk;
using vbk::test::ReadFile;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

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
    for (char ch : kSample) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(ProfileLookup(crlf, c.section, c.key, "dflt"), c.expected) << "CR LF file";
}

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
    EXPECT_EQ(GetProfileText(dir / "a.ini", "Options", "Missing", longValue).size(), 511u);
}

TEST(Profile, ReplacesInPlaceAndKeepsEveryOtherLine) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    WriteFile(file, "[Other]\r\nX=1\r\n[Options]\r\nEOL= 0\r\n; keep me\r\nB=2\r\n\r\n[Tail]\r\nT=3\r\n");
    ASSERT_TRUE(WriteProfileText(file, "options", "eol", " 2"));
    ASSERT_TRUE(WriteProfileText(file, "Options", "New", "n"));
    ASSERT_TRUE(WriteProfileText(file, "Fresh", "K", "v"));
    EXPECT_EQ(ReadFile(file),
              "[Other]\r\nX=1\r\n[Options]\r\neol= 2\r\n; keep me\r\nB=2\r\nNew=n\r\n\r\n[Tail]\r\nT=3\r\n"
              "[Fresh]\r\nK=v\r\n");
}

TEST(Profile, NewFileAndUnterminatedLastLine) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    ASSERT_TRUE(WriteProfileText(file, "Options", "A", "1"));
    EXPECT_EQ(ReadFile(file), "[Options]\nA=1\n");
    WriteFile(file, "[Options]\nA=1");
    ASSERT_TRUE(WriteProfileText(file, "Options", "B", "2"));
    EXPECT_EQ(ReadFile(file), "[Options]\nA=1\nB=2\n");
}

TEST(Profile, RefusesValueThatWouldAddLines) {
    TempDir dir;
    const std::string file = dir / "a.ini";
    ASSERT_TRUE(WriteProfileText(file, "Options", "A", "1"));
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

INSTANTIATE_TEST_SUITE_P(Cases, ProfileNumberTest,
                         ::testing::Values(NumberCase{"72.5", 72}, NumberCase{"73.5", 74}, NumberCase{"abc", 0},
                                           NumberCase{" 0", 0}, NumberCase{"-5", -5}, NumberCase{"  12abc", 12},
                                           NumberCase{"+3", 3}, NumberCase{"1e2", 100}, NumberCase{"1.5e1x", 15},
                                           NumberCase{"1e", 1}, NumberCase{"2e+", 2}, NumberCase{".5", 0},
                                           NumberCase{"0.51", 1}, NumberCase{"-2.5", -2}, NumberCase{"-3.5", -4},
                                           NumberCase{"", 0}, NumberCase{"-", 0}, NumberCase{".", 0},
                                           NumberCase{"5.", 5}, NumberCase{"1 2", 1}, NumberCase{"\t7", 7},
                                           NumberCase{"65537", 65537}, NumberCase{"1e30", INT64_MAX}));

TEST(ProfileNumber, CutToFieldWidth) {
    EXPECT_EQ(CutTo16(65537), 1);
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
