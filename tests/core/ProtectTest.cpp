#include "core/Protect.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <vector>

using namespace vbk;

namespace {

TEST(Protect, RoundTripsAndHidesThePassword) {
    const std::string stored = ProtectText("s3cret pass");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_NE(stored, ProtectText("s3cret pass")) << "a fresh nonce every time";
    EXPECT_EQ(UnprotectText(stored), "s3cret pass");
}

TEST(Protect, EmptyStaysEmpty) {
    EXPECT_EQ(ProtectText(""), "");
    EXPECT_EQ(UnprotectText(""), "");
}

TEST(Protect, ValueThatCannotBeReversedIsThePasswordItself) {
    for (const std::string& plain : std::vector<std::string>{"typedbyhand", "abcd", "QUJDRA==", std::string(80, 'A')})
        EXPECT_EQ(UnprotectText(plain), plain);
    std::string tampered = ProtectText("secret");
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UnprotectText(tampered), tampered);
}

TEST(Protect, KeyIsPrivateToTheUser) {
    ProtectText("x");
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/verbatik";
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Protect, AnotherUsersKeyCannotReverseIt) {
    const std::string stored = ProtectText("mine");
    const std::string saved = std::getenv("XDG_DATA_HOME");
    test::TempDir other;
    ::setenv("XDG_DATA_HOME", other.path().c_str(), 1);
    ProtectText("makes a key of its own");
    EXPECT_EQ(UnprotectText(stored), stored);
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(UnprotectText(stored), "mine");
}

}  // namespace
