/*
 * Checks how documents reach the job list from a folder the user picks and from items dropped on
 * the window, and how a running scan is cancelled. A test gives the fake view its next folder
 * answer, runs the command on job.adding, then reads back the listed paths, the status, the
 * messages and the log. The view's onPump hook runs in the middle of a scan, which lets a test
 * raise the cancel flag or drop items while the scan is still under way. The flags in state and
 * the values in options steer the same job, so a value set just before the command takes effect in
 * it.
 */
#include "core/FolderScan.h"
#include "jobs/FileServices.h"
#include "tests/jobs/JobFixture.h"
#include "tests/support/TestFiles.h"

#include <filesystem>

namespace vbk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

class ScanTest : public JobTest {
protected:
    // The answer has to be in place before the command runs, because the command asks the view for
    // the folder and scans it within the same call.
    void scan(const std::string& folder) {
        view.nextFolder = folder;
        job.adding.ProcessFolderSelection();
    }
    TempDir dir;
};

// Add Folder lists each folder's documents sorted by name (bytes), made in
// another order; a subfolder is walked where its name comes.
TEST_F(ScanTest, AddFolderListsEachFolderSortedByName) {
    // By bytes, "Thesis.pdf" comes before "acm-sample.pdf", as 'T' is 0x54 and 'a' is 0x61. The
    // folder "sub" is a prefix of "sub.pdf" and so sorts before it, which puts sub/aa.pdf and
    // sub/zz.pdf ahead of sub.pdf.
    for (const char* name : {"ocrmypdf-vector.pdf", "sub/zz.pdf", "arabic-book-ar.pdf", "sub/aa.pdf", "acm-sample.pdf",
                             "Thesis.pdf", "sub.pdf", "zeta.pdf"})
        WriteFile(dir / name);
    options.IncludeSubFolders = 1;
    scan(dir.path());
    std::vector<std::string> expected;
    for (const char* name : {"Thesis.pdf", "acm-sample.pdf", "arabic-book-ar.pdf", "ocrmypdf-vector.pdf", "sub/aa.pdf",
                             "sub/zz.pdf", "sub.pdf", "zeta.pdf"})
        expected.push_back(dir / name);
    EXPECT_EQ(view.pdf, expected);
    EXPECT_EQ(view.pdfCaption, "PDF Documents (8)");
    ExpectListMatchesJob();
}

// A name that is not valid UTF-8 is kept as the file system's bytes, in the
// job and through its list file.
TEST_F(ScanTest, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string name = "caf\xE9 \xFF.pdf";
    WriteFile(dir / name);
    scan(dir.path());
    ASSERT_THAT(job.lists.JobDocuments().entries(), ElementsAre(dir / name));
    job.lists.setListFolder(dir / "lists");
    job.lists.SaveFileLists();
    // The new conversion comes between saving and loading, so that the entry checked last has to
    // come out of the list file.
    job.lists.NewConversion();
    job.lists.LoadFileLists();
    EXPECT_THAT(job.lists.JobDocuments().entries(), ElementsAre(dir / name));
}

TEST_F(ScanTest, OnlyPdfNamesAndNoDotNames) {
    for (const char* name :
         {"a.pdf", "B.PDF", "c.Pdf", "d.pdfx", "e.txt", ".notes.pdf", "pdf", ".cache/x.pdf", "sub/y.pdf"})
        WriteFile(dir / name);
    options.IncludeSubFolders = 1;
    scan(dir.path());
    std::vector<std::string> names;
    // The folder's path ends in the separator, so cutting off its length leaves relative names
    // such as "sub/y.pdf".
    for (const auto& path : view.pdf) names.push_back(path.substr(dir.path().size()));
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("B.PDF", "a.pdf", "c.Pdf", "sub/y.pdf"));
}

TEST_F(ScanTest, SubfoldersOnlyWhenIncludeSubFoldersIsOne) {
    WriteFile(dir / "top.pdf");
    WriteFile(dir / "sub/inner.pdf");
    // The option counts as set at exactly 1; other nonzero values must not switch subfolders on.
    for (int value : {0, 2, -1}) {
        job.lists.NewConversion();
        options.IncludeSubFolders = value;
        scan(dir.path());
        EXPECT_THAT(view.pdf, ElementsAre(dir / "top.pdf")) << value;
    }
}

TEST_F(ScanTest, ScanLocksTheWindowAndEndsAskingForConvert) {
    WriteFile(dir / "a.pdf");
    WriteFile(dir / "b.pdf");
    int pumpsAtStart = -1;
    view.onPump = [&] {
        if (pumpsAtStart < 0) pumpsAtStart = view.pumps;
        EXPECT_TRUE(state.FolderScanInProgress);
    };
    scan(dir.path());
    EXPECT_THAT(view.log, ElementsAre("cursor on", "pre", "post", "cursor off"));
    EXPECT_FALSE(state.FolderScanInProgress);
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    // One pump before the scan, then one per directory entry ("." and ".." included).
    EXPECT_EQ(view.pumps, 1 + 4);
    EXPECT_EQ(std::count(view.statusHistory.begin(), view.statusHistory.end(), "Scanning folder..."), 3);
    EXPECT_EQ(preferences.CurrentFolder, dir.path());
    // The fake joins the dialog's title and its starting folder with a bar. The dialog opened in
    // the documents folder, and CurrentFolder took the chosen folder afterwards.
    EXPECT_EQ(view.dialogs.back(), "Select folder containing PDF documents|" + GetMyDocumentsFolderPath());
    EXPECT_THAT(view.messages, IsEmpty());
}

TEST_F(ScanTest, CancelKeepsWhatWasFound) {
    for (int i = 0; i < 10; ++i) WriteFile(dir / ("d" + std::to_string(i) + ".pdf"));
    view.onPump = [&] {
        // The flag goes up at a pump that sees four documents listed, and the scan must stop
        // before it adds a fifth.
        if (view.pdf.size() == 4) state.CancelFolderScan = true;
    };
    scan(dir.path());
    EXPECT_EQ(view.pdf.size(), 4u);
    ExpectListMatchesJob();
    EXPECT_THAT(view.log, ElementsAre("cursor on", "pre", "post", "cursor off"));
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Add Folder cancelled by user");
    EXPECT_EQ(view.messages[0].caption, "Verbatik");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);

    // Scanning again finds the rest, and the old ones once.
    view.onPump = nullptr;
    // The second scan brings the six missing documents and repeats none of the four. No second
    // message appears, so the cancel of the first scan must not carry over.
    scan(dir.path());
    EXPECT_EQ(view.pdf.size(), 10u);
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(ScanTest, ALeftOverCancelIsNotReported) {
    WriteFile(dir / "a.pdf");
    // The flag is raised before a scan has begun. It must neither be reported nor stop the later
    // scan from listing a.pdf.
    state.CancelFolderScan = true;
    scan("");
    EXPECT_THAT(view.messages, IsEmpty());
    scan(dir.path());
    EXPECT_THAT(view.messages, IsEmpty());
    EXPECT_EQ(view.pdf.size(), 1u);
}

TEST_F(ScanTest, NothingDuringAConversion) {
    WriteFile(dir / "a.pdf");
    state.ConversionInProgress = true;
    state.CancelFolderScan = true;
    scan(dir.path());
    // No dialog was recorded, so the command gives up before it asks for a folder.
    EXPECT_THAT(view.dialogs, IsEmpty());
    EXPECT_THAT(view.pdf, IsEmpty());
    EXPECT_THAT(view.messages, IsEmpty());
}

TEST_F(ScanTest, AnUnreadableFolderAddsNothing) {
    scan(dir / "missing");
    EXPECT_THAT(view.pdf, IsEmpty());
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    EXPECT_THAT(view.errors, IsEmpty());
}

TEST_F(ScanTest, DropsAreTakenLastToFirst) {
    WriteFile(dir / "folder/inside.pdf");
    WriteFile(dir / "reports.pdf/inner.pdf");
    WriteFile(dir / "notes.txt");
    preferences.CurrentFolder = "/kept";
    // Taken from the end, reports.pdf comes first and is listed itself although it is a folder, so
    // its inner.pdf does not appear. The text file is passed over, the folder gives inside.pdf,
    // and first.pdf is listed although no such file was made.
    job.adding.ProcessDroppedItems({dir / "first.pdf", dir / "folder", dir / "notes.txt", dir / "reports.pdf"});
    EXPECT_THAT(view.pdf, ElementsAre(dir / "reports.pdf", dir / "folder/inside.pdf", dir / "first.pdf"));
    EXPECT_THAT(view.log, ElementsAre("cursor on", "pre", "post", "cursor off"));
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    EXPECT_EQ(preferences.CurrentFolder, "/kept");
    EXPECT_THAT(view.dialogs, IsEmpty());
}

TEST_F(ScanTest, DropsAreRefusedWhileWorkRuns) {
    WriteFile(dir / "folder/inside.pdf");
    state.ConversionInProgress = true;
    job.adding.ProcessDroppedItems({dir / "a.pdf", dir / "folder"});
    EXPECT_THAT(view.pdf, IsEmpty());

    // A drop handled while a scan pumps events would nest a scan inside it.
    state.ConversionInProgress = false;
    WriteFile(dir / "scanned/x.pdf");
    // The drop is made at the first pump only. The log below must show a single cursor and
    // pre/post pair, which a nested scan would double.
    bool dropped = false;
    view.onPump = [&] {
        if (!dropped) {
            dropped = true;
            job.adding.ProcessDroppedItems({dir / "a.pdf", dir / "folder"});
        }
    };
    scan(dir / "scanned");
    EXPECT_THAT(view.pdf, ElementsAre(dir / "scanned/x.pdf"));
    EXPECT_THAT(view.log, ElementsAre("cursor on", "pre", "post", "cursor off"));
}

}  // namespace
}  // namespace vbk::test
