// The Debian packages as a user gets them, verbatik-cli (no Qt) and verbatik
// (the window): made by cpack from this build tree, unpacked into one
// temporary folder, their programs run from there, and the Debian and desktop
// checkers run on what they hold.
#include "tests/pagemill/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using vbk::test::FileExists;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;

namespace {

namespace fs = std::filesystem;

// Runs a shell command line; what it printed to either stream comes back.
vbk::test::ProcessResult Shell(const std::string& command) {
    // The redirection is appended to the text and so binds to the last command of a chain: in "cd
    // X && umask 022 && cpack" it is cpack whose error stream joins out. A command that needs its
    // streams arranged otherwise, as the man page test does, goes to RunProgram directly.
    return RunProgram({"/bin/sh", "-c", command + " 2>&1"});
}

// dpkg ends the architecture with a newline, which would otherwise land in the middle of the
// package's file name.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class Package : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The checkers come from Debian; scripts/deps.sh installs them, a bare machine gets them here.
        if (!FileExists("/usr/bin/lintian") || !FileExists("/usr/bin/desktop-file-validate") ||
            !FileExists("/usr/bin/appstreamcli") || !FileExists("/usr/bin/dpkg-shlibdeps")) {
            const auto r = Shell(
                "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
                "lintian desktop-file-utils appstream dpkg-dev file");
            ASSERT_EQ(r.exitCode, 0) << r.out;
        }
        out_ = new TempDir;
        const auto made = Shell("cd " + vbk::test::BuildPath("") + " && umask 022 && " + VBK_CPACK_COMMAND +
                                " -G DEB -B " + out_->path());
        ASSERT_EQ(made.exitCode, 0) << made.out;
        const std::string arch = Trimmed(Shell("dpkg --print-architecture").out);
        deb_ = new std::string(*out_ / ("verbatik_" VBK_VERSION "_" + arch + ".deb"));
        cli_ = new std::string(*out_ / ("verbatik-cli_" VBK_VERSION "_" + arch + ".deb"));
        for (const std::string* deb : {cli_, deb_}) {
            ASSERT_TRUE(FileExists(*deb)) << made.out;
            const auto unpacked = Shell("dpkg-deb -x " + *deb + " " + (*out_ / "root"));
            ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
        }
    }
    static void TearDownTestSuite() {
        delete deb_;
        deb_ = nullptr;
        delete cli_;
        cli_ = nullptr;
        delete out_;
        out_ = nullptr;
    }
    static std::string Root(const std::string& relative) { return *out_ / ("root/" + relative); }

    static inline TempDir* out_ = nullptr;
    static inline std::string* deb_ = nullptr;  // verbatik
    static inline std::string* cli_ = nullptr;  // verbatik-cli

    // The files a package holds, without the folders.
    static std::string Contents(const std::string& deb) { return Shell("dpkg-deb -c " + deb).out; }
    // The names a Depends field lists (versions and alternatives' bars dropped).
    static std::vector<std::string> DependedOn(const std::string& deb) {
        std::vector<std::string> names;
        std::istringstream field(Shell("dpkg-deb -f " + deb + " Depends").out);
        for (std::string word; field >> word;)
            if (word[0] != '(' && word.find(')') == std::string::npos && word != "|")
                names.push_back(word.substr(0, word.find(',')));
        return names;
    }
};

TEST_F(Package, HoldsTheProgramsAndEverythingTheDesktopNeeds) {
    ASSERT_NE(deb_, nullptr);
    const std::vector<std::string> cli = {
        "usr/bin/vbkconsole",
        "usr/bin/vbkbatch",
        "usr/lib/verbatik/vbkhost",
        "usr/lib/verbatik/libpagemill.so",
        "usr/lib/verbatik/components/PAGEMILL.PAGEMILLCtrl.component",
        "usr/share/man/man1/vbkconsole.1.gz",
        "usr/share/man/man1/vbkbatch.1.gz",
        "usr/share/doc/verbatik-cli/examples/vbkbatch-slurm.sh",
        "usr/share/doc/verbatik-cli/examples/vbkbatch-parallel.sh",
        "usr/share/doc/verbatik-cli/copyright",
        "usr/share/doc/verbatik-cli/changelog.gz",
    };
    std::vector<std::string> window = {
        "usr/bin/verbatik",
        "usr/share/applications/verbatik.desktop",
        "usr/share/metainfo/org.example.verbatik.metainfo.xml",
        "usr/share/icons/hicolor/scalable/apps/verbatik.svg",
        "usr/share/man/man1/verbatik.1.gz",
        "usr/share/doc/verbatik/verbatik.html",
        "usr/share/doc/verbatik/copyright",
        "usr/share/doc/verbatik/changelog.gz",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        window.push_back("usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                         "/apps/verbatik.png");
    // Each file in its own package, and only there.
    const std::string cliFiles = Contents(*cli_), windowFiles = Contents(*deb_);
    for (const std::string& file : cli) {
        EXPECT_NE(cliFiles.find("./" + file + "\n"), std::string::npos) << file;
        EXPECT_EQ(windowFiles.find("./" + file + "\n"), std::string::npos) << file;
    }
    for (const std::string& file : window) {
        EXPECT_NE(windowFiles.find("./" + file + "\n"), std::string::npos) << file;
        EXPECT_EQ(cliFiles.find("./" + file + "\n"), std::string::npos) << file;
    }
    // Every picture the manual shows is in the package beside it.
    const std::string manual = ReadFile(Root("usr/share/doc/verbatik/verbatik.html"));
    int pictures = 0;
    for (std::size_t at = manual.find("src=\""); at != std::string::npos; at = manual.find("src=\"", at + 1)) {
        const std::string name = manual.substr(at + 5, manual.find('"', at + 5) - at - 5);
        EXPECT_TRUE(FileExists(Root("usr/share/doc/verbatik/" + name))) << name;
        ++pictures;
    }
    EXPECT_GE(pictures, 3);
}

TEST_F(Package, DependenciesComeFromTheBinaries) {
    ASSERT_NE(deb_, nullptr);
    const std::string cli = Shell("dpkg-deb -f " + *cli_ + " Depends").out;
    for (const char* library :
         {"libc6", "libpoppler126", "libpoppler-cpp0", "libdeflate0", "libsodium23", "libidn12", "libtesseract5"})
        EXPECT_NE(cli.find(library), std::string::npos) << library << " missing from: " << cli;
    const std::string window = Shell("dpkg-deb -f " + *deb_ + " Depends").out;
    for (const char* library : {"verbatik-cli (= " VBK_VERSION ")", "libqt6widgets6", "libcurl4"})
        EXPECT_NE(window.find(library), std::string::npos) << library << " missing from: " << window;
}

// What apt would install for verbatik-cli on a machine without Qt: the whole
// closure of its dependencies (every alternative, so more rather than less)
// holds no Qt package. This machine has Qt, so a simulated install alone could not tell.
TEST_F(Package, TheConsolePackagePullsInNoQt) {
    ASSERT_NE(cli_, nullptr);
    std::string names;
    for (const std::string& name : DependedOn(*cli_)) names += " " + name;
    ASSERT_FALSE(names.empty());
    const auto closure = Shell(
        "apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks "
        "--no-replaces --no-enhances" +
        names);
    ASSERT_EQ(closure.exitCode, 0) << closure.out;
    EXPECT_GT(closure.out.size(), names.size());
    std::istringstream lines(closure.out);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.find("qt"), std::string::npos) << line;
    const auto simulated = Shell("apt-get install --simulate --no-install-recommends " + *cli_);
    EXPECT_EQ(simulated.exitCode, 0) << simulated.out;
    EXPECT_EQ(simulated.out.find("qt6"), std::string::npos) << simulated.out;
}

// Names in Chinese, Japanese and Korean need a font that has them; the layout font has not.
TEST_F(Package, RecommendsTheFontsItsWindowsNeed) {
    ASSERT_NE(deb_, nullptr);
    const std::string recommends = Shell("dpkg-deb -f " + *deb_ + " Recommends").out;
    // A server draws no fonts; it reads scans with English and finds their script, and a host
    // of few page threads runs on the faster allocator.
    EXPECT_EQ(Trimmed(Shell("dpkg-deb -f " + *cli_ + " Recommends").out),
              "tesseract-ocr-eng, tesseract-ocr-osd, libmimalloc2.0");
    for (const char* font : {"fonts-wine", "fonts-noto-cjk"})
        EXPECT_NE(recommends.find(font), std::string::npos) << font << " missing from: " << recommends;
}

TEST_F(Package, UnpackedConsoleFindsItsComponentAndConverts) {
    ASSERT_NE(deb_, nullptr);
    TempDir work;
    // Only the unpacked tree's registry may answer.
    const auto r = RunProgram({Root("usr/bin/vbkconsole"), pmtest::Corpus::get().plain, work / "plain.txt"},
                              {{"VBK_COMPONENT_REGISTRY", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_TRUE(FileExists(work / "plain.txt"));
    EXPECT_NE(ReadFile(work / "plain.txt").find("The quick brown fox"), std::string::npos);
}

TEST_F(Package, UnpackedBatchFindsItsComponentAndReports) {
    ASSERT_NE(deb_, nullptr);
    TempDir work;
    const auto r =
        RunProgram({Root("usr/bin/vbkbatch"), "--report", "-", pmtest::Corpus::get().plain, "-o", work / "out"},
                   {{"VBK_COMPONENT_REGISTRY", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\"result\":0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"summary\":true,\"documents\":1,\"converted\":1,"), std::string::npos) << r.out;
}

TEST_F(Package, LintianFindsNoError) {
    ASSERT_NE(deb_, nullptr);
    const auto r = Shell("lintian --no-tag-display-limit " + *cli_ + " " + *deb_);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("\nE: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.rfind("E: ", 0), 0u) << r.out;
}

TEST_F(Package, DesktopEntryAndMetainfoValidate) {
    ASSERT_NE(deb_, nullptr);
    const std::string entry = Root("usr/share/applications/verbatik.desktop");
    const auto desktop = Shell("desktop-file-validate " + entry);
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out;
    // The validator prints warnings and hints without changing its exit code, so silence is asked
    // for as well.
    EXPECT_EQ(desktop.out, "");
    const std::string text = ReadFile(entry);
    // The newlines on both sides make each match a whole line, so a longer key or an extra value
    // does not pass.
    for (const char* line : {"\nExec=verbatik %F\n", "\nIcon=verbatik\n", "\nMimeType=application/pdf;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Without --no-net the result would depend on whether the URLs in the file can be reached.
    const auto metainfo =
        Shell("appstreamcli validate --no-net " + Root("usr/share/metainfo/org.example.verbatik.metainfo.xml"));
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out;
}

// man renders both pages from the package with groff's warnings all on, and says nothing.
TEST_F(Package, ManPagesRenderWithoutWarnings) {
    ASSERT_NE(deb_, nullptr);
    for (const char* page : {"verbatik", "vbkconsole", "vbkbatch"}) {
        const std::string file = Root(std::string("usr/share/man/man1/") + page + ".1.gz");
        const auto warnings =
            RunProgram({"/bin/sh", "-c", "MANROFFOPT=-ww MANWIDTH=80 man -l " + file + " 2>&1 >/dev/null"});
        EXPECT_EQ(warnings.exitCode, 0) << page;
        EXPECT_EQ(warnings.out, "") << page;
        const auto shown = RunProgram({"/bin/sh", "-c", "MANWIDTH=80 man -l " + file + " 2>/dev/null"});
        const bool batch = std::string(page) == "vbkbatch";
        const std::vector<const char*> sections =
            batch
                ? std::vector<const char*>{"SYNOPSIS", "OPTIONS", "REPORT", "EXIT STATUS", "MANY MACHINES", "EXAMPLES"}
                : std::vector<const char*>{"SYNOPSIS",           "SETTINGS FILE", "EXIT STATUS",
                                           "COMPONENT REGISTRY", "FILES",         "EXAMPLES"};
        for (const char* section : sections)
            EXPECT_NE(shown.out.find(section), std::string::npos) << page << ": " << section;
    }
}

}  // namespace
