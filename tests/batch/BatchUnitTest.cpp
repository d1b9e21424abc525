// vbkbatch's pieces without a component: command line, file lists, relative
// paths, shards, the report's JSON and reading it back for a resume.
#include "batch/Batch.h"
#include "batch/Progress.h"
#include "batch/Report.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vbk::batch;

namespace {

// Exercises the batch tool's building blocks in memory, calling them directly with literal
// arguments and strings and comparing results exactly. Command lines go through Parse, which hands
// the words after the program name to ParseCommandLine and gives back an error text beside the
// parsed line; ApplyOverrides then lays that line's flags over a set of options. The JSON tests
// pair writer with reader, because ReadOutcomes depends on getting back the same input names that
// the report wrote. The tests share no state, so they can run in any order.
ParsedCommandLine Parse(std::vector<std::string> args) {
    return ParseCommandLine(args);
}

}  // namespace

TEST(BatchCommandLine, LongShortAndAttachedFormsAgree) {
    // The two lists give the same settings, each spelled the other way: where a uses --output=out,
    // b uses -o out. Inputs stand between the options, so the parser has to collect them wherever
    // they occur and keep their order.
    const auto a = Parse({"--output=out", "--shard=1/4", "--report", "r.jsonl", "in", "--wrap", "72", "x.pdf"});
    const auto b = Parse({"-o", "out", "--shard", "1/4", "--report=r.jsonl", "in", "--wrap=72", "x.pdf"});
    for (const auto* p : {&a, &b}) {
        ASSERT_EQ(p->error, "");
        EXPECT_EQ(p->line.outputFolder, "out");
        EXPECT_EQ(p->line.report, "r.jsonl");
        ASSERT_TRUE(p->line.shard.has_value());
        EXPECT_EQ(p->line.shard->index, 1u);
        EXPECT_EQ(p->line.shard->count, 4u);
        // Conversion flags are looked up by the option's key, not by the flag's spelling, so
        // --wrap 72 is found as MaxLineLength.
        EXPECT_EQ(p->line.given("MaxLineLength"), 72);
        EXPECT_EQ(p->line.inputs, (std::vector<std::string>{"in", "x.pdf"}));
    }
}

TEST(BatchCommandLine, DoubleDashEndsOptions) {
    // The first -o is an option and sets the folder; the one after the bare -- is an input like
    // its neighbours. Without that rule a document whose name starts with a dash could not be
    // named.
    const auto p = Parse({"-o", "out", "--", "--help", "-o", "-0"});
    ASSERT_EQ(p.error, "");
    EXPECT_FALSE(p.line.help);
    EXPECT_FALSE(p.line.nulSeparated);
    EXPECT_EQ(p.line.outputFolder, "out");
    EXPECT_EQ(p.line.inputs, (std::vector<std::string>{"--help", "-o", "-0"}));
}

TEST(BatchCommandLine, ParsesTwiceInOneProcess) {
    // The failing parse comes first on purpose: anything it left behind in the process, such as a
    // position in the argument list, would spoil the good parse that follows.
    EXPECT_EQ(Parse({"--bogus"}).error, "unknown option '--bogus'");
    const auto p = Parse({"-o", "out", "in"});
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.line.inputs, std::vector<std::string>{"in"});
}

TEST(BatchCommandLine, ConversionFlagsOverrideTheSettings) {
    const auto p = Parse({"-o", "o", "i", "--no-layout", "--encoding", "latin1", "--eol", "cr", "--page-breaks",
                          "--html", "--wrap", "0", "--pages", "3-"});
    ASSERT_EQ(p.error, "");
    vbk::ConversionOptions options;
    // Each starting value differs from what its flag asks for, so an override that is not applied
    // shows. --page-breaks, for instance, has to turn NoPageBreaks from 1 to 0.
    options.KeepOriginalLayout = 1;
    options.OutputEncoding = 2;
    options.NoPageBreaks = 1;
    options.MaxLineLength = 80;
    ApplyOverrides(p.line, options);
    EXPECT_EQ(options.KeepOriginalLayout, 0);
    EXPECT_EQ(options.OutputEncoding, 0);
    EXPECT_EQ(options.EOL, 2);
    EXPECT_EQ(options.NoPageBreaks, 0);
    EXPECT_EQ(options.ProduceSimpleHTML, 1);
    // Zero is a value given by the user here, not a missing one: --wrap 0 must replace the 80 set
    // above.
    EXPECT_EQ(options.MaxLineLength, 0);
    EXPECT_EQ(options.FirstPage, 3);
    // The open range 3- sets the first page to 3 and the last to 0, which stands for no upper
    // limit.
    EXPECT_EQ(options.LastPage, 0);

    // With no conversion flag given, the options must come through unchanged. Comparing the whole
    // structure also catches a field that was overwritten with its default, such as EOL falling
    // back from 1.
    vbk::ConversionOptions untouched;
    untouched.EOL = 1;
    ApplyOverrides(Parse({"-o", "o", "i"}).line, untouched);
    EXPECT_EQ(untouched, [] {
        vbk::ConversionOptions o;
        o.EOL = 1;
        return o;
    }());
}

// Every conversion flag is a row of the option table: --help shows it, and the
// parser gives the row the value its flag says.
TEST(BatchCommandLine, EveryFlagOfTheOptionTableIsShownAndTaken) {
    using vbk::FlagKind;
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(vbk::FlagOptions().empty());
    for (const vbk::OptionDescriptor* option : vbk::FlagOptions()) {
        const vbk::OptionFlag& flag = option->flag;
        const std::string name = std::string("--") + flag.name;
        // Puts a valid folder and input before the flag under test, so that an error can only come
        // from the flag itself. It uses EXPECT because ASSERT cannot leave a function that returns
        // a value.
        auto given = [&](std::vector<std::string> args, const char* key) {
            args.insert(args.begin(), {"-o", "o", "i"});
            const ParsedCommandLine p = Parse(args);
            EXPECT_EQ(p.error, "") << name;
            return p.line.given(key);
        };
        // The line break and indent in the search text make sure the flag heads its own help entry
        // and is not just mentioned in another one's description.
        EXPECT_NE(HelpText().find("\n      " + name), std::string::npos) << name;
        switch (flag.kind) {
            case FlagKind::Switch:
                EXPECT_EQ(given({name}, option->key), flag.given);
                // The --no- form yields 1 minus the plain form's value, so a switch may only give
                // 0 or 1. A flag that gives 0, as --page-breaks does for NoPageBreaks, gives 1
                // when negated.
                EXPECT_EQ(given({"--no-" + std::string(flag.name)}, option->key), 1 - flag.given);
                EXPECT_EQ(Parse({"-o", "o", "i", name + "=1"}).error, "option '" + name + "' takes no value");
                // Skips the two checks after the switch statement, which apply only to flags that
                // take a value.
                continue;
            case FlagKind::Choice:
                for (const vbk::FlagWord& word : flag.words)
                    EXPECT_EQ(given({name, word.word}, option->key), word.value) << word.word;
                break;
            case FlagKind::Count: EXPECT_EQ(given({name, "7"}, option->key), 7); break;
            // A range fills two keys from one value: 2-5 stores 2 under the option's own key and 5
            // under the key named by rangeEnd.
            case FlagKind::Range:
                EXPECT_EQ(given({name + "=2-5"}, option->key), 2);
                EXPECT_EQ(given({name + "=2-5"}, flag.rangeEnd), 5);
                break;
            // The table must not list an option without a flag, so reaching this case is a
            // failure.
            case FlagKind::None: ADD_FAILURE() << name;
        }
        // A question mark is neither a number, a range nor a listed word, so the remaining kinds
        // must all refuse it and quote it in the message.
        EXPECT_EQ(Parse({"-o", "o", "i", name, "?"}).error, name + " wants " + flag.wants + ": '?'");
        EXPECT_EQ(Parse({"-o", "o", "i", name}).error, "option '" + name + "' needs a value");
    }
}

TEST(BatchCommandLine, PageRanges) {
    // Zero marks the side left open: 3- becomes 3 and 0, -4 becomes 0 and 4. A single number is
    // both ends, so 7 means page 7 alone.
    const std::map<std::string, std::pair<int, int>> good = {
        {"2-5", {2, 5}}, {"3-", {3, 0}}, {"-4", {0, 4}}, {"7", {7, 7}}, {"1-1", {1, 1}}};
    for (const auto& [text, range] : good) {
        const auto p = Parse({"-o", "o", "i", "--pages", text});
        ASSERT_EQ(p.error, "") << text;
        EXPECT_EQ(p.line.given("FirstPage"), range.first) << text;
        EXPECT_EQ(p.line.given("LastPage"), range.second) << text;
    }
    // An explicit zero is refused although zero is the stored mark for an open side, hence 0-3 and
    // -0 fail. The last text is too large for a 32-bit int and must be an error, not a wrapped
    // number.
    for (const std::string bad : {"5-2", "0-3", "-", "a-b", "2-3-4", "", "-0", "99999999999"})
        EXPECT_NE(Parse({"-o", "o", "i", "--pages", bad}).error, "") << bad;
}

TEST(BatchCommandLine, UsageErrors) {
    // Each case pairs arguments with a fragment that the error must contain. Shards count from
    // zero, so with 2 shards the last is 1/2, and 2/2 is already out of range. The --out case
    // shows that shortened long options are not accepted.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--shard", "3/2", "-o", "o", "i"}, "numbered 0 to N-1"},
        {{"--shard", "2/2", "-o", "o", "i"}, "numbered 0 to N-1"},
        {{"--shard", "0/0", "-o", "o", "i"}, "K/N"},
        {{"--shard", "1", "-o", "o", "i"}, "K/N"},
        {{"--shard", "-1/4", "-o", "o", "i"}, "K/N"},
        {{"i"}, "no output folder"},
        {{"-o", "o"}, "no input"},
        {{"-o"}, "needs a value"},
        {{"-o", "o", "i", "--report"}, "needs a value"},
        {{"-o", "o", "i", "--bogus"}, "unknown option '--bogus'"},
        {{"-o", "o", "i", "-x"}, "unknown option '-x'"},
        {{"-o", "o", "i", "--password", "secret"}, "unknown option '--password'"},
        {{"-o", "o", "i", "--out=elsewhere"}, "unknown option '--out'"},
        {{"-o", "o", "i", "--encoding", "ebcdic"}, "--encoding"},
        {{"-o", "o", "i", "--eol", "unix"}, "--eol"},
        {{"-o", "o", "i", "--wrap", "-3"}, "--wrap"},
        {{"-o", "o", "i", "--layout=1"}, "option '--layout' takes no value"},
        {{"-o", "o", "-0", "i"}, "-0 only goes with --files-from"},
        {{"-o", "o", "--retry-failed", "i"}, "--retry-failed only goes with --resume"},
    };
    for (const auto& [args, message] : cases) {
        const std::string error = Parse(args).error;
        EXPECT_NE(error.find(message), std::string::npos) << "'" << error << "' lacks '" << message << "'";
    }
}

TEST(BatchCommandLine, HelpAndVersionNeedNothingElse) {
    // Neither an output folder nor an input is given, which would otherwise be a usage error.
    EXPECT_TRUE(Parse({"--help"}).line.help);
    EXPECT_EQ(Parse({"-h"}).error, "");
    EXPECT_TRUE(Parse({"-V"}).line.version);
    EXPECT_NE(HelpText().find("--files-from"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the version open.
    EXPECT_EQ(VersionText().rfind("vbkbatch (Verbatik) ", 0), 0u);
}

TEST(BatchInputs, PathListsSkipBlankEntriesAndKeepEveryByte) {
    // A carriage return before the line break is dropped, but leading spaces and the byte 0xff
    // belong to the name. The last entry counts even without a line break after it.
    EXPECT_EQ(SplitPathList("a.pdf\n\n  b.pdf\r\nc\xff.pdf\n\r\nlast", false),
              (std::vector<std::string>{"a.pdf", "  b.pdf", "c\xff.pdf", "last"}));
    // The length of 15 is needed because the text holds NUL bytes, at which a plain literal would
    // be cut off. In this mode a line break is part of a name, and the empty entry between the two
    // NULs is skipped.
    EXPECT_EQ(SplitPathList(std::string("a\nb.pdf\0\0c.pdf\0", 15), true),
              (std::vector<std::string>{"a\nb.pdf", "c.pdf"}));
    EXPECT_TRUE(SplitPathList("\n\n", false).empty());
}

TEST(BatchInputs, RelativePathOfADocumentNamedDirectly) {
    // The result is joined to the output folder, so it must not lead out of it: a root slash goes,
    // and a path that climbs above its start keeps only the file name, as ../up/x.pdf becomes
    // x.pdf. The name ..b is no parent step and stays.
    const std::map<std::string, std::string> cases = {
        {"a/b/c.pdf", "a/b/c.pdf"},     {"./a//b/./c.pdf", "a/b/c.pdf"}, {"/srv/data/x.pdf", "srv/data/x.pdf"},
        {"../up/x.pdf", "x.pdf"},       {"a/../../x.pdf", "x.pdf"},      {"x.pdf", "x.pdf"},
        {"a/..b/x.pdf", "a/..b/x.pdf"},
    };
    for (const auto& [path, relative] : cases) EXPECT_EQ(RelativeForFile(path), relative) << path;
}

TEST(BatchShards, HashIsPinnedSoEveryMachineAgrees) {
    // Changing these values would move documents between shards of runs in progress.
    EXPECT_EQ(StableHash(""), 0xefd01f60ba992926ull);
    EXPECT_EQ(StableHash("a/b.pdf"), StableHash("a/b.pdf"));
    EXPECT_NE(StableHash("a/b.pdf"), StableHash("a/c.pdf"));
}

TEST(BatchShards, ShardsCoverEveryPathOnceAndEvenly) {
    for (const std::uint32_t n : {1u, 2u, 4u, 7u}) {
        std::vector<int> sizes(n);
        for (int i = 0; i < 4000; ++i) {
            const std::string path = "d" + std::to_string(i % 10) + "/split-" + std::to_string(i) + ".pdf";
            int owners = 0;
            for (std::uint32_t k = 0; k < n; ++k)
                if (InShard(path, {k, n})) {
                    ++owners;
                    ++sizes[k];
                }
            // No owner would mean a document that no shard converts; two would mean one converted
            // twice.
            ASSERT_EQ(owners, 1) << path;
        }
        // The tolerance is 15 percent of an even share: for 4 shards, 1000 paths give or take 150.
        for (const int size : sizes) EXPECT_NEAR(size, 4000.0 / n, 4000.0 / n * 0.15) << n << " shards";
    }
}

TEST(BatchJson, StringsRoundTripEveryByte) {
    // File names may hold bytes that are not valid UTF-8, so the list mixes good text with a lone
    // Latin-1 byte, an overlong form, an encoded surrogate and a sequence cut short.
    const std::vector<std::string> names = {"plain.pdf",
                                            "quote\" back\\slash",
                                            "tab\tnew\nline\x01\x7f",
                                            "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84",
                                            "latin1 caf\xe9.pdf",
                                            "\xff\xfe",
                                            "\xc0\xaf overlong",
                                            "\xed\xa0\x80 surrogate",
                                            "\xe2\x82 cut",
                                            ""};
    for (const std::string& name : names) {
        const std::string json = JsonString(name);
        std::map<std::string, JsonField> fields;
        ASSERT_TRUE(ParseJsonObject("{\"input\":" + json + "}", fields)) << json;
        EXPECT_EQ(fields["input"].text, name) << json;
        // JSON forbids raw control characters in strings, and a raw line break would split a
        // report line. The unsigned type keeps bytes from 0x80 up from comparing as negative.
        for (const unsigned char c : json) EXPECT_GE(c, 0x20) << json;
    }
    EXPECT_EQ(JsonString("caf\xe9"), "\"caf\\udce9\"");
    EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

TEST(BatchJson, ReadsOurObjectsAndRefusesBrokenOnes) {
    std::map<std::string, JsonField> f;
    ASSERT_TRUE(ParseJsonObject(R"({"input":"a.pdf","result":-2,"pages":3,"summary":true,"x":null})", f));
    // Numbers keep the text they were written with; the kind tells them from a string of the same
    // characters.
    EXPECT_EQ(f["result"].text, "-2");
    EXPECT_EQ(f["result"].kind, JsonField::Kind::Number);
    EXPECT_EQ(f["summary"].kind, JsonField::Kind::Literal);
    ASSERT_TRUE(ParseJsonObject(R"( { "s" : "\u00e9\ud83d\udcc4\/" } )", f));
    EXPECT_EQ(f["s"].text, "\xc3\xa9\xf0\x9f\x93\x84/");
    for (const std::string bad :
         {R"({"input":"a.pdf","result":0)", R"({"input":"a.pdf)", "", "[1]", R"({"a":1}x)", R"({"a":"\udc00"})",
          R"({"a":"\q"})", R"({"a":0-})", R"({"a":1.})", R"({"a":01})", "{\"a\":\"\xff\"}"})
        EXPECT_FALSE(ParseJsonObject(bad, f)) << bad;
}

TEST(BatchJson, NestedObjectsAndByteEscapesBesideSurrogatePairs) {
    std::map<std::string, JsonField> f;
    ASSERT_TRUE(ParseJsonObject(R"({"reasons":{"missing":2},"n":"\udcff\ud83d\udcc4\\udce9"})", f));
    EXPECT_EQ(f["reasons"].kind, JsonField::Kind::Structure);
    EXPECT_EQ(f["reasons"].text, R"({"missing":2})");
    EXPECT_EQ(f["n"].text, "\xff\xf0\x9f\x93\x84\\udce9");  // an escaped backslash is no escape
}

TEST(BatchResume, OutcomesOfEarlierReports) {
    const std::string report =
        "{\"input\":\"a.pdf\",\"result\":0}\n"
        "{\"input\":\"b.pdf\",\"result\":-2}\n"
        "{\"input\":\"c.pdf\",\"result\":-4}\n"
        "{\"input\":\"c.pdf\",\"result\":0}\n"
        "{\"summary\":true,\"documents\":4}\n"
        "not json\n"
        "{\"input\":\"d.pdf\",\"result\":0}\n"
        "{\"input\":\"e.pdf\",\"res";  // a run killed while writing this line
    // Broken lines and the summary, which names no input, are passed over, and reading goes on
    // after them: d.pdf still counts. c.pdf failed and then converted, so it appears only under
    // converted.
    const EarlierOutcomes outcomes = ReadOutcomes(report);
    EXPECT_EQ(outcomes.converted, (std::set<std::string>{"a.pdf", "c.pdf", "d.pdf"}));
    EXPECT_EQ(outcomes.failed, (std::set<std::string>{"b.pdf"}));
    // A document converted once stays converted, whatever a later retry said.
    EXPECT_EQ(ReadOutcomes("{\"input\":\"a.pdf\",\"result\":0}\n{\"input\":\"a.pdf\",\"result\":-2}\n").failed.size(),
              0u);
}

TEST(BatchReport, EntryLineKeepsItsFieldsAndOrder) {
    ReportEntry e;
    e.input = "in/a\xe9.pdf";
    e.output = "out/a.txt";
    e.result = -2;
    e.reason = vbk::Reason::WrongPassword;
    e.error = "x";
    e.pages = 3;
    e.seconds = 0.25;
    e.bytes = 17;
    // Compares the whole line, so field order, three decimals for seconds and the fields left at
    // their defaults are all fixed. The Latin-1 byte in the input appears as its escape.
    EXPECT_EQ(
        EntryLine(e),
        "{\"input\":\"in/a\\udce9.pdf\",\"output\":\"out/"
        "a.txt\",\"renamed_from\":\"\",\"result\":-2,\"reason\":\"wrong-password\","
        "\"error\":\"x\",\"pages\":3,\"seconds\":0.250,\"bytes\":17,\"unmapped\":0,\"ocr_pages\":0,\"options\":\"\"}");
    EXPECT_EQ(ReportLine().raw("summary", "true").whole("n", 2).str(), "{\"summary\":true,\"n\":2}");
}

TEST(BatchProgress, TheLineFitsTheTerminalKeepingFailuresAndTime) {
    ProgressState s;
    s.done = 1234;
    s.total = 2000;
    s.failed = 7;
    s.pagesPerSecond = 812.5;
    s.seconds = 65;
    // Width 0 means no limit. The 65 seconds are shown as time left while running and as time
    // taken once finished is set.
    EXPECT_EQ(ProgressLine(s, 0), "vbkbatch: 1234/2000 documents, 812.5 pages/s, 7 failed, 1:05 left");
    for (std::size_t width : {120u, 80u, 60u, 45u, 30u, 24u}) {
        const std::string line = ProgressLine(s, width);
        // Strictly shorter than the width, so one column stays free.
        EXPECT_LT(line.size(), width) << width << ": " << line;
        EXPECT_NE(line.find("7"), std::string::npos) << line;
        EXPECT_NE(line.find("1:05"), std::string::npos) << line;
    }
    // The full line has 65 characters. Dropping only the program name leaves 55 and dropping only
    // the rate leaves 50, both too long for 45; without both it is 40.
    EXPECT_EQ(ProgressLine(s, 45), "1234/2000 documents, 7 failed, 1:05 left");
    s.finished = true;
    s.done = 2000;
    EXPECT_EQ(ProgressLine(s, 0), "vbkbatch: 2000/2000 documents, 812.5 pages/s, 7 failed, took 1:05");
    // Three columns cannot hold even the failures and the time, yet the limit still applies.
    EXPECT_LT(ProgressLine(s, 3).size(), 3u);
}

TEST(BatchCommandLine, ProgressInterval) {
    // The option is given in seconds and stored in milliseconds, so 2.5 becomes 2500. Without it
    // the interval is 100.
    EXPECT_EQ(Parse({"--progress-interval", "2.5", "in", "-o", "out"}).line.progressInterval.count(), 2500);
    EXPECT_EQ(Parse({"in", "-o", "out"}).line.progressInterval.count(), 100);
    for (const char* bad : {"0", "0.01", "x", "-1", "1e3", ""})
        EXPECT_NE(Parse({"--progress-interval", bad, "in", "-o", "out"}).error, "") << bad;
}
