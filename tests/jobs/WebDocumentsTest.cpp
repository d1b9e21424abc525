// Web entries: the address check, their names, temporary files, the Add
// Web-based PDF command, and downloads from a server on the loopback address.
#include "jobs/CurlDownloader.h"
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
        EXPECT_STREQ(check.refusal, c.refusal) << '"' << c.typed << '"';
        EXPECT_EQ(check.address, c.address) << '"' << c.typed << '"';
    }
}

TEST(CheckWebAddress, WhatItAcceptsIsAWebDocument) {
    for (const char* typed : {"http://", "https://", "HTTP://x/a.pdf", "Https://x"}) {
        EXPECT_TRUE(IsWebDocument(CheckWebAddress(typed).address)) << typed;
    }
}

TEST(GetFilenameFromURL, TakesTheTextBehindTheLastSlash) {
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

class TempFileTest : public ::testing::Test {
protected:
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
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u) << path;
        EXPECT_EQ(info.st_size, 0);
        // A later call must not hand back a file that exists already.
        WriteFile(path, "taken");
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 50u);
    for (const auto& path : paths) EXPECT_EQ(ReadFile(path), "taken") << path;
}

TEST_F(TempFileTest, UsesThreeLettersOfThePrefix) {
    EXPECT_THAT(fs::path(GetTempFileSpec("vbkextra")).filename().string(), ::testing::StartsWith("vbk"));
    EXPECT_THAT(fs::path(GetTempFileSpec("vbkextra")).filename().string(), ::testing::Not(::testing::HasSubstr("x")));
}

TEST_F(TempFileTest, FailsWhereNoFileCanBeMade) {
    env.set("TMPDIR", dir / "missing");
    EXPECT_THROW(GetTempFileSpec("vbk"), std::system_error);
}

// ---- The Add Web-based PDF command ----

class AddWebPdfTest : public JobTest {};

TEST_F(AddWebPdfTest, AddsTheAcceptedAddressOnce) {
    view.nextWebAddress = "http://Example.org/a.pdf";
    job.adding.ProcessWebPDFSelection();
    view.nextWebAddress = "HTTP://EXAMPLE.ORG/A.PDF";
    job.adding.ProcessWebPDFSelection();
    view.nextWebAddress = "https://example.org/b.pdf";
    job.adding.ProcessWebPDFSelection();
    EXPECT_THAT(view.pdf, ::testing::ElementsAre("http://Example.org/a.pdf", "https://example.org/b.pdf"));
    EXPECT_EQ(view.status, text::kStatusPressConvert);
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "web address"), 3);
    EXPECT_TRUE(view.errors.empty());
    ExpectListMatchesJob();
}

TEST_F(AddWebPdfTest, CancelAddsNothing) {
    view.nextWebAddress.reset();
    job.adding.ProcessWebPDFSelection();
    EXPECT_THAT(view.log, ::testing::ElementsAre("web address"));
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_EQ(view.status, text::kStatusNewJob);
    ExpectListMatchesJob();
}

class ThrowingView : public FakeView {
public:
    std::optional<std::string> askWebAddress() override { throw std::runtime_error("dialog failed"); }
};

TEST(AddWebPdf, FailureIsTrappedWithItsLocation) {
    ThrowingView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Job job{view, desktop, options, preferences, state};
    job.adding.ProcessWebPDFSelection();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].location, "Main - ProcessWebPDFSelection()");
    EXPECT_TRUE(view.pdf.empty());
}

// ---- Downloads ----

std::string SampleDocument() {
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
        env.set("no_proxy", "*");
        WriteFile(dir / "root/a.pdf", SampleDocument());
        target = dir / "download.tmp";
    }

    // Downloads into a file that holds old content, which must not survive.
    bool Download(Downloader& downloader, const std::string& address) {
        WriteFile(target, "old content");
        return downloader.DownloadWebPage(address, target, [this] { ++waits; });
    }

    TempDir dir;
    ScopedEnv env;
    std::string target;
    int waits = 0;
};

TEST_F(DownloadTest, FetchesTheDocumentWholeAndFollowsRedirects) {
    LocalWebServer server(dir / "root");
    CurlDownloader downloader;
    // The server serves the last segment; an address cut short would name another one.
    const std::string longPath = "/files/" + std::string(300, 'x') + "/a.pdf";
    for (const std::string& path : {std::string("/files/a.pdf"), std::string("/redirect/3"), longPath}) {
        EXPECT_TRUE(Download(downloader, server.url("http", path))) << path;
        EXPECT_TRUE(ReadFile(target) == SampleDocument()) << path;
    }
}

TEST_F(DownloadTest, FailuresLeaveTheFileEmpty) {
    LocalWebServer server(dir / "root");
    DownloadLimits limits;
    limits.stallTimeout = std::chrono::seconds(1);
    limits.maxRedirects = 3;
    CurlDownloader downloader(limits);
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
    EXPECT_THROW(downloader.DownloadWebPage(server.url("http", "/slow"), target,
                                            [] { throw std::runtime_error("window gone"); }),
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
    fs::create_symlink(dir / "elsewhere", dir / "link.tmp");
    EXPECT_FALSE(downloader.DownloadWebPage(server.url("http", "/files/a.pdf"), dir / "link.tmp", {}));
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "keep");
}

class HttpsTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        cert = dir / "cert.pem";
        key = dir / "key.pem";
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
            " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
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
    EXPECT_TRUE(Download(trusting, server.url("https", "/files/a.pdf")));
    EXPECT_TRUE(ReadFile(target) == SampleDocument());
}

}  // namespace
}  // namespace vbk::test
