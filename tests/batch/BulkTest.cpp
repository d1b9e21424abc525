// 2,000 small documents through the real component: one run reports every
// one; a run killed after about half and resumed converts each exactly once
// and leaves no partial text; four shards cover the input exactly once. And the
// bad documents the real component meets.
#include "tests/batch/RealDocuments.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

// Runs the built vbkbatch program as a child process over 2,000 generated documents and judges it
// by its exit code, its report and the texts it leaves. The suite makes the documents once and
// converts them in one complete run, whose output tree is the reference for the tests that kill,
// resume and shard. Those tests write to folders and reports of their own beside the reference, so
// they do not disturb each other. Start launches a run without waiting, so that a test can kill
// it; RunBatch waits for the end.
extern char** environ;

using namespace vbk::test;
using namespace vbk::batchtest;

namespace {

// Ten folders, d0 to d9, each hold the same 200 documents, so 2,000 inputs come from only 200
// different texts.
constexpr int kDistinct = 200;
constexpr int kCopies = 10;
constexpr std::size_t kDocuments = kDistinct * kCopies;

// Counts line breaks, so a line still being written is left out. A missing file counts as zero
// because the kill test polls the report before the run may have created it.
std::size_t CountLines(const std::string& file) {
    if (!FileExists(file)) return 0;
    const std::string text = ReadFile(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// vbkbatch started in the background, standard error to a file; the real component.
pid_t Start(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<std::string> all{BuildPath("bin/vbkbatch")};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer to the strings in all, so they are taken only after the last insertion,
    // which could move the strings, and all has to live until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An empty standard input keeps the child from waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::unsetenv("VBK_COMPONENT_REGISTRY");
    pid_t pid = -1;
    // The child gets this process's environment, from which VBK_COMPONENT_REGISTRY has just been
    // removed, so that setting cannot redirect it. The call returns its error number directly.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Follows the shell's convention for a child ended by a signal, 128 plus its number, so SIGKILL
// gives 137.
int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunBatch(const std::vector<std::string>& args, const std::string& errFile) {
    return Wait(Start(args, errFile));
}

// One folder of documents and one complete run, shared by the tests.
class Bulk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        in_ = *dir_ / "in/";
        MakeDocuments(in_, kDistinct, kCopies);
        const auto start = std::chrono::steady_clock::now();
        // The result is only stored here; the first test checks it.
        referenceExit_ =
            RunBatch({"--progress", "--report", *dir_ / "ref.jsonl", in_, "-o", *dir_ / "ref/"}, *dir_ / "ref.err");
        referenceSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Maps each text's path below the output folder to its content, so runs into different
        // folders can be compared directly.
        reference_ = new std::map<std::string, std::string>(Tree(*dir_ / "ref/"));
    }
    static void TearDownTestSuite() {
        delete reference_;
        delete dir_;
    }

    static std::string Input(const std::string& relative) { return in_ + relative; }
    // Builds the expected names independently of the reports, from d0/doc-0.pdf to d9/doc-199.pdf,
    // with the input folder in front as the reports spell them.
    static std::set<std::string> AllInputs() {
        std::set<std::string> all;
        for (int c = 0; c < kCopies; ++c)
            for (int d = 0; d < kDistinct; ++d)
                all.insert(Input("d" + std::to_string(c) + "/doc-" + std::to_string(d) + ".pdf"));
        return all;
    }
    // The count per input finds documents converted twice; comparing the sets finds those left out
    // and those that do not belong.
    static void ExpectEachConvertedOnce(const Tally& tally) {
        EXPECT_TRUE(tally.failed.empty());
        std::set<std::string> inputs;
        for (const auto& [input, times] : tally.converted) {
            EXPECT_EQ(times, 1) << input;
            inputs.insert(input);
        }
        EXPECT_EQ(inputs, AllInputs());
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::string in_;
    // Starts at -1 so that a reference run that never happened cannot pass for a success.
    static inline int referenceExit_ = -1;
    static inline double referenceSeconds_ = 0;
    static inline std::map<std::string, std::string>* reference_ = nullptr;
};

TEST_F(Bulk, OneRunReportsEveryDocumentOnce) {
    EXPECT_EQ(referenceExit_, 0);
    const std::vector<ReportObject> report = ReadReport(ReadFile(*dir_ / "ref.jsonl"));
    // One object for each document and one for the summary, which comes last.
    ASSERT_EQ(report.size(), kDocuments + 1);
    const Tally tally = Count(report);
    ExpectEachConvertedOnce(tally);
    EXPECT_EQ(tally.summaries, 1);
    EXPECT_EQ(report.back().at("documents").text, std::to_string(kDocuments));
    EXPECT_EQ(report.back().at("converted").text, std::to_string(kDocuments));
    // Each document has one page, so the page total equals the number of documents.
    EXPECT_EQ(report.back().at("pages").text, std::to_string(kDocuments));
    // Every text where its document's relative path says, and a real text.
    ASSERT_EQ(reference_->size(), kDocuments);
    EXPECT_NE(reference_->at("d7/doc-123.txt").find("Document 123 of a bulk run"), std::string::npos);
    // Copies of one document must give the same text whichever folder they are in.
    EXPECT_EQ(reference_->at("d7/doc-123.txt"), reference_->at("d0/doc-123.txt"));
    // The reported size must match the text on disk. The output path loses the folder in front,
    // which leaves the key used in the reference.
    EXPECT_EQ(std::to_string(std::stoull(report[0].at("bytes").text)),
              std::to_string(reference_->at(report[0].at("output").text.substr((*dir_ / "ref/").size())).size()));
}

TEST_F(Bulk, ProgressLinesComeAtMostTenTimesASecond) {
    const std::string progress = ReadFile(*dir_ / "ref.err");
    const std::size_t lines = CountLines(*dir_ / "ref.err");
    EXPECT_GE(lines, 2u);
    // The default interval of 100 milliseconds allows ten lines a second, with two to spare: a run
    // of 1.5 seconds may write at most 17.
    EXPECT_LE(static_cast<double>(lines), referenceSeconds_ * 10 + 2) << referenceSeconds_ << " s";
    EXPECT_NE(progress.find("vbkbatch: 2000/2000 documents, "), std::string::npos);
}

TEST_F(Bulk, KilledAfterAboutHalfAndResumedConvertsEachDocumentExactlyOnce) {
    const std::string out = *dir_ / "killed/", report = *dir_ / "killed.jsonl";
    // The gate: one document's text goes to a pipe nobody reads, so its host waits
    // there and the run cannot end before it is killed, however fast the machine.
    const std::string held = out + "d5/doc-100.txt";
    MakeFolders(out + "d5");
    ASSERT_EQ(::mkfifo(held.c_str(), 0644), 0);
    const pid_t pid = Start({"--report", report, in_, "-o", out}, *dir_ / "killed.err");
    // Must stop the test if the start failed: the kill below would then get -1, which signals
    // every process the user may signal.
    ASSERT_GT(pid, 0);
    // The time limit turns a run that is stuck early into a failed check instead of an endless
    // wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (CountLines(report) < kDocuments / 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    // Waiting before counting means the killed process can add no more lines to the report.
    EXPECT_EQ(Wait(pid), 128 + SIGKILL);
    const std::size_t before = CountLines(report);
    EXPECT_GE(before, kDocuments / 2);
    // Fewer lines than documents proves that the kill came in the middle and the resume has work
    // left.
    EXPECT_LT(before, kDocuments) << "the run ended before it was killed";
    ::unlink(held.c_str());

    // What the killed run left: whole texts only, no temporaries, nothing half-written.
    for (const auto& [relative, content] : Tree(out)) {
        ASSERT_EQ(reference_->count(relative), 1u) << relative;
        EXPECT_EQ(content, reference_->at(relative)) << relative;
    }

    // A temporary of a host that died, in a folder the resumed run writes to: swept.
    const pid_t child = ::fork();
    // The child ends at once and is reaped, which leaves a process number with no process behind
    // it. _exit keeps the copy from running the parent's exit handlers.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The name carries the dead child's number, which marks the file as left by a host that is
    // gone.
    const std::string dead = out + "d5/.doc-3.txt." + std::to_string(child) + "-1.part";
    WriteFile(dead, "half a text");

    EXPECT_EQ(RunBatch({"--resume", report, in_, "-o", out}, *dir_ / "resumed.err"), 0);
    EXPECT_FALSE(FileExists(dead));
    const std::vector<ReportObject> all = ReadReport(ReadFile(report));
    // The resumed run adds to the same report, so the lines of both runs together must show each
    // document once. A document converted again would be counted twice.
    ExpectEachConvertedOnce(Count(all));
    EXPECT_EQ(Count(all).summaries, 1);                                    // the killed run wrote none
    EXPECT_EQ(all.back().at("skipped").text, std::to_string(before - 1));  // less the killed run's run line
    // Equal trees also show that the document held at the pipe now has its full text and that no
    // temporary is left.
    EXPECT_EQ(Tree(out), *reference_);
}

TEST_F(Bulk, FourShardsCoverTheInputExactlyOnce) {
    const std::string out = *dir_ / "shards/";
    std::vector<ReportObject> merged;
    for (int k = 0; k < 4; ++k) {
        const std::string report = *dir_ / ("shard-" + std::to_string(k) + ".jsonl");
        // The shards run one after another into one shared output folder, but each has its own
        // report.
        ASSERT_EQ(
            RunBatch({"--shard", std::to_string(k) + "/4", "--report", report, in_, "-o", out}, *dir_ / "shard.err"),
            0);
        const std::vector<ReportObject> objects = ReadReport(ReadFile(report));
        const std::size_t documents = objects.size() - 1;
        // An even share is 500 documents; with whole-number division the limits are 375 and 625,
        // both excluded.
        EXPECT_GT(documents, kDocuments / 4 * 3 / 4) << k;
        EXPECT_LT(documents, kDocuments / 4 * 5 / 4) << k;
        merged.insert(merged.end(), objects.begin(), objects.end());
    }
    // An input claimed by two shards would be counted twice, and one claimed by none would be
    // absent from the set.
    ExpectEachConvertedOnce(Count(merged));
    EXPECT_EQ(Tree(out), *reference_);
}

TEST_F(Bulk, BadDocumentsFailWithTheTextsTheWindowRecords) {
    TempDir bad;
    WriteFile(bad / "not.pdf", "plain text, no PDF at all");
    WriteFile(bad / "locked.pdf", ReadFile(Input("d0/doc-1.pdf")));
    ::chmod((bad / "locked.pdf").c_str(), 0);
    // The first four arguments are the inputs, in the same order as the expected results below.
    // missing.pdf is deliberately never written.
    std::vector<std::string> args{bad / "not.pdf", bad / "missing.pdf", bad / "locked.pdf", Input("d0/doc-2.pdf"), "-o",
                                  bad / "out/",    "--report",          bad / "r.jsonl"};
    int exit = -1;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv cannot be refused a file";
        // Root reads any file; without these capabilities it is refused like anybody.
        const ProcessResult r = RunProgram(
            [&] {
                // Taking the two capabilities out of the bounding set means root does not regain
                // them when the program starts, so the file with mode 0 is refused.
                std::vector<std::string> argv{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--",
                                              BuildPath("bin/vbkbatch")};
                argv.insert(argv.end(), args.begin(), args.end());
                return argv;
            }(),
            RealComponentEnvironment());
        exit = r.exitCode;
    } else {
        exit = RunBatch(args, bad / "err");
    }
    // One document converts, but the three failures still make the exit code 1.
    EXPECT_EQ(exit, 1);
    const std::vector<ReportObject> report = ReadReport(ReadFile(bad / "r.jsonl"));
    ASSERT_EQ(report.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"-999", "Conversion not completed.  File does not appear to be a valid PDF File."},
        {"-2", "Conversion not completed.  An error occurred opening the PDF document."},
        {"-2", "Conversion not completed.  An error occurred opening the PDF document."},
        {"0", ""}};
    // Documents in flight end in any order: each entry is found by its input.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto entry = std::find_if(report.begin(), report.end(), [&](const ReportObject& o) {
            // The summary has no input field, and at would throw on it, so the field's presence is
            // tested first.
            return o.count("input") && o.at("input").text == args[i];
        });
        ASSERT_NE(entry, report.end()) << args[i];
        EXPECT_EQ(entry->at("result").text, expected[i].first) << args[i];
        EXPECT_EQ(entry->at("error").text, expected[i].second) << args[i];
    }
    // A document named directly keeps its whole path below the output folder, without the root
    // slash, so the text is looked for there. A failed document must leave none.
    EXPECT_FALSE(FileExists(bad / "out/" + vbk::batch::RelativeForFile(bad / "missing.txt")));
}

}  // namespace
