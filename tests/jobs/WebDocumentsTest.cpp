// Web entries: the address check, their names, temporary files, the Add
// Web-based PDF command, and downloads from a server on the loopback address.
#include "jobs/CurlDownloader.h"
#include "jobs/TemporaryFiles.h"
#include "jobs/WebDocuments.h"
#include "tests/jobs/JobFixture.h"
#include "tests/jobs/LocalWebServer.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <system_error>

extern char** environ;

namespace vbk::test {
namespace {

namespace fs = std::filesystem;

TEST(CheckWebAddress, AcceptsHttpAndHttpsInAnyCase) {
    const struct {
        const char* typed;
        const char* refusal;  // null when accepted
        const char* address;
    } cases[] = {
        {"", text::kEnterUrl, ""},
        {"      ", text::kEnterUrl, ""},
        {"http:/", text::kUrlTooShort, "http:/"},
        {"  htt  ", text::kUrlTooShort, "htt"},
        {"https:/", text::kUrlTooShort, "https:/"},
        {"HTTPS:", text::kUrlTooShort, "HTTPS:"},
        {"ftp://x", text::kUrlWrongScheme, "ftp://x"},
        {"file:///home/a.pdf", text::kUrlWrongScheme, "file:///home/a.pdf"},
        {"www.example.org/a.pdf", text::kUrlWrongScheme, "www.example.org/a.pdf"},
        {"http:/example.org", text::kUrlWrongScheme, "http:/example.org"},
        {"http://", nullptr, "http://"},
        {"https://", nullptr, "https://"},
        {"  HTTP://Example.org/a.PDF  ", nullptr, "HTTP://Example.org/a.PDF"},
        {"hTtPs://Example.org/a.pdf?x=1", nullptr, "hTtPs://Example.org/a.pdf?x=1"},
    };
    for (const auto& c : cases) {
        const WebAddressCheck check = CheckWebAddress(c.typed);
        EXPECT_EQ(check.accepted(), c.refusal == nullptr) << '"' << c.typed << '"';
        // EXPECT_STREQ takes two null pointers as equal and a null against a text as different, so
        // the accepted rows need no branch of their own.
        EXPECT_STREQ(check.refusal, c.refusal) << '"' << c.typed << '"';
        // The trimmed address is returned for refused texts as well, with its case unchanged.
        EXPECT_EQ(check.address, c.address) << '"' << c.typed << '"';
    }
}

TEST(CheckWebAddress, WhatItAcceptsIsAWebDocument) {
    // The two functions have to agree: an address that the check accepts but IsWebDocument does
    // not know would be handled as a file path later.
    for (const char* typed : {"http://", "https://", "HTTP://x/a.pdf", "Https://x"}) {
        EXPECT_TRUE(IsWebDocument(CheckWebAddress(typed).address)) << typed;
    }
}

TEST(GetFilenameFromURL, TakesTheTextBehindTheLastSlash) {
    // The query is not cut off first, so a slash inside it counts too: "a?path=b/c.pdf" gives
    // "c.pdf". Text without a slash is returned whole.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.org/docs/Report.PDF", "Report.PDF"},
        {"http://example.org/docs/", ""},
        {"http://example.org/get?file=a.pdf&x=%20y", "get?file=a.pdf&x=%20y"},
        {"http://example.org/a?path=b/c.pdf", "c.pdf"},
        {"no-slash.pdf", "no-slash.pdf"},
        {"", ""},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(GetFilenameFromURL(address), name) << address;
}

TEST(WebOutputName, ReplacesEveryPdfAndNeverLeavesTheFolder) {
    // The ending is replaced wherever it stands, so "a.Pdf.Pdf" becomes "a.txt.txt" and "a.pdfx"
    // becomes "a.txtx". The names "." and ".." mean folders and give an empty result, while "..."
    // is an ordinary file name and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"http://x/Report.PDF", "Report.txt"},
        {"http://x/a.Pdf.Pdf", "a.txt.txt"},
        {"http://x/a.pdfx", "a.txtx"},
        {"http://x/notes", "notes"},
        {"http://x/.", ""},
        {"http://x/..", ""},
        {"http://x/...", "..."},
        {"http://x/", ""},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(WebOutputName(address), name) << address;
}

TEST(WebOutputName, PercentDecodedWhenTheResultIsAFileName) {
    // Decoding comes before the ending is replaced, which is why "a%2Epdf" gives "a.txt". A
    // percent sign without two hex digits stays as it is, and so does the rest of its text. In the
    // rows kept as spelled, %C0%AF is an overlong form of the slash and %ED%A0%80 a surrogate,
    // neither of which is valid UTF-8; their ending is replaced all the same.
    const std::pair<const char*, const char*> cases[] = {
        {"http://x/name%20with%20space.pdf", "name with space.txt"},
        {"http://x/Gr%C3%BC%C3%9Fe.pdf",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt"},
        {"http://x/%e6%97%a5%E6%9C%AC.pdf", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"http://x/a%2Epdf", "a.txt"},
        {"http://x/100%25.pdf", "100%.txt"},
        {"http://x/50%.pdf", "50%.txt"},
        {"http://x/a%2g%2.pdf", "a%2g%2.txt"},
        // Kept as spelled: the decoded text would leave the folder, end early or not be UTF-8.
        {"http://x/..%2F..%2Fetc%2Fpasswd", "..%2F..%2Fetc%2Fpasswd"},
        {"http://x/a%00b.pdf", "a%00b.txt"},
        {"http://x/%2E", "%2E"},
        {"http://x/%2E%2E", "%2E%2E"},
        {"http://x/caf%E9.pdf", "caf%E9.txt"},
        {"http://x/%C0%AF.pdf", "%C0%AF.txt"},
        {"http://x/%ED%A0%80.pdf", "%ED%A0%80.txt"},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(WebOutputName(address), name) << address;
}

class TempFileTest : public ::testing::Test {
protected:
    // GetTempFileSpec makes its files in the folder TMPDIR names, so the tests see them in a
    // folder of their own.
    void SetUp() override { env.set("TMPDIR", dir.path()); }
    TempDir dir;
    ScopedEnv env;
};

TEST_F(TempFileTest, NewEmptyPrivateFilesWithUniqueNames) {
    const std::regex pattern("vbk[0-9a-f]+\\.tmp");
    std::set<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        const std::string path = GetTempFileSpec("vbk");
        const fs::path file(path);
        EXPECT_EQ(file.parent_path().string() + "/", dir.path());
        EXPECT_TRUE(std::regex_match(file.filename().string(), pattern)) << path;
        struct stat info {};
        // lstat does not follow links, so the checks below speak about the entry at this path
        // itself and not about a file it might point to.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The mask keeps the special bits along with the permissions, so the mode has to be
        // exactly read and write for the owner and nothing else.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(info.st_size, 0);
        // A later call must not hand back a file that exists already.
        WriteFile(path, "taken");
        paths.insert(path);
    }
    // A set drops repeats, so fewer than 50 paths would mean that a name had been given out twice.
    EXPECT_EQ(paths.size(), 50u);
    for (const auto& path : paths) EXPECT_EQ(ReadFile(path), "taken") << path;
}

TEST_F(TempFileTest, UsesThreeLettersOfThePrefix) {
    EXPECT_THAT(fs::path(GetTempFileSpec("vbkextra")).filename().string(), ::testing::StartsWith("vbk"));
    // Neither the hex digits nor ".tmp" can contain an x, so an x in the name could only come from
    // the part of the prefix that should be cut off.
    EXPECT_THAT(fs::path(GetTempFileSpec("vbkextra")).filename().string(), ::testing::Not(::testing::HasSubstr("x")));
}

TEST_F(TempFileTest, FailsWhereNoFileCanBeMade) {
    env.set("TMPDIR", dir / "missing");
    // The failure comes as an exception, so a caller never gets a path to a file that was not
    // made.
    EXPECT_THROW(GetTempFileSpec("vbk"), std::system_error);
}

// ---- Temporary files left by processes that are gone ----

class StaleFilesTest : public ::testing::Test {
protected:
    // A file of the given name, last written an hour ago.
    std::string OldFile(const std::string& name) {
        const std::string path = dir / name;
        WriteFile(path, "leftover");
        // Age is one of the conditions for removal. The test sets the time back, as a file just
        // written would be kept for being new.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }
    TempDir dir;
};

TEST_F(StaleFilesTest, OnlyOurFilesThatNobodyHoldsAreRemoved) {
    const std::string ours = "vbk0123456789abcdef.tmp";
    const std::string gone = OldFile(ours);
    // The name fits the pattern and nobody holds a lock on it, so only its recent time protects
    // it. That covers the moment between making a file and locking it.
    const std::string fresh = dir / "vbkfedcba9876543210.tmp";
    WriteFile(fresh, "just made, not locked yet");
    // Held by a live process: the lock of another open file, as another process would have it.
    const std::string held = OldFile("vbk00000000000000aa.tmp");
    // A flock lock belongs to the open file and not to the process, so a second open of the same
    // file within this process is refused just as one from another process would be.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::vector<std::string> kept = {fresh, held};
    // Each name misses the pattern in one way: too few digits, capitals, text after the ending,
    // another prefix, a letter that is no hex digit, or no likeness at all. All are old and
    // unlocked, so the name alone must keep them. The pattern wants "vbk", sixteen lower-case hex
    // digits and ".tmp".
    for (const char* other : {"vbk1234.tmp", "vbk0123456789ABCDEF.tmp", "vbk0123456789abcdef.tmpx",
                              "xbk0123456789abcdef.tmp", "vbk0123456789abcdeg.tmp", "other.tmp"})
        kept.push_back(OldFile(other));
    // A link of our naming is never followed nor removed.
    const std::string target = OldFile("target");
    fs::create_symlink(target, dir / "vbk1111111111111111.tmp");
    kept.push_back(dir / "vbk1111111111111111.tmp");
    // Another user's file (only root can make one).
    if (::geteuid() == 0) {
        const std::string foreign = OldFile("vbk2222222222222222.tmp");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        kept.push_back(foreign);
    }
    // Only the first file is old, unlocked, rightly named and a regular file of this user, so the
    // count is 1.
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 1);
    EXPECT_FALSE(fs::exists(gone));
    // symlink_status looks at the link itself, whereas a plain exists would follow it and report
    // on the target.
    for (const std::string& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_EQ(ReadFile(target), "leftover");
    ::close(holder);
    // Let go of, the file is a leftover too.
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 1);
    EXPECT_FALSE(fs::exists(held));
}

// The files GetTempFileSpec makes are held from the start: a second program
// starting meanwhile leaves them alone, and they go once removed.
TEST_F(StaleFilesTest, FilesInUseAreHeld) {
    ScopedEnv env;
    env.set("TMPDIR", dir.path());
    const std::string path = GetTempFileSpec("vbk");
    // With the time set back, age no longer protects the file, so only the lock taken by
    // GetTempFileSpec can be what keeps it.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 0);
    EXPECT_TRUE(fs::exists(path));
    // Removal goes through this function and not a bare unlink, since the file is also held open
    // with its lock.
    RemoveTemporaryFile(path);
    EXPECT_FALSE(fs::exists(path));
}

// A program ended by SIGTERM or SIGINT while it holds a download leaves no file.
TEST_F(StaleFilesTest, FilesGoWhenTheProgramIsEndedBySignal) {
    ScopedEnv env;
    env.set("TMPDIR", dir.path());
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        // The child sends the name of its file through the pipe. The parent needs the name, and
        // its arrival also shows that the child is ready.
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::signal(number, SIG_DFL);  // as a program starts
            RemoveTemporaryFilesOnSignals();
            const std::string path = GetTempFileSpec("vbk");
            // _exit leaves at once, without running the exit handlers and flushing the buffers
            // that the child copied from the test program.
            if (::write(pipe[1], path.c_str(), path.size()) < 0) ::_exit(1);
            ::close(pipe[1]);
            // The child must not fall back into the test loop, so it waits here until the signal
            // ends it.
            for (;;) ::pause();
        }
        ::close(pipe[1]);
        char buffer[4096];
        // The read blocks until the child has written. By then the handlers are set and the file
        // exists, so the signal below cannot come too early.
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        ::close(pipe[0]);
        // Zero would mean that the child closed its end without sending a name.
        ASSERT_GT(n, 0);
        const std::string path(buffer, static_cast<std::size_t>(n));
        EXPECT_TRUE(fs::exists(path));
        ::kill(child, number);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child has to die of the signal itself. A handler that removed the file and then left
        // with an ordinary exit code would fail here, since a parent process could not see why the
        // program ended.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << number;
        EXPECT_FALSE(fs::exists(path)) << number;
    }
}

// ---- The Add Web-based PDF command ----

class AddWebPdfTest : public JobTest {};

TEST_F(AddWebPdfTest, AddsTheAcceptedAddressOnce) {
    view.nextWebAddress = "http://Example.org/a.pdf";
    job.adding.ProcessWebPDFSelection();
    // The same address in capitals has the same key, so it is not added again and the first
    // spelling stays in the list.
    view.nextWebAddress = "HTTP://EXAMPLE.ORG/A.PDF";
    job.adding.ProcessWebPDFSelection();
    view.nextWebAddress = "https://example.org/b.pdf";
    job.adding.ProcessWebPDFSelection();
    EXPECT_THAT(view.pdf, ::testing::ElementsAre("http://Example.org/a.pdf", "https://example.org/b.pdf"));
    EXPECT_EQ(view.status, text::kStatusPressConvert);
    // The dialog was shown each time, also for the repeated address.
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "web address"), 3);
    EXPECT_TRUE(view.errors.empty());
    ExpectListMatchesJob();
}

TEST_F(AddWebPdfTest, CancelAddsNothing) {
    // An empty optional is how the view reports that the dialog was cancelled.
    view.nextWebAddress.reset();
    job.adding.ProcessWebPDFSelection();
    EXPECT_THAT(view.log, ::testing::ElementsAre("web address"));
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_EQ(view.status, text::kStatusNewJob);
    ExpectListMatchesJob();
}

class ThrowingView : public FakeView {
public:
    // Fails at the point where the command asks the user, to show that an exception from the view
    // does not escape from the command.
    std::optional<std::string> askWebAddress() override { throw std::runtime_error("dialog failed"); }
};

TEST(AddWebPdf, FailureIsTrappedWithItsLocation) {
    ThrowingView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    // The job is put together by hand here because the view has to be the throwing one.
    Job job{view, desktop, options, preferences, state};
    job.adding.ProcessWebPDFSelection();
    ASSERT_EQ(view.errors.size(), 1u);
    // The command catches the exception and passes it to the view as one error that names the
    // place it came from.
    EXPECT_EQ(view.errors[0].location, "Main - ProcessWebPDFSelection()");
    EXPECT_TRUE(view.pdf.empty());
}

// ---- Downloads ----

std::string SampleDocument() {
    // The body runs through all 256 byte values 300 times, so a NUL that ends the text early or a
    // changed line ending would show. Its size is 9 + 76800 + 8 = 76817 bytes.
    std::string bytes = "%PDF-1.4\n";
    for (int round = 0; round < 300; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes + "\n%%EOF\r\n";
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing may leave the machine, whatever proxy the environment names.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.set(name, "");
        // An asterisk in no_proxy tells libcurl to use no proxy for any host, in addition to the
        // emptied variables.
        env.set("no_proxy", "*");
        WriteFile(dir / "root/a.pdf", SampleDocument());
        target = dir / "download.tmp";
    }

    // Downloads into a file that holds old content, which must not survive.
    bool Download(Downloader& downloader, const std::string& address) {
        WriteFile(target, "old content");
        // The callback runs again and again during the transfer. It counts its calls, and
        // returning true lets the download go on.
        return downloader.DownloadWebPage(address, target, [this] {
            ++waits;
            return true;
        });
    }

    TempDir dir;
    ScopedEnv env;
    std::string target;
    // Counts over the whole test and is not reset between downloads.
    int waits = 0;
};

TEST_F(DownloadTest, FetchesTheDocumentWholeAndFollowsRedirects) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    // The server serves the last segment; an address cut short would name another one.
    const std::string longPath = "/files/" + std::string(300, 'x') + "/a.pdf";
    for (const std::string& path : {std::string("/files/a.pdf"), std::string("/redirect/3"), longPath}) {
        EXPECT_TRUE(Download(downloader, server.url("http", path))) << path;
        // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of binary
        // bytes.
        EXPECT_TRUE(ReadFile(target) == SampleDocument()) << path;
    }
}

TEST_F(DownloadTest, FailuresLeaveTheFileEmpty) {
    LocalWebServer server(dir / "root");
    // A short stall limit keeps the stalled case from holding up the test, and three redirects are
    // allowed so that the chain of five has to fail.
    DownloadLimits limits;
    limits.stallTimeout = std::chrono::seconds(1);
    limits.maxRedirects = 3;
    CurlDownloader downloader(limits);
    // The redirect to a local file points at a file that exists, and so does the last address.
    // Both would succeed if the file scheme were allowed, either at the start or after a redirect.
    const std::pair<const char*, std::string> cases[] = {
        {"missing document", server.url("http", "/missing")},
        {"too many redirects", server.url("http", "/redirect/5")},
        {"redirect to a local file", server.url("http", "/to?file://" + target)},
        {"redirect to ftp", server.url("http", "/to?ftp://127.0.0.1/a.pdf")},
        {"stalled transfer", server.url("http", "/stall")},
        {"connection closed mid-body", server.url("http", "/short")},
        {"nobody listening", "http://127.0.0.1:1/a.pdf"},
        {"not a web scheme", "file://" + (dir / "root/a.pdf")},
    };
    for (const auto& [what, address] : cases) {
        EXPECT_FALSE(Download(downloader, address)) << what;
        // Download filled the file with old content beforehand, so an empty file shows that it was
        // cleared and not merely left untouched.
        EXPECT_EQ(ReadFile(target), "") << what;
    }
}

TEST_F(DownloadTest, KeepsTheWindowServedWhileItWaits) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    EXPECT_TRUE(Download(downloader, server.url("http", "/slow")));
    EXPECT_EQ(ReadFile(target), std::string(2000, 'y'));
    // About a second of transfer, served every 25 ms or so.
    EXPECT_GE(waits, 10);
}

TEST_F(DownloadTest, AFailureWhileWaitingLeavesTheFileEmpty) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    WriteFile(target, "old content");
    // The exception has to reach the caller unchanged, and the file must still be emptied on the
    // way out.
    EXPECT_THROW(downloader.DownloadWebPage(server.url("http", "/slow"), target,
                                            []() -> bool { throw std::runtime_error("window gone"); }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(target), "");
}

TEST_F(DownloadTest, FailsWhenTheFileCannotBeWritten) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    // /dev/full takes the open but refuses every write, as a full disk does.
    EXPECT_FALSE(downloader.DownloadWebPage(server.url("http", "/files/a.pdf"), "/dev/full", {}));
    // A link at the file's name is not followed.
    WriteFile(dir / "elsewhere", "keep");
    // The link stands where the download should go and points at a file with content, so following
    // it would overwrite "keep".
    fs::create_symlink(dir / "elsewhere", dir / "link.tmp");
    EXPECT_FALSE(downloader.DownloadWebPage(server.url("http", "/files/a.pdf"), dir / "link.tmp", {}));
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "keep");
}

// A server that trickles a byte now and then is cut off by the whole-transfer
// limit, however long the stall limit.
TEST_F(DownloadTest, TheWholeTransferHasALimit) {
    LocalWebServer server(dir / "root");
    DownloadLimits limits;
    // Only this limit is lowered. Each byte that trickles in counts as progress, so the stall
    // limit alone would not end the transfer.
    limits.wholeTimeout = std::chrono::milliseconds(1000);
    CurlDownloader downloader(limits);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Download(downloader, server.url("http", "/trickle")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(ReadFile(target), "");
}

// Bodies beyond the size limit fail, announced or not.
TEST_F(DownloadTest, BodiesHaveASizeLimit) {
    LocalWebServer server(dir / "root");
    DownloadLimits limits;
    limits.maxBytes = 300000;
    CurlDownloader downloader(limits);
    // The number after the question mark is the size of the body in bytes. The limit itself is
    // still allowed: 300000 bytes pass and 300001 fail. Without an announced length, the excess
    // can be noticed only while the body arrives, and what was written by then has to be cleared.
    for (const char* path : {"/big?", "/unannounced?"}) {
        EXPECT_TRUE(Download(downloader, server.url("http", path + std::string("300000")))) << path;
        EXPECT_EQ(ReadFile(target).size(), 300000u) << path;
        EXPECT_FALSE(Download(downloader, server.url("http", path + std::string("300001")))) << path;
        EXPECT_EQ(ReadFile(target), "") << path;
    }
}

// Nor may a body leave less than the margin free where it is written: on a
// small file system of 8 MiB with a margin of 6 MiB, 4 MB fit but are refused.
TEST_F(DownloadTest, BodiesLeaveTheMarginFree) {
    const std::string small = dir / "small";
    fs::create_directories(small);
    // Mounting needs rights that a test run often lacks, so the test is skipped where it fails.
    if (std::system(("mount -t tmpfs -o size=8m tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    LocalWebServer server(dir / "root");
    DownloadLimits limits;
    // 8 MiB less the margin of 6 MiB leaves at most 2097152 bytes to use. A body of 1000000 bytes
    // fits into that, and one of 4000000 does not, though the disk could hold it.
    limits.freeSpaceMargin = std::uint64_t{6} << 20;
    CurlDownloader downloader(limits);
    // The target moves to the small file system, because it is the free space where the file is
    // written that counts.
    target = small + "/download.tmp";
    // The results are gathered first and compared after the umount. Each path adds three: the
    // small body passes, the large one fails, and the file is empty after that failure.
    std::vector<bool> results;
    for (const char* path : {"/big?", "/unannounced?"}) {
        results.push_back(Download(downloader, server.url("http", path + std::string("1000000"))));
        results.push_back(Download(downloader, server.url("http", path + std::string("4000000"))));
        results.push_back(ReadFile(target).empty());
    }
    std::system(("umount '" + small + "'").c_str());
    EXPECT_EQ(results, (std::vector<bool>{true, false, true, true, false, true}));
}

// A body announced beyond the default limit (1 GiB) is refused before it is read.
TEST_F(DownloadTest, AnAnnouncedHugeBodyIsRefusedAtOnce) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    const auto start = std::chrono::steady_clock::now();
    // The announced size is 2147483648 bytes, twice the default limit. The short time allowed
    // below shows that the body is not fetched first.
    EXPECT_FALSE(Download(downloader, server.url("http", "/big?" + std::to_string(std::uint64_t{2} << 30))));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ReadFile(target), "");
}

TEST_F(DownloadTest, StopsWhenTheWaitSaysSo) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    WriteFile(target, "old content");
    std::chrono::steady_clock::time_point stopped{};
    // The wait lets nine calls pass and asks for the stop from the tenth on.
    EXPECT_FALSE(downloader.DownloadWebPage(server.url("http", "/trickle"), target, [&] {
        if (++waits < 10) return true;
        // Only the first refusal is timed. If the callback were called again after it, a later
        // time would make the stop look quicker than it was.
        if (stopped == std::chrono::steady_clock::time_point{}) stopped = std::chrono::steady_clock::now();
        return false;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(200));
    EXPECT_EQ(ReadFile(target), "");
}

// ---- Web documents in a run, through the real downloader ----

// Converts whatever it is given.
class AnsweringComponent : public Dispatch {
public:
    AutomationValue get(const std::string&) override { return 0; }
    void put(const std::string&, const AutomationValue&) override {}
    AutomationValue call(const std::string&, const std::vector<AutomationValue>&) override {
        // The count tells the tests how many documents got as far as conversion, as a failed
        // download must never reach the component.
        ++converts;
        return 0;
    }
    int converts = 0;
};

class WebRunTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.set(name, "");
        env.set("no_proxy", "*");
        // The downloads of a run go into a folder of their own, so anything found there after the
        // run was left behind by it.
        env.set("TMPDIR", tmp.path());
        WriteFile(root / "a.pdf", "%PDF-1.4\n");
        // The job gets pointers to the component and the downloader, so both have to stay alive
        // for as long as a run uses them.
        job.conversion.setComponent(&component);
        job.conversion.setDownloader(&downloader);
        options.PromptForPasswords = 0;
    }
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename());
        return names;
    }

    TempDir tmp, root;
    ScopedEnv env;
    AnsweringComponent component;
    CurlDownloader downloader;
};

// Cancel reaches a download that a server holds with a byte now and then: the
// run ends within a second, the document is recorded as not downloaded, the
// ones after it are skipped, and no temporary file is left.
TEST_F(WebRunTest, CancelStopsADownloadWithinASecond) {
    LocalWebServer server(root.path());
    job.lists.AddPDF(server.url("http", "/trickle"));
    // The second document could be downloaded and converted without trouble, so a count of zero
    // conversions below shows that the cancel skipped it.
    job.lists.AddPDF(server.url("http", "/files/a.pdf"));
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point cancelled{};
    view.onPump = [&] {
        // Half a second lets the first download get under way. The check of the flag makes the
        // cancel happen once and keeps the recorded time at that first moment.
        if (state.CancelConversion || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) return;
        state.CancelConversion = 1;  // what the Cancel button does
        cancelled = std::chrono::steady_clock::now();
    };
    // The answer is queued before the run, because the question about viewing the errors comes up
    // inside ConvertPDFToText.
    view.answers.push_back(MessageAnswer::Yes);
    job.conversion.ConvertPDFToText();
    // Were the cancel never reached, the time would still be its initial value and the difference
    // below would say nothing.
    ASSERT_NE(cancelled, std::chrono::steady_clock::time_point{});
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
    EXPECT_EQ(component.converts, 0);
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back().text,
              "Conversion cancelled by user. Some errors occurred.\r\nWould you like to view the errors?\r\n");
    ASSERT_EQ(view.errorLists.size(), 1u);
    EXPECT_THAT(view.errorLists[0],
                ::testing::HasSubstr("Error: Conversion not completed.  Unable to download PDF file."));
    EXPECT_THAT(TemporaryFiles(), ::testing::IsEmpty());
    // The flag has to be back at zero even after a cancelled run, as Add Folder and drops are
    // refused while it is set.
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// A download that passes a limit is that document's failure; the run goes on.
TEST_F(WebRunTest, ADownloadPastItsLimitFailsThatDocumentOnly) {
    LocalWebServer server(root.path());
    DownloadLimits limits;
    // Each limit catches one document: the time limit ends the trickle, and the size limit stops
    // the 300000 bytes at 100000. The third document is small and quick enough for both.
    limits.wholeTimeout = std::chrono::milliseconds(800);
    limits.maxBytes = 100000;
    CurlDownloader limited(limits);
    // Replaces the downloader set by the fixture. The local one lives until the end of the test
    // and so outlasts the run.
    job.conversion.setDownloader(&limited);
    job.lists.AddPDF(server.url("http", "/trickle"));
    job.lists.AddPDF(server.url("http", "/unannounced?300000"));
    job.lists.AddPDF(server.url("http", "/files/a.pdf"));
    view.answers.push_back(MessageAnswer::Yes);
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(component.converts, 1);
    ASSERT_EQ(view.errorLists.size(), 1u);
    const std::string& records = view.errorLists[0];
    // The text begins with the line break after the path, so each match below ties the failure to
    // its own address.
    const std::string failed = "\r\nError: Conversion not completed.  Unable to download PDF file.\r\n";
    EXPECT_THAT(records, ::testing::HasSubstr("Path: " + server.url("http", "/trickle") + failed));
    EXPECT_THAT(records, ::testing::HasSubstr("Path: " + server.url("http", "/unannounced?300000") + failed));
    // The document that was converted must not appear among the errors.
    EXPECT_THAT(records, ::testing::Not(::testing::HasSubstr("a.pdf")));
    EXPECT_THAT(TemporaryFiles(), ::testing::IsEmpty());
}

class HttpsTest : public DownloadTest {
protected:
    void SetUp() override {
        // The base has to go first, since it clears the proxies and writes the document that the
        // server hands out.
        DownloadTest::SetUp();
        cert = dir / "cert.pem";
        key = dir / "key.pem";
        // Makes a self-signed certificate that no system store knows. The address is also given as
        // a subjectAltName of type IP, because the client connects by address and checks the name
        // against it. -nodes leaves the key without a passphrase, so the server can load it
        // unattended.
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        // Without a certificate the tests would fail for another reason than the one they check,
        // so the set-up stops here if the openssl tool is missing or fails.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string cert, key;
};

TEST_F(HttpsTest, RefusesAnUntrustedCertificate) {
    LocalWebServer server(dir / "root", {cert, key});
    CurlDownloader downloader;
    EXPECT_FALSE(Download(downloader, server.url("https", "/files/a.pdf")));
    EXPECT_EQ(ReadFile(target), "");
    // The same server passes once its certificate is trusted: the refusal was the certificate's.
    CurlDownloader trusting({}, cert);
    // The certificate is passed as the one to trust, and everything else is as before, including
    // the check that it belongs to the address.
    EXPECT_TRUE(Download(trusting, server.url("https", "/files/a.pdf")));
    EXPECT_TRUE(ReadFile(target) == SampleDocument());
}

}  // namespace
}  // namespace vbk::test
