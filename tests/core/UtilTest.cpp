/*
 * Checks three helpers against real system objects and exact strings: blank trimming in its two
 * forms, a descriptor owner used on pipes and /dev/null, and the text of the error box.
 */
#include "core/Util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Trim, SpacesByDefaultOtherBlanksWhenAsked) {
    struct Case {
        const char* text;
        const char* blanks;
        const char* trimmed;
    };
    // The second member is a set of characters to strip: a tab stays when the set holds just the
    // space, and a blank between letters stays too.
    const Case cases[] = {
        {"  a b  ", " ", "a b"}, {"\ta\t", " ", "\ta\t"}, {" \ta \t", " \t", "a"},
        {"    ", " ", ""},       {"", " ", ""},           {"x", " ", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vbk::TrimBlanks(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(vbk::TrimView(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
    }
}

TEST(FileDescriptor, ReadsEverythingOrRefusesWhatIsTooLarge) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    vbk::FileDescriptor reader(pipeFds[0]);
    {
        vbk::FileDescriptor writer(pipeFds[1]);
        ASSERT_EQ(::write(writer.get(), "abcdef", 6), 6);
    }  // closed here: the reader sees the end
    // Starting from "<" shows that readAll appends to what the string already holds.
    std::string content = "<";
    EXPECT_TRUE(reader.readAll(content));
    EXPECT_EQ(content, "<abcdef");

    ASSERT_EQ(::pipe(pipeFds), 0);
    vbk::FileDescriptor small(pipeFds[0]);
    ASSERT_EQ(::write(pipeFds[1], "abcdef", 6), 6);
    ::close(pipeFds[1]);
    std::string limited;
    // Six bytes wait in the pipe and the limit is 5, so the read is refused.
    EXPECT_FALSE(small.readAll(limited, 5));
}

TEST(FileDescriptor, OwnsUntilReleasedOrClosed) {
    // The close-on-exec flag gives the later F_GETFD a value to recognise: FD_CLOEXEC while the
    // descriptor is open, -1 once it is closed.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        vbk::FileDescriptor owner(fd);
        EXPECT_EQ(owner.release(), fd);
        EXPECT_EQ(owner.get(), -1);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);  // still open: released, not closed
    vbk::FileDescriptor again(fd);
    EXPECT_TRUE(again.close());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(ErrorBox, TextForNumber53HasTwoBlanksAfterTheColon) {
    EXPECT_EQ(vbk::ErrorBoxText(53, "File not found", "Main - StartupCode()"),
              "An error has occurred\r\n\r\nError Number:  53\r\nError Message: File not found\r\n"
              "Location: Main - StartupCode()\r\n\r\nIf this problem continues to occur,\r\n"
              "contact technical support for assistance.");
}

TEST(ErrorBox, NegativeNumberTakesTheBlankForItsSign) {
    // The sign stands where 53 has its second blank.
    EXPECT_NE(vbk::ErrorBoxText(-5, "", "x").find("Error Number: -5\r\n"), std::string::npos);
}

}  // namespace
