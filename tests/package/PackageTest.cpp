// The Debian package as a user gets it: made by cpack from this build tree,
// unpacked into a temporary folder, its programs run from there, and the
// Debian and desktop checkers run on what it holds.
#include "tests/pagemill/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    return RunProgram({"/bin/sh", "-c", command + " 2>&1"});
}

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
        ASSERT_TRUE(FileExists(*deb_)) << made.out;
        const auto unpacked = Shell("dpkg-deb -x " + *deb_ + " " + (*out_ / "root"));
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
    }
    static void TearDownTestSuite() {
        delete deb_;
        deb_ = nullptr;
        delete out_;
        out_ = nullptr;
    }
    static std::string Root(const std::string& relative) { return *out_ / ("root/" + relative); }

    static inline TempDir* out_ = nullptr;
    static inline std::string* deb_ = nullptr;
};

TEST_F(Package, HoldsTheProgramsAndEverythingTheDesktopNeeds) {
    ASSERT_NE(deb_, nullptr);
    std::vector<std::string> files = {
        "usr/bin/verbatik",
        "usr/bin/vbkconsole",
        "usr/bin/vbkbatch",
        "usr/lib/verbatik/vbkhost",
        "usr/lib/verbatik/libpagemill.so",
        "usr/lib/verbatik/components/PAGEMILL.PAGEMILLCtrl.component",
        "usr/share/applications/verbatik.desktop",
        "usr/share/metainfo/org.example.verbatik.metainfo.xml",
        "usr/share/icons/hicolor/scalable/apps/verbatik.svg",
        "usr/share/man/man1/verbatik.1.gz",
        "usr/share/man/man1/vbkconsole.1.gz",
        "usr/share/man/man1/vbkbatch.1.gz",
        "usr/share/doc/verbatik/examples/vbkbatch-slurm.sh",
        "usr/share/doc/verbatik/examples/vbkbatch-parallel.sh",
        "usr/share/doc/verbatik/verbatik.html",
        "usr/share/doc/verbatik/copyright",
        "usr/share/doc/verbatik/changelog.gz",
    };
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files.push_back("usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/verbatik.png");
    for (const std::string& file : files) EXPECT_TRUE(FileExists(Root(file))) << file;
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
    const std::string depends = Shell("dpkg-deb -f " + *deb_ + " Depends").out;
    for (const char* library : {"libc6", "libqt6widgets6", "libpoppler126", "libpoppler-cpp0", "libdeflate0", "libsodium23",
                                "libcurl4", "libtesseract5"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
}

// Names in Chinese, Japanese and Korean need a font that has them; the layout font has not.
TEST_F(Package, RecommendsTheFontsItsWindowsNeed) {
    ASSERT_NE(deb_, nullptr);
    const std::string recommends = Shell("dpkg-deb -f " + *deb_ + " Recommends").out;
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
    const auto r = RunProgram({Root("usr/bin/vbkbatch"), "--report", "-", pmtest::Corpus::get().plain, "-o", work / "out"},
                              {{"VBK_COMPONENT_REGISTRY", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\"result\":0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"summary\":true,\"documents\":1,\"converted\":1,"), std::string::npos) << r.out;
}

TEST_F(Package, LintianFindsNoError) {
    ASSERT_NE(deb_, nullptr);
    const auto r = Shell("lintian --no-tag-display-limit " + *deb_);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("\nE: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.rfind("E: ", 0), 0u) << r.out;
}

TEST_F(Package, DesktopEntryAndMetainfoValidate) {
    ASSERT_NE(deb_, nullptr);
    const std::string entry = Root("usr/share/applications/verbatik.desktop");
    const auto desktop = Shell("desktop-file-validate " + entry);
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out;
    EXPECT_EQ(desktop.out, "");
    const std::string text = ReadFile(entry);
    for (const char* line : {"\nExec=verbatik %F\n", "\nIcon=verbatik\n", "\nMimeType=application/pdf;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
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
            batch ? std::vector<const char*>{"SYNOPSIS", "OPTIONS", "REPORT", "EXIT STATUS", "MANY MACHINES", "EXAMPLES"}
                  : std::vector<const char*>{"SYNOPSIS", "SETTINGS FILE", "EXIT STATUS", "COMPONENT REGISTRY", "FILES",
                                             "EXAMPLES"};
        for (const char* section : sections)
            EXPECT_NE(shown.out.find(section), std::string::npos) << page << ": " << section;
    }
}

}  // namespace
