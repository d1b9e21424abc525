// Limits from the command line over the registration's, and the reasons a
// host's end gives: a document that never answers, one that eats memory, one
// that crashes the host, one whose text cannot be written.
#include "batch/Batch.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vbk::test;

namespace {

TEST(BatchLimits, TheCommandLineCutsADocumentTheRegistrationWouldWaitForAndNamesWhy) {
    TempDir dir;
    // Without the command line's limits the waiting document would hold the run for a day.
    WriteFile(dir / "registry/PAGEMILL.PAGEMILLCtrl.component",
              "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" +
                  BuildPath("tests/lib/libvbk_test_server_component.so") +
                  "\n[LocalServer]\nProgressTimeout=86400\nDocumentTimeout=86400\nMemoryLimit=0\n");
    struct Case {
        const char* name;
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"a-waits.pdf", "convert:hang", "timeout"},
        {"b-eats.pdf", "convert:eat", "memory"},
        {"c-crashes.pdf", "convert:crash", "crash"},
        {"d-unwritable.pdf", "result=-3", "output"},
        {"e-fine.pdf", "pages=2", ""},
    };
    for (const Case& c : cases) WriteFile(dir / "in/" + c.name, c.script);
    const ProcessResult r = RunProgram({BuildPath("bin/vbkbatch"), "--no-progress", "--timeout", "1", "--max-memory",
                                        "256", "--report", "-", dir / "in/", "-o", dir / "out/"},
                                       {{"VBK_COMPONENT_REGISTRY", dir / "registry"}, {"VBK_PARALLEL_DOCUMENTS", "1"}});
    EXPECT_EQ(r.exitCode, 1);
    std::istringstream lines(r.out);
    std::map<std::string, std::string> reasons;
    std::string line, summary;
    while (std::getline(lines, line)) {
        std::map<std::string, vbk::batch::JsonField> fields;
        ASSERT_TRUE(vbk::batch::ParseJsonObject(line, fields)) << line;
        if (fields.count("run") != 0) continue;
        if (fields.count("summary") != 0) {
            summary = fields["reasons"].text;
            continue;
        }
        reasons[fields["input"].text.substr((dir / "in/").size())] = fields["reason"].text;
    }
    for (const Case& c : cases) EXPECT_EQ(reasons[c.name], c.reason) << c.name;
    EXPECT_EQ(summary, R"({"crash":1,"memory":1,"output":1,"timeout":1})");
}

// A host of one page thread runs on another allocator than the C library's
// where one is installed; the address space running out must still read as memory.
TEST(BatchLimits, ADocumentThatEatsMemoryIsNamedSoOnTheAllocatorOfAFewThreads) {
    TempDir dir;
    WriteFile(dir / "registry/PAGEMILL.PAGEMILLCtrl.component",
              "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" +
                  BuildPath("tests/lib/libvbk_test_server_component.so") + "\n");
    WriteFile(dir / "in/eats.pdf", "convert:eat");
    const ProcessResult r = RunProgram({BuildPath("bin/vbkbatch"), "--no-progress", "--jobs", "1", "--max-memory",
                                        "256", "--report", "-", dir / "in/", "-o", dir / "out/"},
                                       {{"VBK_COMPONENT_REGISTRY", dir / "registry"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(R"("reason":"memory")"), std::string::npos) << r.out;
}

TEST(BatchLimits, LimitsAreWholePositiveNumbers) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--timeout", "0"},
                                                 {"--timeout", "1.5"},
                                                 {"--timeout", "-1"},
                                                 {"--max-memory", "x"},
                                                 {"--max-memory", "-5"},
                                                 {"--timeout", "604801"}}) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"in", "-o", "out"});
        EXPECT_NE(vbk::batch::ParseCommandLine(all).error, "") << args[0] << " " << args[1];
    }
    const auto ok = vbk::batch::ParseCommandLine({"--timeout", "30", "--max-memory", "0", "in", "-o", "out"});
    ASSERT_EQ(ok.error, "");
    EXPECT_EQ(ok.line.timeoutSeconds, 30);
    EXPECT_EQ(ok.line.maxMemoryMiB, 0);
}

}  // namespace
