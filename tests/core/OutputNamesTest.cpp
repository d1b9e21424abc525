/*
 * Checks how an output name is made from a PDF's path, and how one run keeps PDFs of the same name
 * apart. OutputFileFor looks at one file alone, while RunOutputs remembers what written was told,
 * so each answer of destinationFor depends on the calls before it.
 */
#include "core/OutputNames.h"

#include <gtest/gtest.h>

using namespace vbk;

namespace {

struct NameCase {
    const char* pdf;
    const char* destination;
    bool html;
    const char* expected;
};

TEST(OutputNames, BesideInAFolderOrAsGiven) {
    // A destination ending in a slash is a folder; otherwise it is the finished name. The leading
    // dot of .hidden starts no extension.
    const NameCase cases[] = {
        {"/d/report.pdf", "", false, "/d/report.txt"},
        {"/d/report.PDF", "", true, "/d/report.html"},
        {"/d/a.b.pdf", "/out/", false, "/out/a.b.txt"},
        {"/d/.hidden", "/out/", false, "/out/.hidden.txt"},
        {"/d/noext", "", false, "/d/noext.txt"},
        {"/d/x.pdf", "/out/named.txt", false, "/out/named.txt"},
        {"rel.pdf", "", false, "rel.txt"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(OutputFileFor(c.pdf, c.destination, c.html), c.expected) << c.pdf;
}

TEST(OutputNames, ARunNeverReplacesItsOwnText) {
    RunOutputs run;
    EXPECT_EQ(run.destinationFor("/a/report.pdf", "/o/", false), "/o/");
    run.written("/a/report.pdf", "/o/", false);
    // The folder's report.txt is taken, so a full numbered name comes back instead of the folder.
    const std::string second = run.destinationFor("/b/report.pdf", "/o/", false);
    EXPECT_EQ(second, "/o/report (2).txt");
    run.written("/b/report.pdf", second, false);
    EXPECT_EQ(run.destinationFor("/c/report.PDF", "/o/", false), "/o/report (3).txt");
    // Another name, another folder, another kind: nothing to avoid.
    EXPECT_EQ(run.destinationFor("/a/other.pdf", "/o/", false), "/o/");
    EXPECT_EQ(run.destinationFor("/a/report.pdf", "", false), "");
    EXPECT_EQ(run.destinationFor("/a/report.pdf", "/o/", true), "/o/");
}

}  // namespace
