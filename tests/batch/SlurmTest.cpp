// The recipes of the README run for real: a Slurm job array on a one-node
// cluster this test starts (and stops), and GNU parallel on this machine.
#include "tests/batch/RealDocuments.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <sstream>

using namespace vbk::test;
using namespace vbk::batchtest;

namespace {

bool Installed(const char* program) {
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
        if (::access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::string SourcePath(const std::string& relative) {
    return std::string(std::getenv("VBK_SOURCE_DIR")) + "/" + relative;
}

std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> env = RealComponentEnvironment();
    env["PATH"] = BuildPath("bin") + ":" + std::getenv("PATH");
    return env;
}

// A folder of real documents with one broken, the text of a local run of the
// mended folder, and the inputs by path.
class Recipe : public ::testing::Test {
protected:
    void SetUp() override {
        pdfs = work / "pdfs/";
        for (const std::string& relative : MakeDocuments(pdfs, 30, 3)) inputs.insert(pdfs + relative);
        mended = work / "mended.pdf";
        WriteFile(mended, ReadFile(pdfs + "d1/doc-7.pdf"));
        broken = pdfs + "d1/doc-7.pdf";
        const ProcessResult local =
            RunProgram({BuildPath("bin/vbkbatch"), "--no-progress", pdfs, "-o", work / "local/"}, Environment());
        ASSERT_EQ(local.exitCode, 0);
        reference = Tree(work / "local/");
        ASSERT_EQ(reference.size(), inputs.size());
        WriteFile(broken, "%PDF-1.4\nnothing else is right\n");
    }

    static void ExpectEachOnce(const Tally& tally, const std::set<std::string>& inputs, bool brokenFails,
                               const std::string& broken) {
        std::set<std::string> named;
        for (const auto& [input, times] : tally.converted) {
            EXPECT_EQ(times, 1) << input;
            named.insert(input);
        }
        for (const auto& [input, times] : tally.failed) {
            EXPECT_EQ(times, 1) << input;
            EXPECT_TRUE(named.insert(input).second) << input << " both converted and failed";
        }
        EXPECT_EQ(named, inputs);
        EXPECT_EQ(tally.failed.size(), brokenFails ? 1u : 0u);
        if (brokenFails) {
            EXPECT_EQ(tally.failed.count(broken), 1u);
        }
    }

    TempDir work;
    std::string pdfs, mended, broken;
    std::set<std::string> inputs;
    std::map<std::string, std::string> reference;
};

TEST_F(Recipe, SlurmJobArrayOnAOneNodeCluster) {
    if (::geteuid() != 0) GTEST_SKIP() << "slurmd runs jobs as root only when started by root";
    for (const char* program : {"munged", "slurmctld", "slurmd", "sbatch", "sinfo"})
        if (!Installed(program)) GTEST_SKIP() << program << " is missing (Debian packages slurm-wlm and munge)";
    const ProcessResult run = RunProgram(
        {"/bin/bash", SourcePath("tests/batch/slurm-recipe.sh"), work / "run", pdfs, work / "texts/", mended, broken},
        Environment());
    // The three daemons were started and are gone.
    std::istringstream pids(FileExists(work / "run/cluster/pids") ? ReadFile(work / "run/cluster/pids") : "");
    int daemons = 0;
    for (pid_t pid = 0; pids >> pid; ++daemons) EXPECT_NE(::kill(pid, 0), 0) << "daemon " << pid << " still runs";
    EXPECT_EQ(daemons, 3);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The first submission: every document in exactly one task's report; the broken one failed.
    EXPECT_NE(ReadFile(work / "run/round1.rc"), "0\n");
    const std::vector<ReportObject> first = ReadReport(ReadFile(work / "run/all1.jsonl"));
    EXPECT_EQ(Count(first).summaries, 1);  // merged: one entry a document, one summary
    EXPECT_EQ(first.back().at("reports").text, "4");
    EXPECT_EQ(first.back().at("failed").text, "1");
    ExpectEachOnce(Count(first), inputs, true, broken);
    // Resubmitted with the merged report: only the mended document is converted.
    EXPECT_EQ(ReadFile(work / "run/round2.rc"), "0\n");
    const Tally second = Count(ReadReport(ReadFile(work / "run/all2.jsonl")));
    EXPECT_EQ(second.summaries, 1);
    ASSERT_EQ(second.converted.size(), 1u);
    EXPECT_EQ(second.converted.begin()->first, broken);
    EXPECT_EQ(Tree(work / "texts/"), reference);
}

TEST_F(Recipe, GnuParallelResumesAndRetriesWithTheSameCommand) {
    if (!Installed("parallel")) GTEST_SKIP() << "GNU parallel is missing (Debian package parallel)";
    const std::vector<std::string> command{
        "/bin/bash",     SourcePath("batch/recipes/vbkbatch-parallel.sh"), "4", ":", pdfs, work / "texts/",
        work / "reports"};
    // One shard failed one document: parallel counts one failed shard.
    EXPECT_EQ(RunProgram(command, Environment()).exitCode, 1);
    const std::string shards = work / "reports/shard-0.jsonl " + work / "reports/shard-1.jsonl " +
                               work / "reports/shard-2.jsonl " + work / "reports/shard-3.jsonl";
    const auto merged = [&] {
        const ProcessResult r = RunProgram({"/bin/sh", "-c", "vbkbatch report --merge " + shards}, Environment());
        return ReadReport(r.out);
    };
    ExpectEachOnce(Count(merged()), inputs, true, broken);
    // Again as it was: every shard resumes from its report and converts nothing.
    EXPECT_EQ(RunProgram(command, Environment()).exitCode, 1);
    EXPECT_EQ(Count(merged()).failed.count(broken), 1u);
    // Mended and retried: only that document is converted again.
    WriteFile(broken, ReadFile(mended));
    std::vector<std::string> retry = command;
    retry.push_back("retry");
    EXPECT_EQ(RunProgram(retry, Environment()).exitCode, 0);
    const std::vector<ReportObject> all = merged();
    ExpectEachOnce(Count(all), inputs, false, broken);
    std::size_t entries = 0;
    for (int k = 0; k < 4; ++k)
        entries += ReadReport(ReadFile(work / ("reports/shard-" + std::to_string(k) + ".jsonl"))).size();
    EXPECT_EQ(entries, inputs.size() + 1 + 3 * 4);  // one retry, three summaries a shard
    EXPECT_EQ(Tree(work / "texts/"), reference);
}

TEST_F(Recipe, GnuParallelOneShardPerHost) {
    if (!Installed("parallel")) GTEST_SKIP() << "GNU parallel is missing (Debian package parallel)";
    WriteFile(broken, ReadFile(mended));
    // ":" is this machine without SSH: the four shards run here one after the other.
    const ProcessResult run = RunProgram({"/bin/bash", SourcePath("batch/recipes/vbkbatch-parallel.sh"), "4", ":", pdfs,
                                          work / "texts/", work / "reports"},
                                         Environment());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<ReportObject> merged;
    for (int k = 0; k < 4; ++k) {
        const std::vector<ReportObject> shard =
            ReadReport(ReadFile(work / ("reports/shard-" + std::to_string(k) + ".jsonl")));
        EXPECT_GT(shard.size(), 1u) << k;
        merged.insert(merged.end(), shard.begin(), shard.end());
    }
    ExpectEachOnce(Count(merged), inputs, false, broken);
    EXPECT_EQ(Tree(work / "texts/"), reference);
}

TEST(Recipes, TheManualsShowTheRecipesTheTestsRun) {
    const std::string readme = ReadFile(SourcePath("README.md"));
    const std::string man = ReadFile(SourcePath("resources/man/vbkbatch.1"));
    for (const char* recipe : {"batch/recipes/vbkbatch-slurm.sh", "batch/recipes/vbkbatch-parallel.sh"}) {
        const std::string text = ReadFile(SourcePath(recipe));
        EXPECT_NE(readme.find(text), std::string::npos) << recipe << " differs in README.md";
        // In the man page as roff writes it: backslashes as \e, minus signs as \-.
        std::string roff;
        for (const char c : text)
            roff += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roff), std::string::npos) << recipe << " differs in vbkbatch.1";
    }
}

}  // namespace
