// The same console runs against the scripted component in-process and as a
// local server: the component sees the same calls and the console ends the same way.
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vbk::test;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string calls;
};

Outcome RunConsole(const std::string& console, const std::string& kind, const std::string& library,
                   const std::string& target, const std::map<std::string, std::string>& script) {
    TempDir registry, work;
    WriteFile(registry / "pagemill.component",
              "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=" + kind + "\nPath=" + library + "\n");
    std::map<std::string, std::string> env = script;
    env["VBK_COMPONENT_REGISTRY"] = registry.path();
    env["VBK_SCRIPT_LOG"] = work / "calls.log";
    // One component's sequence is compared: one document at a time, as in-process.
    env["VBK_PARALLEL_DOCUMENTS"] = "1";
    const ProcessResult r = RunProgram({console, target}, env);
    return {r.exitCode, r.out, FileExists(work / "calls.log") ? ReadFile(work / "calls.log") : ""};
}

TEST(LocalServerTransparency, TheComponentSeesWhatItSeesInProcess) {
    TempDir docs;
    for (const char* name : {"a.pdf", "b.pdf", "c.PDF", "d.pdf"}) WriteFile(docs / name, "");
    const std::vector<std::map<std::string, std::string>> scripts{
        {},
        {{"VBK_SCRIPT_RESULTS", "0,-2,-4,-999"}},
        {{"VBK_SCRIPT_FAIL", "EOL@2"}},      // a refused value ends the run
        {{"VBK_SCRIPT_FAIL", "CONVERT@3"}},  // so does an error raised by CONVERT
        {{"VBK_SCRIPT_FAIL", "NUMPAGES@1"}},
    };
    const std::string console = BuildPath("bin/vbkconsole");
    const std::string library = BuildPath("tests/components/vbk_scripted_component.so");
    for (const auto& script : scripts) {
        for (const std::string& target : {docs.path(), docs / "a.pdf"}) {
            SCOPED_TRACE(target + (script.empty() ? "" : " " + script.begin()->second));
            const Outcome inProcess = RunConsole(console, "library", library, target, script);
            const Outcome served = RunConsole(console, "server", library, target, script);
            EXPECT_NE(inProcess.calls, "");
            EXPECT_EQ(served.calls, inProcess.calls);
            EXPECT_EQ(served.exitCode, inProcess.exitCode);
            EXPECT_EQ(served.out, "");
        }
    }
}

// An installed tree serves a library registered as a local server with its own host.
TEST(LocalServerTransparency, TheInstalledTreeHasItsHost) {
    TempDir prefix;
    const ProcessResult install =
        RunProgram({VBK_CMAKE_COMMAND, "--install", BuildPath(""), "--prefix", prefix.path()});
    ASSERT_EQ(install.exitCode, 0) << install.out;
    ASSERT_TRUE(FileExists(prefix / "lib/verbatik/vbkhost"));
    std::filesystem::create_directories(prefix / "lib/verbatik/components");
    std::filesystem::copy_file(BuildPath("tests/components/vbk_scripted_component.so"),
                               prefix / "lib/verbatik/scripted.so");
    WriteFile(prefix / "lib/verbatik/components/PAGEMILL.PAGEMILLCtrl.component",
              "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=../scripted.so\n");
    TempDir work;
    const ProcessResult r = RunProgram({prefix / "bin/vbkconsole", "/x.pdf"},
                                       {{"VBK_COMPONENT_REGISTRY", ""}, {"VBK_SCRIPT_LOG", work / "log"}});
    ASSERT_TRUE(FileExists(work / "log"));
    EXPECT_EQ(ReadFile(work / "log").substr(0, 28), "put PDFFILENAME text:/x.pdf\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
