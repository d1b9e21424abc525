// The result table: every code its reason and message, finer reasons refining
// only their own code, tokens read back.
#include "core/ResultCodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace vbk;

// Follows each code to its reason and from there to the token, so both tables must agree. Messages
// are compared character for character, including the two spaces after the common prefix. The code
// -7 must share the message of UnknownError and the reason Unknown.
TEST(ResultCodes, EveryCodeHasItsReasonAndTheWindowsMessage) {
    struct Case {
        ConvertResult code;
        const char* token;
        const char* message;
    };
    const Case cases[] = {
        {ConvertResult::InvalidFormat, "invalid-format", "An invalid OUTPUT format was selected."},
        {ConvertResult::CannotOpen, "damaged", "An error occurred opening the PDF document."},
        {ConvertResult::CannotCreateOutput, "output", "An error occurred opening the output file."},
        {ConvertResult::PasswordRequired, "encrypted", "Password(s) required to open the PDF document."},
        {ConvertResult::UnknownError, "unknown", "An unknown has error occurred."},
        {ConvertResult::DownloadFailed, "download", "Unable to download PDF file."},
        {ConvertResult::NotPdf, "not-pdf", "File does not appear to be a valid PDF File."},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Describe(Describe(c.code).reason).token, c.token);
        EXPECT_EQ(ResultMessage(Code(c.code)), std::string("Conversion not completed.  ") + c.message);
    }
    EXPECT_EQ(ResultMessage(-7), ResultMessage(Code(ConvertResult::UnknownError)));
    EXPECT_EQ(Describe(std::int32_t{-7}).reason, Reason::Unknown);
}

// Refine keeps the finer reason only if it belongs to the given code, and otherwise falls back to
// the code's own reason. Timeout is kept for -5, but with -2 it gives Damaged. Success stays None
// even when a crash is reported, and passing None leaves -4 as Encrypted.
TEST(ResultCodes, AFinerReasonRefinesOnlyItsOwnCode) {
    EXPECT_EQ(Refine(-2, Reason::WrongPassword), Reason::WrongPassword);
    EXPECT_EQ(Refine(-2, Reason::Missing), Reason::Missing);
    EXPECT_EQ(Refine(-5, Reason::Timeout), Reason::Timeout);
    EXPECT_EQ(Refine(-2, Reason::Timeout), Reason::Damaged);  // a host's word cannot overrule the component
    EXPECT_EQ(Refine(0, Reason::Crash), Reason::None);
    EXPECT_EQ(Refine(-4, Reason::None), Reason::Encrypted);
}

TEST(ResultCodes, TokensAreDistinctAndReadBack) {
    std::set<std::string> seen;
    for (Reason r : kReasons) {
        const std::string token = Describe(r).token;
        EXPECT_FALSE(token.empty());
        // insert().second is false for a repeated token; two reasons sharing one could not both be
        // read back. Empty or unknown text reads as None, so callers get no error for it.
        EXPECT_TRUE(seen.insert(token).second) << token;
        EXPECT_EQ(ReasonFromToken(token), r);
    }
    EXPECT_EQ(ReasonFromToken(""), Reason::None);
    EXPECT_EQ(ReasonFromToken("no-such"), Reason::None);
}
