// The PAGEMILL component as a local server against documents made to hurt it:
// a decompression bomb, broken structures and hundreds of random mutations.
#include "core/ConversionCall.h"
#include "core/FolderScan.h"
#include "core/Registry.h"
#include "tests/localserver/HostilePdfs.h"
#include "tests/localserver/Processes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

using namespace vbk;
using namespace vbk::test;

namespace {

// Used both to make the mutations and to check how many documents the scan found.
constexpr int kMutations = 500;

// The documents are built once for the whole suite, since making them is costly. The tests share
// the folder and the scan order, and each writes its texts to output folders of its own.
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
        // 200 MiB of inflated text, enough to keep the engine busy past the five-second limit.
        docs.push_back(DecompressionBomb(200u << 20));
        const std::string valid = ValidPdf({"Hello valid document", "Its second page"});
        // The fixed seed gives each run the same mutations, so a failing one can be found again by
        // name.
        for (HostileDocument& d : Mutations(valid, kMutations, 20261215)) docs.push_back(std::move(d));
        for (const HostileDocument& d : docs) WriteFile(docs_() + d.name, d.bytes);
        // The document the scan meets last becomes the valid one, so it follows every hostile one.
        ScanFolder(docs_(), 0, [](const std::string& pdf) { order.push_back(pdf); });
        // The file keeps its name and only its bytes change, so the number of documents stays the
        // same. Its name may therefore be that of a mutation.
        WriteFile(order.back(), valid);
        // The same bytes alone in a folder, to give the text that the crowded run must match.
        WriteFile(*folder / "clean/valid.pdf", valid);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    // Ends in a slash, as file names are appended to it directly.
    static std::string registry() { return *folder / "components/"; }
    static std::string docs_() { return *folder / "docs/"; }
    // Swaps the folder and the four characters of ".pdf", so docs/mutation-007.pdf is looked for
    // as mutation-007.txt. A missing text gives an empty string, so a caller's comparison fails
    // instead of the read.
    static std::string TextOf(const std::string& pdf, const std::string& outFolder) {
        const std::string name = pdf.substr(pdf.rfind('/') + 1);
        const std::string path = outFolder + name.substr(0, name.size() - 4) + ".txt";
        return FileExists(path) ? ReadFile(path) : "";
    }
    // The registry variable goes into the program's environment, where it also serves as the mark
    // by which its processes are found later.
    static ProcessResult Console(const std::string& target, const std::string& out) {
        return RunProgram({BuildPath("bin/vbkconsole"), target, out}, {{"VBK_COMPONENT_REGISTRY", registry()}});
    }

    static inline TempDir* folder = nullptr;
    static inline std::vector<std::string> order;
};

TEST_F(HostileSet, EveryDocumentGetsAResultCode) {
    // Ten structures, the bomb and 500 mutations make 511. Fewer would mean that two documents
    // shared a name and one overwrote the other, or that the scan missed some.
    ASSERT_EQ(order.size(), MalformedStructures().size() + 1 + kMutations);
    ::setenv("VBK_COMPONENT_REGISTRY", registry().c_str(), 1);
    CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
    ::unsetenv("VBK_COMPONENT_REGISTRY");
    ASSERT_EQ(created.status, CreateStatus::Created) << created.detail;
    const std::set<std::int32_t> codes{0, -1, -2, -3, -4, -5, -999};
    const std::string out = *folder / "out-direct/";
    MakeFolders(out);
    std::map<std::int32_t, int> tally;
    std::map<std::string, std::int32_t> results;
    // One component object takes all the documents in turn, so harm done by one would show in the
    // results of those after it.
    for (const std::string& pdf : order) {
        // 1 is not among the accepted codes, so a call that throws fails the check below too.
        std::int32_t result = 1;
        EXPECT_NO_THROW(result = ConvertDocument(*created.object, {pdf, out, "", ""}, ConversionOptions{})) << pdf;
        EXPECT_TRUE(codes.count(result)) << pdf << " answered " << result;
        ++tally[result];
        results[pdf] = result;
    }
    EXPECT_EQ(results[order.back()], 0) << "the valid document after the hostile ones";
    // Depends on the five-second limit written into the component's registration.
    EXPECT_EQ(results[docs_() + "bomb.pdf"], -5) << "the bomb is stopped by the time limit";
    for (const auto& [code, count] : tally) std::printf("result %5d: %d documents\n", code, count);
}

TEST_F(HostileSet, TheConsoleFinishesAndTheValidDocumentConvertsAsAlone) {
    const std::string clean = *folder / "clean-out/";
    const std::string out = *folder / "out-console/";
    MakeFolders(clean);
    MakeFolders(out);
    // Only -1, no normal end, is refused; other exit codes pass here, and the text is what counts.
    ASSERT_NE(Console(*folder / "clean/valid.pdf", clean).exitCode, -1);
    const std::string reference = TextOf(*folder / "clean/valid.pdf", clean);
    // Checked before the comparison below, because two missing texts would both be empty and so
    // equal.
    ASSERT_NE(reference.find("Hello valid document"), std::string::npos) << reference;

    const ProcessResult run = Console(docs_(), out);
    ASSERT_NE(run.exitCode, -1) << "vbkconsole did not finish normally";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(TextOf(order.back(), out), reference);
    const std::string mark = "VBK_COMPONENT_REGISTRY=" + registry();
    // Hosts may take a moment to end after the console, so they get up to 1000 waits of 10 ms,
    // about ten seconds.
    for (int i = 0; i < 1000 && !ProcessesWithEnvironment(mark).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessesWithEnvironment(mark).empty()) << "a host outlived vbkconsole";
}

// No page to read is a damaged document, in vbkconsole and vbkbatch alike: no
// text, the failure counted; blank pages are read and convert.
TEST(WithoutAPageToRead, FailsInTheConsoleAndTheBatchWithNoText) {
    TempDir folder;
    MakeFolders(folder / "docs");
    std::vector<std::string> inputs;
    for (const HostileDocument& d : WithoutAPageToRead()) {
        WriteFile(folder / "docs/" + d.name, d.bytes);
        inputs.push_back(folder / "docs/" + d.name);
    }
    const std::string blank = inputs.back();
    for (const std::string& pdf : inputs) {
        const std::string text = folder / "console.txt";
        const ProcessResult r = RunProgram({BuildPath("bin/vbkconsole"), pdf, text}, {{"VBK_COMPONENT_REGISTRY", ""}});
        EXPECT_EQ(r.exitCode, pdf == blank ? 0 : 1) << pdf;
        EXPECT_EQ(FileExists(text), pdf == blank) << pdf;
        std::remove(text.c_str());
    }
    std::vector<std::string> args{BuildPath("bin/vbkbatch")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", folder / "out/", "--report", folder / "report.jsonl"});
    EXPECT_EQ(RunProgram(args, {{"VBK_COMPONENT_REGISTRY", ""}}).exitCode, 1);
    const std::string report = ReadFile(folder / "report.jsonl");
    for (const std::string& pdf : inputs) {
        const std::string line = report.substr(report.find("\"" + pdf + "\""));
        const std::string result = pdf == blank ? "\"result\":0" : "\"result\":-2";
        EXPECT_NE(line.substr(0, line.find('\n')).find(result), std::string::npos) << line.substr(0, line.find('\n'));
    }
    std::size_t texts = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "out"))
        texts += entry.is_regular_file() && entry.path().extension() == ".txt" ? 1 : 0;
    EXPECT_EQ(texts, 1u) << "only the blank pages' text";
}

// A content stream in a picture's filter is refused whatever the memory: the
// same text from the page's other stream every time, under the default limit
// of the host's memory and under 1 GiB (where poppler could not even allocate
// the bitmap). Read as operators, the bitmap keeps a page going for far longer
// than the ten seconds allowed here; the benchmark times it.
TEST(BitmapBomb, ConvertsTheSameWhateverTheMemory) {
    TempDir folder;
    const HostileDocument bomb = BitmapBomb();
    WriteFile(folder / bomb.name, bomb.bytes);
    for (const char* limit : {"", "MemoryLimit=1024\n"}) {
        const std::string registry = folder / (std::string("components") + (*limit ? "-1g/" : "/"));
        MakeFolders(registry);
        WriteFile(registry + "PAGEMILL.PAGEMILLCtrl.component",
                  std::string("[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=") + VBK_PAGEMILL_LIBRARY +
                      "\n[LocalServer]\nProgressTimeout=10\n" + limit);
        for (int run = 0; run < 3; ++run) {
            const std::string out = folder / ("out-" + std::to_string(run) + (*limit ? "-1g" : "") + ".txt");
            const ProcessResult r = RunProgram({BuildPath("bin/vbkconsole"), folder / bomb.name, out},
                                               {{"VBK_COMPONENT_REGISTRY", registry}});
            EXPECT_EQ(r.exitCode, 0) << limit << " run " << run;
            const std::string text = FileExists(out) ? ReadFile(out) : "";
            EXPECT_EQ(text.substr(0, text.find_first_of("\r\n")), kBitmapBombText) << limit << " run " << run;
        }
    }
}

// The host killed from outside while it works on the bomb: only the bomb is lost,
// every other document of the folder converts, before it or after it.
TEST(HostKilled, CostsExactlyTheDocumentInHand) {
    TempDir folder;
    MakeFolders(folder / "docs");
    MakeFolders(folder / "out");
    MakeFolders(folder / "components");
    const std::string registry = folder / "components/";
    WriteFile(registry + "PAGEMILL.PAGEMILLCtrl.component",
              std::string("[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=") + VBK_PAGEMILL_LIBRARY +
                  "\n[LocalServer]\nProgressTimeout=600\n");  // only the kill may stop the bomb
    const HostileDocument bomb = DecompressionBomb(200u << 20);
    WriteFile(folder / "docs/" + bomb.name, bomb.bytes);
    // An earlier conversion's text of the same document must survive the killed attempt.
    const std::string bombText = folder / "out/" + bomb.name.substr(0, bomb.name.size() - 4) + ".txt";
    // Written before the console starts, so that a failed attempt has something to lose.
    WriteFile(bombText, "previous text\n");
    std::vector<std::string> valid;
    for (int i = 0; i < 12; ++i) {
        valid.push_back("valid-" + std::to_string(i));
        WriteFile(folder / "docs/" + valid.back() + ".pdf", ValidPdf({"Document " + std::to_string(i)}));
    }
    ProcessResult run;
    // RunProgram returns only when the console has ended, so it runs on its own thread while this
    // one looks for the host. The result belongs to that thread until the join.
    std::thread console([&] {
        run = RunProgram({BuildPath("bin/vbkconsole"), folder / "docs/", folder / "out/"},
                         {{"VBK_COMPONENT_REGISTRY", registry}});
    });
    // The valid documents take milliseconds; a host that has worked for a second is on the bomb.
    const std::string mark = "VBK_COMPONENT_REGISTRY=" + registry;
    pid_t host = 0;
    // Gives up after 6000 waits of 10 ms, about a minute. The console carries the mark too, so it
    // is the processor time, not the mark, that picks out the host.
    for (int i = 0; i < 6000 && host == 0; ++i) {
        for (pid_t pid : ProcessesWithEnvironment(mark))
            if (CpuSeconds(pid) > 1.0) host = pid;
        if (host == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Must not end the test here: leaving with the thread not yet joined would terminate the whole
    // program.
    EXPECT_GT(host, 0);
    // The guard matters, since kill with 0 would signal this test's own process group.
    if (host > 0) ::kill(host, SIGKILL);
    console.join();
    EXPECT_NE(run.exitCode, -1);
    EXPECT_EQ(ReadFile(bombText), "previous text\n");
    // Anything but a text here would be an unfinished file of the killed conversion.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "out"))
        EXPECT_EQ(entry.path().extension(), ".txt") << "left behind: " << entry.path();
    for (const std::string& name : valid) {
        const std::string text =
            FileExists(folder / "out/" + name + ".txt") ? ReadFile(folder / "out/" + name + ".txt") : "";
        // The number after "valid-" is the one in the page's text: valid-7 must contain "Document
        // 7".
        EXPECT_NE(text.find("Document " + name.substr(6)), std::string::npos) << name;
    }
}

}  // namespace
