// Installs the build into a temporary prefix and runs the installed console program from there.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

using namespace vbk::test;

namespace {

// Both tests share one installed tree, made before the first test and deleted after the last, so
// whatever one test leaves in the tree the other may find.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix = new TempDir;
        const ProcessResult r = RunProgram({VBK_CMAKE_COMMAND, "--install", BuildPath(""), "--prefix", prefix->path()});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }
    static inline TempDir* prefix = nullptr;
};

TEST_F(Installed, ConsoleProgramIsThere) {
    const ProcessResult r = RunProgram({*prefix / "bin/vbkconsole"});
    EXPECT_EQ(r.exitCode, 0);
    // The 10 characters are a line end, USAGE: and another line end, 2 + 6 + 2; the text after
    // them is left open.
    EXPECT_EQ(r.out.substr(0, 10), "\r\nUSAGE:\r\n");
}

TEST_F(Installed, FindsComponentsRegisteredInItsOwnTree) {
    // A component dropped into the installed tree's registry is found with nothing set in the environment.
    const std::string registry = *prefix / "lib/verbatik/components/";
    std::filesystem::create_directories(registry);
    std::filesystem::copy_file(BuildPath("tests/components/vbk_scripted_component.so"),
                               *prefix / "lib/verbatik/scripted.so", std::filesystem::copy_options::overwrite_existing);
    // An entry already there is set aside under another name and moved back right after the
    // program has run, before the checks, because a failing ASSERT would leave the test early.
    const std::string saved = registry + "PAGEMILL.PAGEMILLCtrl.component.saved";
    const std::string reg = registry + "PAGEMILL.PAGEMILLCtrl.component";
    if (FileExists(reg)) std::filesystem::rename(reg, saved);
    // The path counts from the registry folder, so ../scripted.so names the
    // lib/verbatik/scripted.so copied above.
    WriteFile(reg, "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=../scripted.so\n");
    TempDir work;
    const ProcessResult r = RunProgram({*prefix / "bin/vbkconsole", "/x.pdf"},
                                       {{"VBK_COMPONENT_REGISTRY", ""}, {"VBK_SCRIPT_LOG", work / "log"}});
    if (FileExists(saved)) std::filesystem::rename(saved, reg);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(FileExists(work / "log"));
    EXPECT_EQ(ReadFile(work / "log").substr(0, 28), "put PDFFILENAME text:/x.pdf\n");
}

}  // namespace
