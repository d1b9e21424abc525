/*
 * Checks how a job's two document lists, PDF and text, are written to disk and read back. The
 * fixture clears the settings folder before each test, then entries go in through the job's lists
 * or are written straight into the list files. Results are read from the raw file bytes and from
 * what the fake view was shown: entries, captions, status and errors. The parameterized and plain
 * tests at the end check the parsing and formatting functions on their own, with no job and no
 * disk.
 */
#include "core/Options.h"
#include "jobs/ListFiles.h"
#include "tests/jobs/JobFixture.h"
#include "tests/support/TestFiles.h"

#include <filesystem>

namespace vbk::test {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

class ListFilesTest : public JobTest {
protected:
    // The whole run shares one private home; each test starts without list files.
    void SetUp() override {
        fs::remove_all(SettingsFolderPath());
        JobTest::SetUp();
    }
    std::string pdfFile() const { return SettingsFolderPath() + "PDFDocumentsList.txt"; }
    std::string textFile() const { return SettingsFolderPath() + "TextFilesList.txt"; }
};

TEST_F(ListFilesTest, TwoEmptyListsGiveTwoEmptyFiles) {
    // The folder must be absent here, so that the two files found below show that saving makes the
    // folder itself and writes a file even for an empty list.
    ASSERT_FALSE(fs::exists(SettingsFolderPath()));
    job.lists.SaveFileLists();
    EXPECT_TRUE(view.errors.empty());
    ASSERT_TRUE(fs::exists(pdfFile()));
    ASSERT_TRUE(fs::exists(textFile()));
    EXPECT_EQ(fs::file_size(pdfFile()), 0u);
    EXPECT_EQ(fs::file_size(textFile()), 0u);
}

TEST_F(ListFilesTest, EveryLineEndsInCrLf) {
    job.lists.AddPDF("/docs/a.pdf");
    job.lists.AddPDF("http://Example.com/B.pdf");
    job.lists.AddTextFileToList("/docs/a.txt");
    job.lists.SaveFileLists();
    EXPECT_EQ(ReadFile(pdfFile()), "/docs/a.pdf\r\nhttp://Example.com/B.pdf\r\n");
    EXPECT_EQ(ReadFile(textFile()), "/docs/a.txt\r\n");
    // Nothing is left beside the list files.
    EXPECT_EQ(std::distance(fs::directory_iterator(SettingsFolderPath()), fs::directory_iterator()), 2);
}

TEST_F(ListFilesTest, SavedJobComesBackAfterARestart) {
    for (int i = 0; i < 25; ++i) job.lists.AddPDF("/docs/" + std::to_string(i) + ".pdf");
    job.lists.AddTextFileToList("/docs/0.txt");
    job.lists.SaveFileLists();

    FakeView nextView;
    // The second job shares the desktop, options, preferences and state of the first but has a
    // view of its own, so what that view shows was put there by the second job.
    Job next(nextView, desktop, options, preferences, state);
    next.lists.NewConversion();
    next.lists.LoadFileLists();
    EXPECT_EQ(nextView.pdf, view.pdf);
    EXPECT_EQ(nextView.textFiles, view.textFiles);
    EXPECT_EQ(next.lists.JobDocuments().entries(), view.pdf);
    EXPECT_EQ(nextView.pdfCaption, "PDF Documents (25)");
    EXPECT_EQ(nextView.textCaption, "Text Files (1)");
    EXPECT_EQ(nextView.status, "Press the Convert button to begin conversion.");
}

TEST_F(ListFilesTest, RepeatedEntryAndEmptyLineReloadOnce) {
    // Five lines give two entries. The empty line is dropped, the second /docs/a.pdf is a repeat,
    // and the last address differs from the one before only in case, which does not count for web
    // addresses. The spelling met first is the one kept.
    WriteFile(pdfFile(), "/docs/a.pdf\r\n\r\n/docs/a.pdf\r\nhttp://Example.com/X.PDF\r\nHTTP://example.com/x.pdf\r\n");
    job.lists.LoadFileLists();
    EXPECT_THAT(view.pdf, ElementsAre("/docs/a.pdf", "http://Example.com/X.PDF"));
    EXPECT_TRUE(IsWebDocument(view.pdf[1]));
    EXPECT_EQ(view.pdfCaption, "PDF Documents (2)");
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(ListFilesTest, MissingPdfListLeavesTheStatusAlone) {
    WriteFile(textFile(), "/docs/a.txt\r\n/docs/b.txt\r\n");
    job.lists.LoadFileLists();
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_THAT(view.textFiles, ElementsAre("/docs/a.txt", "/docs/b.txt"));
    // Two text files were loaded, yet the status still asks for PDF documents: loading text files
    // alone does not move it on to the Convert prompt.
    EXPECT_EQ(view.status, "Press 'Add PDF' or 'Add Folder' to select documents.");
    EXPECT_EQ(view.pdfCaption, "PDF Documents");
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(ListFilesTest, AFolderInPlaceOfAListFileIsSkipped) {
    // The path exists but is a folder, and loading must pass over it as quietly as over a missing
    // file, with no error shown.
    fs::create_directories(pdfFile());
    job.lists.LoadFileLists();
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(ListFilesTest, ASaveThatCannotWriteIsReportedAndKeepsTheOldFile) {
    job.lists.AddPDF("/docs/a.pdf");
    job.lists.SaveFileLists();
    // A folder where the text list should be: its replacement cannot be renamed into place.
    fs::remove(textFile());
    fs::create_directories(textFile() + "/inside");
    job.lists.AddPDF("/docs/b.pdf");
    job.lists.SaveFileLists();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].location, "Main - SaveFileLists()");
    EXPECT_NE(view.errors[0].number, 0);
    // The PDF list was written before the failure and stays written.
    EXPECT_EQ(ReadFile(pdfFile()), "/docs/a.pdf\r\n/docs/b.pdf\r\n");
    // Counts names with something after ".txt", such as a temporary file named after its list. The
    // list files end in ".txt" and do not match, so zero means the failed save removed its partial
    // file.
    std::size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(SettingsFolderPath()))
        leftovers += entry.path().filename().string().find(".txt.") != std::string::npos;
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(ListFilesTest, AListFolderThatCannotBeMadeIsReported) {
    TempDir dir;
    // A plain file cannot be the parent of a folder, so "file/sub" can never be created and the
    // save has nowhere to write.
    WriteFile(dir / "file");
    job.lists.setListFolder(dir / "file/sub");
    job.lists.SaveFileLists();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].location, "Main - SaveFileLists()");
    EXPECT_EQ(view.errors[0].number, 76);
}

struct LineCase {
    const char* content;
    std::vector<std::string> lines;
};

class ParseTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseTest, AnyLineEndSplits) {
    EXPECT_EQ(ParseListFile(GetParam().content), GetParam().lines);
}

// Any run of CR and LF, in any order, acts as one break: "a\n\rb\r\r\nc" gives a, b and c, and a
// text of nothing but line ends gives no entries. A last line without a line end still counts.
// Spaces are part of an entry and are not trimmed.
INSTANTIATE_TEST_SUITE_P(LineEnds, ParseTest,
                         ::testing::Values(LineCase{"", {}}, LineCase{"a\r\nb\r\n", {"a", "b"}},
                                           LineCase{"a\nb\n", {"a", "b"}}, LineCase{"a\rb\r", {"a", "b"}},
                                           LineCase{"a\r\n\r\nb", {"a", "b"}},
                                           LineCase{"a\n\rb\r\r\nc", {"a", "b", "c"}}, LineCase{"\r\n\n\r", {}},
                                           LineCase{" a \r\n", {" a "}}));

TEST(FormatListFile, EntriesEachEndInCrLf) {
    // No entries give an empty text rather than a lone line end, which matches the zero-byte files
    // of an empty save.
    EXPECT_EQ(FormatListFile({}), "");
    EXPECT_EQ(FormatListFile({"a", " b"}), "a\r\n b\r\n");
}

}  // namespace
}  // namespace vbk::test
