/*
 * Checks that ProtectText turns a password into text which UnprotectText reverses only with the
 * same key, kept in protect.key below XDG_DATA_HOME. The tests choose the key by pointing that
 * variable at another folder and put it back afterwards, so it must be set before they run. A
 * value that cannot be reversed comes back unchanged. The last test lets several processes race to
 * make the key.
 */
#include "core/Protect.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
    // Swaps one character in the middle, choosing B where an A stands, so that the text is sure to
    // differ.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UnprotectText(tampered), tampered);
}

TEST(Protect, KeyIsPrivateToTheUser) {
    // The first protected text makes the key if there is none yet, so the file exists for the
    // checks below.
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
    // Puts a key into the other folder, so the next line meets a wrong key and not just a missing
    // one.
    ProtectText("makes a key of its own");
    EXPECT_EQ(UnprotectText(stored), stored);
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    EXPECT_EQ(UnprotectText(stored), "mine");
}

}  // namespace

namespace {

// Processes that make the key at the same moment all end with one key: every
// one of them can protect, and the others can read what each protected.
TEST(Protect, ProcessesStartingTogetherShareOneKey) {
    const std::string saved = std::getenv("XDG_DATA_HOME");
    // The race exists only while there is no key, so each round starts with an empty data folder.
    for (int round = 0; round < 20; ++round) {
        test::TempDir data;
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        int go[2], results[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(results), 0);
        constexpr int kProcesses = 6;
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Each child closes its own copy of the write end; otherwise its read would never
                // see the pipe end.
                char c;
                ::close(go[1]);
                if (::read(go[0], &c, 1) < 0) ::_exit(2);  // everyone starts at once
                std::string stored;
                try {
                    // A failure leaves the text empty, and the child sends a bare line break that
                    // the parent reports.
                    stored = ProtectText("shared secret");
                } catch (...) {
                }
                stored += '\n';
                // One write per line: a pipe does not mix writes of up to PIPE_BUF bytes.
                if (::write(results[1], stored.data(), stored.size()) < 0) ::_exit(2);
                ::_exit(0);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(results[1]);
        ::close(go[1]);  // the end of the pipe releases every child
        std::string all;
        char buffer[4096];
        // Reading ends once the last child has gone, which needs the parent's own write end closed
        // beforehand.
        for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<std::size_t>(n));
        ::close(results[0]);
        for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
        std::vector<std::string> stored;
        for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            stored.push_back(all.substr(start, end - start));
        ASSERT_EQ(stored.size(), static_cast<std::size_t>(kProcesses));
        for (const std::string& value : stored) {
            ASSERT_FALSE(value.empty()) << "a process could not protect (round " << round << ")";
            EXPECT_EQ(UnprotectText(value), "shared secret") << "round " << round;
        }
    }
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
