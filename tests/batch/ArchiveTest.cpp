// An archive as bulk users have them: 2,000 documents and the bad ones they
// meet (missing, damaged, not a PDF, encrypted, the wrong password, one held
// past --timeout by a gate), through the real component. Every failure with
// its reason, counts by reason, pages of converted documents only; four shards,
// one killed and retried, merged by `vbkbatch report`, whose failed list feeds
// a last run.
#include "tests/batch/RealDocuments.h"

#include "tests/pagemill/PdfWriter.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

using namespace vbk::test;
using namespace vbk::batchtest;

namespace {

std::size_t CountLines(const std::string& file) {
    if (!FileExists(file)) return 0;
    const std::string text = ReadFile(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::map<std::string, std::string> ReasonsOf(const std::vector<ReportObject>& report) {
    std::map<std::string, std::string> reasons;
    for (const ReportObject& o : report)
        if (o.count("summary") == 0 && o.at("result").text != "0") reasons[o.at("input").text] = o.at("reason").text;
    return reasons;
}

class Archive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        in_ = *dir_ / "in/";
        MakeDocuments(in_, 200, 10);
        const std::string bad = in_ + "bad/";
        MakeFolders(bad);
        const std::string good = ReadFile(in_ + "d0/doc-1.pdf");
        WriteFile(bad + "damaged.pdf", "%PDF-1.4\nnothing else is right\n");
        WriteFile(bad + "notes.pdf", "plain text, no PDF at all\n");
        WriteFile(bad + "held-1.pdf", good);
        WriteFile(
            bad + "greek.pdf",
            pmtest::MakePdf({pmtest::TextPage({"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC"})}));
        for (const auto& [name, password] : {std::pair{"locked-right.pdf", "right"}, {"locked-other.pdf", "other"}}) {
            const ProcessResult r =
                RunProgram({"/usr/bin/qpdf", "--encrypt", password, "owner-" + std::string(password), "256", "--",
                            in_ + "d0/doc-2.pdf", bad + name});
            ASSERT_EQ(r.exitCode, 0) << "qpdf";
        }
        WriteFile(*dir_ / "password", "right\n");
        // The real component behind the gate; only the command line may cut the held document.
        WriteFile(*dir_ / "registry/PAGEMILL.PAGEMILLCtrl.component",
                  "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=" +
                      BuildPath("tests/lib/libvbk_test_holding_component.so") +
                      "\n[LocalServer]\nProgressTimeout=86400\nDocumentTimeout=86400\n");
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::map<std::string, std::string> Env() {
        return {{"VBK_COMPONENT_REGISTRY", *dir_ / "registry"}, {"VBK_TEST_GATE", *dir_ / "gate"}};
    }
    static std::vector<std::string> Batch(std::vector<std::string> args) {
        args.insert(args.begin(), {BuildPath("bin/vbkbatch"), "--no-progress", "--encoding", "latin1"});
        return args;
    }
    static std::vector<std::string> Inputs() { return {in_, Gone(1), Gone(2)}; }
    static std::string Gone(int n) { return in_ + "gone-" + std::to_string(n) + ".pdf"; }
    static std::string Bad(const char* name) { return in_ + "bad/" + name; }
    static std::vector<ReportObject> Report(const std::string& file) { return ReadReport(ReadFile(file)); }

    static TempDir* dir_;
    static std::string in_;
};

TempDir* Archive::dir_ = nullptr;
std::string Archive::in_;

TEST_F(Archive, EveryFailureHasItsReasonAndTheSummaryCountsThem) {
    const std::string report = *dir_ / "one.jsonl";
    std::vector<std::string> args = Batch({"--timeout", "2", "--report", report, "-o", *dir_ / "one/"});
    for (const std::string& input : Inputs()) args.push_back(input);
    EXPECT_EQ(RunProgram(args, Env()).exitCode, 1);
    std::vector<ReportObject> lines = Report(report);
    ASSERT_EQ(lines.size(), 2000u + 6 + 2 + 1);
    EXPECT_EQ(ReasonsOf(lines), (std::map<std::string, std::string>{{Gone(1), "missing"},
                                                                    {Gone(2), "missing"},
                                                                    {Bad("damaged.pdf"), "damaged"},
                                                                    {Bad("notes.pdf"), "not-pdf"},
                                                                    {Bad("held-1.pdf"), "timeout"},
                                                                    {Bad("locked-right.pdf"), "encrypted"},
                                                                    {Bad("locked-other.pdf"), "encrypted"}}));
    const ReportObject& summary = lines.back();
    EXPECT_EQ(summary.at("converted").text, "2001");
    EXPECT_EQ(summary.at("failed").text, "7");
    EXPECT_EQ(summary.at("reasons").text, R"({"damaged":1,"encrypted":2,"missing":2,"not-pdf":1,"timeout":1})");
    EXPECT_EQ(summary.at("pages").text, "2001");  // the held document had its page counted, and failed
    EXPECT_EQ(summary.at("unmapped").text, "8");  // the Greek word in Latin-1
    for (const ReportObject& o : lines) {
        if (o.count("input") == 0) continue;
        if (o.at("input").text == Bad("held-1.pdf")) {
            EXPECT_EQ(o.at("pages").text, "1");
        }
        if (o.at("input").text == Bad("greek.pdf")) {
            EXPECT_EQ(o.at("unmapped").text, "8");
        }
    }

    // With a password: one opens, the other's is wrong.
    args = Batch({"--timeout", "2", "--resume", report, "--retry-failed", "--password-file", *dir_ / "password", "-o",
                  *dir_ / "one/"});
    for (const std::string& input : Inputs()) args.push_back(input);
    EXPECT_EQ(RunProgram(args, Env()).exitCode, 1);
    const ProcessResult merged = RunProgram({BuildPath("bin/vbkbatch"), "report", "--merge", report}, Env());
    EXPECT_EQ(merged.exitCode, 1);
    lines = ReadReport(merged.out);
    EXPECT_EQ(ReasonsOf(lines).at(Bad("locked-other.pdf")), "wrong-password");
    EXPECT_EQ(ReasonsOf(lines).count(Bad("locked-right.pdf")), 0u);
    EXPECT_EQ(lines.back().at("reasons").text,
              R"({"damaged":1,"missing":2,"not-pdf":1,"timeout":1,"wrong-password":1})");
    EXPECT_EQ(lines.back().at("converted").text, "2002");
    // Pages of converted documents only. (An encrypted document's page count is
    // read before its passwords are given, in the component's call order, so
    // the sum is taken rather than assumed.)
    double pages = 0;
    for (const ReportObject& o : lines)
        if (o.count("summary") == 0 && o.at("result").text == "0") pages += std::stod(o.at("pages").text);
    EXPECT_EQ(lines.back().at("pages").text, std::to_string(static_cast<int>(pages)));
    EXPECT_GE(pages, 2001);
}

TEST_F(Archive, FourShardsOneKilledAndRetriedMergeToEveryDocumentOnce) {
    // The shard that holds the gated document cannot end while the gate is shut.
    vbk::batch::Shard heldShard;
    heldShard.count = 4;
    while (!vbk::batch::InShard("bad/held-1.pdf", heldShard)) ++heldShard.index;
    std::size_t heldShardSize = 0;
    for (const vbk::batch::Document& d : vbk::batch::ListDocuments(Inputs()).documents)
        heldShardSize += vbk::batch::InShard(d.relative, heldShard) ? 1 : 0;

    std::vector<std::string> reports;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::string report = *dir_ / ("shard-" + std::to_string(k) + ".jsonl");
        reports.push_back(report);
        std::vector<std::string> args =
            Batch({"--shard", std::to_string(k) + "/4", "--report", report, "-o", *dir_ / "shards/"});
        for (const std::string& input : Inputs()) args.push_back(input);
        if (k != heldShard.index) {
            EXPECT_EQ(RunProgram(args, Env()).exitCode, 1) << k;  // every shard meets a bad document or two
            continue;
        }
        BackgroundProgram held(args, Env());
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        // Its run line and every document but the held one.
        while (CountLines(report) < heldShardSize && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(CountLines(report), heldShardSize) << "all but the held document reported";
        ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
        EXPECT_EQ(held.wait(), -1);
    }
    // The killed shard again, its held document cut by the limit this time.
    const std::string retry = *dir_ / "shard-retry.jsonl";
    std::vector<std::string> args =
        Batch({"--shard", std::to_string(heldShard.index) + "/4", "--timeout", "2", "--resume",
               reports[heldShard.index], "--report", retry, "-o", *dir_ / "shards/"});
    for (const std::string& input : Inputs()) args.push_back(input);
    EXPECT_EQ(RunProgram(args, Env()).exitCode, 1);
    const std::vector<ReportObject> retried = Report(retry);
    ASSERT_EQ(retried.size(), 2u);
    EXPECT_EQ(retried[0].at("reason").text, "timeout");
    reports.push_back(retry);

    // A dry run of shard 3 names the documents the real one took, converts nothing, makes nothing.
    std::vector<std::string> dry = Batch({"--dry-run", "--shard", "3/4", "-o", *dir_ / "dry/"});
    for (const std::string& input : Inputs()) dry.push_back(input);
    const ProcessResult plan = RunProgram(dry, Env());
    EXPECT_EQ(plan.exitCode, 0);
    EXPECT_FALSE(FileExists(*dir_ / "dry"));
    std::set<std::string> planned, took;
    const std::vector<ReportObject> planLines = ReadReport(plan.out);
    ASSERT_EQ(planLines.size(), 2000u + 6 + 2 + 1);
    for (const ReportObject& o : planLines)
        if (o.count("summary") == 0 && o.at("skip").text.empty()) planned.insert(o.at("input").text);
    for (const std::string& file : {reports[3], heldShard.index == 3 ? retry : reports[3]})
        for (const ReportObject& o : Report(file))
            if (o.count("summary") == 0) took.insert(o.at("input").text);
    EXPECT_EQ(planned, took);
    EXPECT_EQ(planLines.back().at("convert").text, std::to_string(took.size()));
    // The shard sizes: all documents, shard 3 as large as what it took.
    std::vector<std::size_t> sizes;
    std::istringstream shardList(planLines.back().at("shards").text.substr(1));
    for (std::size_t n = 0; shardList >> n; shardList.ignore(1)) sizes.push_back(n);
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0] + sizes[1] + sizes[2] + sizes[3], 2000u + 6 + 2);
    EXPECT_EQ(sizes[3], took.size());

    std::vector<std::string> merge{BuildPath("bin/vbkbatch"), "report", "--merge"};
    merge.insert(merge.end(), reports.begin(), reports.end());
    const std::vector<ReportObject> merged = ReadReport(RunProgram(merge, Env()).out);
    std::set<std::string> named;
    for (const ReportObject& o : merged)
        if (o.count("summary") == 0) {
            EXPECT_TRUE(named.insert(o.at("input").text).second) << o.at("input").text;
        }
    EXPECT_EQ(named.size(), 2000u + 6 + 2);
    EXPECT_EQ(merged.back().at("reports").text, "5");
    EXPECT_EQ(merged.back().at("failed").text, "7");
    EXPECT_EQ(merged.back().at("converted").text, "2001");

    // The failed list feeds a last run, the gate open and the password given.
    std::vector<std::string> failed{BuildPath("bin/vbkbatch"), "report", "--failed", "-0"};
    failed.insert(failed.end(), reports.begin(), reports.end());
    WriteFile(*dir_ / "failed.list", RunProgram(failed, Env()).out);
    WriteFile(*dir_ / "gate", "");
    const std::string last = *dir_ / "last.jsonl";
    EXPECT_EQ(RunProgram(Batch({"-0", "--files-from", *dir_ / "failed.list", "--password-file", *dir_ / "password",
                                "--report", last, "-o", *dir_ / "last/"}),
                         Env())
                  .exitCode,
              1);
    std::remove((*dir_ / "gate").c_str());
    const std::vector<ReportObject> lastLines = Report(last);
    ASSERT_EQ(lastLines.size(), 8u);
    EXPECT_EQ(ReasonsOf(lastLines), (std::map<std::string, std::string>{{Gone(1), "missing"},
                                                                        {Gone(2), "missing"},
                                                                        {Bad("damaged.pdf"), "damaged"},
                                                                        {Bad("notes.pdf"), "not-pdf"},
                                                                        {Bad("locked-other.pdf"), "wrong-password"}}));
    EXPECT_EQ(lastLines.back().at("converted").text, "2");  // the held one and the one the password opens
}

}  // namespace
