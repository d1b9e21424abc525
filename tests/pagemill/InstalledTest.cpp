// The component as installed: vbkconsole from a temporary prefix finds the
// installed registration and converts a document and a folder with it.
#include "tests/pagemill/Corpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using pmtest::Corpus;
using vbk::test::FileExists;
using vbk::test::ReadFile;
using vbk::test::RunProgram;
using vbk::test::TempDir;

namespace {

const Corpus& C() {
    return Corpus::get();
}

// The suite installs once into a prefix that the tests share and only read, while SetUp writes the
// settings file anew before each test. Each test then runs the installed program as a child
// process and judges it by the files it leaves.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        // The install step copies what the build tree already holds, and --prefix sends it to the
        // temporary folder instead of the configured location.
        auto r = RunProgram({VBK_CMAKE_COMMAND, "--install", vbk::test::BuildPath(""), "--prefix", prefix_->path()});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }

    // Layout, page breaks kept, UTF-8, LF: the settings under which the text equals pdftotext -layout.
    void SetUp() override {
        const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kestrelmoor/Verbatik/";
        vbk::test::MakeFolders(folder);
        vbk::test::WriteFile(folder + "verbatik.ini",
                             "[Options]\nKeepOriginalLayout=1\nNoPageBreaks=0\nOutputEncoding=2\nEOL=1\n"
                             "MaxLineLength=0\nProduceSimpleHTML=0\nIncludeSubFolders=0\n");
    }

    // Gives the exit code, but the conversion tests ignore it and look at the output files
    // instead.
    static int Console(const std::string& pdf, const std::string& out) {
        // Only the installed tree may answer, not the build tree's registry.
        return RunProgram({prefix_->path() + "bin/vbkconsole", pdf, out}, {{"VBK_COMPONENT_REGISTRY", ""}}).exitCode;
    }

    static TempDir* prefix_;
};

TempDir* Installed::prefix_ = nullptr;

TEST_F(Installed, RegistrationAndLibraryAreInPlace) {
    const std::string registration = prefix_->path() + "lib/verbatik/components/PAGEMILL.PAGEMILLCtrl.component";
    ASSERT_TRUE(FileExists(registration));
    // The path is relative to the registration's own folder: from lib/verbatik/components,
    // ../libpagemill.so leads to lib/verbatik/libpagemill.so, the file checked next. An absolute
    // path would tie the registration to one prefix.
    EXPECT_NE(ReadFile(registration).find("Path=../libpagemill.so"), std::string::npos);
    EXPECT_TRUE(FileExists(prefix_->path() + "lib/verbatik/libpagemill.so"));
}

TEST_F(Installed, ConsoleConvertsADocument) {
    TempDir out;
    Console(C().twoColumns, out / "columns.txt");
    // Fatal, so that a missing file ends the test here and is not compared as text.
    ASSERT_TRUE(FileExists(out / "columns.txt"));
    if (pmtest::HavePdftotext()) {
        EXPECT_EQ(ReadFile(out / "columns.txt"), pmtest::Pdftotext(C().twoColumns, {"-layout"}));
    }
}

TEST_F(Installed, ConsoleConvertsAFolderAndSkipsWhatFails) {
    TempDir in, out;
    // The copies keep their file names, since the outputs expected below are named after them.
    // Pointers spare the initializer list a copy of each path.
    for (const std::string* pdf : {&C().plain, &C().accented, &C().broken, &C().manyPages, &C().notPdf})
        vbk::test::WriteFile(in / std::filesystem::path(*pdf).filename().string(), ReadFile(*pdf));
    Console(in.path(), out.path());
    for (const char* name : {"plain.txt", "accented.txt", "many.txt"}) EXPECT_TRUE(FileExists(out / name)) << name;
    // A failed input must leave no output at all; even an empty file would fail here.
    for (const char* name : {"broken.txt", "notes.txt"}) EXPECT_FALSE(FileExists(out / name)) << name;
    if (pmtest::HavePdftotext()) {
        EXPECT_EQ(ReadFile(out / "many.txt"), pmtest::Pdftotext(C().manyPages, {"-layout"}));
    }
}

}  // namespace
