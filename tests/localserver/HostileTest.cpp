// The PAGEMILL component as a local server against documents made to hurt it:
// a decompression bomb, broken structures and hundreds of random mutations.
#include "core/ConversionCall.h"
#include "core/FolderScan.h"
#include "core/Registry.h"
#include "tests/localserver/HostilePdfs.h"
#include "tests/localserver/Processes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

using namespace vbk;
using namespace vbk::test;

namespace {

constexpr int kMutations = 500;

class HostileSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempDir;
        MakeFolders(*folder / "docs");
        MakeFolders(*folder / "clean");
        MakeFolders(*folder / "components");
        // The bomb costs its limit in every run; five seconds keep the suite short.
        WriteFile(registry() + "PAGEMILL.PAGEMILLCtrl.component",
                  std::string("[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=") + VBK_PAGEMILL_LIBRARY +
                      "\n[LocalServer]\nProgressTimeout=5\n");
        std::vector<HostileDocument> docs = MalformedStructures();
        docs.push_back(DecompressionBomb(200u << 20));
        const std::string valid = ValidPdf({"Hello valid document", "Its second page"});
        for (HostileDocument& d : Mutations(valid, kMutations, 20261215)) docs.push_back(std::move(d));
        for (const HostileDocument& d : docs) WriteFile(docs_() + d.name, d.bytes);
        // The document the scan meets last becomes the valid one, so it follows every hostile one.
        ScanFolder(docs_(), 0, [](const std::string& pdf) { order.push_back(pdf); });
        WriteFile(order.back(), valid);
        WriteFile(*folder / "clean/valid.pdf", valid);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static std::string registry() { return *folder / "components/"; }
    static std::string docs_() { return *folder / "docs/"; }
    static std::string TextOf(const std::string& pdf, const std::string& outFolder) {
        const std::string name = pdf.substr(pdf.rfind('/') + 1);
        const std::string path = outFolder + name.substr(0, name.size() - 4) + ".txt";
        return FileExists(path) ? ReadFile(path) : "";
    }
    static ProcessResult Console(const std::string& target, const std::string& out) {
        return RunProgram({BuildPath("bin/vbkconsole"), target, out}, {{"VBK_COMPONENT_REGISTRY", registry()}});
    }

    static inline TempDir* folder = nullptr;
    static inline std::vector<std::string> order;
};

TEST_F(HostileSet, EveryDocumentGetsAResultCode) {
    ASSERT_EQ(order.size(), MalformedStructures().size() + 1 + kMutations);
    ::setenv("VBK_COMPONENT_REGISTRY", registry().c_str(), 1);
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
    ::unsetenv("VBK_COMPONENT_REGISTRY");
    ASSERT_EQ(created.status, CreateStatus::Created) << created.detail;
    const std::set<std::int32_t> codes{0, -1, -2, -3, -4, -5, -999};
    const std::string out = *folder / "out-direct/";
    MakeFolders(out);
    std::map<std::int32_t, int> tally;
    std::int32_t last = 1;
    for (const std::string& pdf : order) {
        std::int32_t result = 1;
        EXPECT_NO_THROW(result = ConvertDocument(*created.object, {pdf, out, "", ""}, ConversionOptions{})) << pdf;
        EXPECT_TRUE(codes.count(result)) << pdf << " answered " << result;
        ++tally[result];
        last = result;
    }
    EXPECT_EQ(last, 0) << "the valid document after the hostile ones";
    EXPECT_EQ(TextOf(docs_() + "bomb.pdf", out), "");
    for (const auto& [code, count] : tally) std::printf("result %5d: %d documents\n", code, count);
}

TEST_F(HostileSet, TheConsoleFinishesAndTheValidDocumentConvertsAsAlone) {
    const std::string clean = *folder / "clean-out/";
    const std::string out = *folder / "out-console/";
    MakeFolders(clean);
    MakeFolders(out);
    ASSERT_NE(Console(*folder / "clean/valid.pdf", clean).exitCode, -1);
    const std::string reference = TextOf(*folder / "clean/valid.pdf", clean);
    ASSERT_NE(reference.find("Hello valid document"), std::string::npos) << reference;

    const ProcessResult run = Console(docs_(), out);
    ASSERT_NE(run.exitCode, -1) << "vbkconsole did not finish normally";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(TextOf(order.back(), out), reference);
    const std::string mark = "VBK_COMPONENT_REGISTRY=" + registry();
    for (int i = 0; i < 1000 && !ProcessesWithEnvironment(mark).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessesWithEnvironment(mark).empty()) << "a host outlived vbkconsole";
}

}  // namespace
