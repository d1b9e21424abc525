/*
 * Checks a job's lists, its desktop calls and its picking of PDF files against a fake window and a
 * fake desktop. Each test sets up what the fakes will answer (selection, message answers, picked
 * files, whether a desktop call works), runs a routine of the job, and then reads what the fakes
 * recorded. The fixture builds everything afresh and starts a new job for each test, so message
 * and call counts start from nothing. Requests from worker threads wait in the fake window until
 * the test's own thread runs them, so the threaded tests must pump that queue before they join.
 */
#include "tests/jobs/JobFixture.h"

#include "jobs/FileServices.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vbk::test {
namespace {

using ::testing::ElementsAre;

TEST_F(JobTest, NewJobShowsEmptyListsAndItsStatus) {
    EXPECT_EQ(view.pdfCaption, "PDF Documents");
    EXPECT_EQ(view.textCaption, "Text Files");
    EXPECT_EQ(view.status, "Press 'Add PDF' or 'Add Folder' to select documents.");
    EXPECT_EQ(job.lists.JobDocuments().count(), 0u);
}

TEST_F(JobTest, AddingCountsInCaptionAndAsksForConvert) {
    job.lists.AddPDF("/docs/a.pdf");
    EXPECT_EQ(view.pdfCaption, "PDF Documents (1)");
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    job.lists.AddPDF("http://example.com/b.pdf");
    EXPECT_EQ(view.pdfCaption, "PDF Documents (2)");
    EXPECT_THAT(view.pdf, ElementsAre("/docs/a.pdf", "http://example.com/b.pdf"));
    ExpectListMatchesJob();
}

TEST_F(JobTest, AddingDuringAScanSaysScanning) {
    state.FolderScanInProgress = true;
    job.lists.AddPDF("/docs/a.pdf");
    EXPECT_EQ(view.status, "Scanning folder...");
}

// One entry already in the list, one offered after it, and whether the second counts as a new
// document.
struct DuplicateCase {
    const char* listed;
    const char* added;
    bool isNew;
};

class DuplicateTest : public JobTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateTest, EqualEntriesAreRefusedSilently) {
    const auto& c = GetParam();
    job.lists.AddPDF(c.listed);
    // Taken after the first add, which writes the status itself, so a later difference can only
    // come from the duplicate.
    const auto statusWrites = view.statusHistory.size();
    // For a new entry this call really adds it, and the return value is the whole check. A
    // duplicate is then offered a second time through AddPDF, the route that also updates status.
    EXPECT_EQ(job.lists.AddPDFToList(c.added), c.isNew);
    if (!c.isNew) {
        job.lists.AddPDF(c.added);
        EXPECT_THAT(view.pdf, ElementsAre(c.listed));
        EXPECT_EQ(view.pdfCaption, "PDF Documents (1)");
        EXPECT_EQ(view.statusHistory.size(), statusWrites);
        EXPECT_TRUE(view.messages.empty());
    }
}

// Paths are compared as plain text without being normalised, so "/docs/./a.pdf" is new beside
// "/docs/a.pdf", and so is a name with a trailing space. For web addresses case is ignored in the
// whole entry, not only in the host name.
INSTANTIATE_TEST_SUITE_P(EntryKinds, DuplicateTest,
                         ::testing::Values(DuplicateCase{"/docs/a.pdf", "/docs/a.pdf", false},
                                           // POSIX names are case-sensitive: two files, two documents.
                                           DuplicateCase{"/docs/A.PDF", "/docs/a.pdf", true},
                                           DuplicateCase{"/docs/a.pdf", "/docs/./a.pdf", true},
                                           DuplicateCase{"/docs/a.pdf", "/docs/a.pdf ", true},
                                           DuplicateCase{"http://Example.com/A.pdf", "HTTP://example.COM/a.PDF", false},
                                           DuplicateCase{"http://example.com/a.pdf", "http://example.com/b.pdf", true},
                                           // Both web schemes ignore case; anything else is a path.
                                           DuplicateCase{"https://example.com/A.pdf", "HTTPS://example.com/a.pdf",
                                                         false},
                                           DuplicateCase{"ftp://example.com/A.pdf", "ftp://example.com/a.pdf", true}));

TEST_F(JobTest, RemoveAtZeroOfThreeThenRemoveAgain) {
    for (const char* entry : {"/a.pdf", "/b.pdf", "/c.pdf"}) job.lists.AddPDF(entry);
    // Index 0 is a real selection and must not be taken for "nothing selected".
    view.pdfSelected = 0;
    job.lists.RemoveSelectedPDF();
    EXPECT_THAT(view.pdf, ElementsAre("/b.pdf", "/c.pdf"));
    ExpectListMatchesJob();
    EXPECT_EQ(view.pdfCaption, "PDF Documents (2)");
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    EXPECT_TRUE(view.messages.empty());

    // The first removal leaves nothing selected. Without that, this call would remove "/b.pdf",
    // which has moved up to index 0.
    job.lists.RemoveSelectedPDF();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "No PDF document has been selected");
    EXPECT_EQ(view.messages[0].caption, "Remove PDF");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view.pdf.size(), 2u);
}

TEST_F(JobTest, RemovingTheLastEntryDropsTheCountButNotTheStatus) {
    job.lists.AddPDF("/a.pdf");
    view.pdfSelected = 0;
    job.lists.RemoveSelectedPDF();
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_EQ(view.pdfCaption, "PDF Documents");
    // Only the caption follows the count down to zero; removing does not write the status that an
    // empty new job shows.
    EXPECT_EQ(view.status, "Press the Convert button to begin conversion.");
    // A removed entry can be added again.
    job.lists.AddPDF("/a.pdf");
    EXPECT_THAT(view.pdf, ElementsAre("/a.pdf"));
}

TEST_F(JobTest, RemoveIsRefusedWhileAConversionWalksTheJob) {
    job.lists.AddPDF("/a.pdf");
    state.ConversionInProgress = true;
    // The selection is valid, so the warning below comes from the running conversion and not from
    // a missing selection.
    view.pdfSelected = 0;
    job.lists.RemoveSelectedPDF();
    EXPECT_THAT(view.pdf, ElementsAre("/a.pdf"));
    ExpectListMatchesJob();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
}

TEST_F(JobTest, RemoveOutOfRangeIsReportedWithItsLocation) {
    // The list is empty, so index 3 names no entry. The failure is reported through the window's
    // errors, with a number and the routine's name, rather than as a warning.
    job.lists.RemovePDF(3);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].number, 9);
    EXPECT_EQ(view.errors[0].location, "Main - RemovePDF()");
}

TEST_F(JobTest, NewJobEmptiesBothLists) {
    job.lists.AddPDF("/a.pdf");
    job.lists.AddTextFileToList("/a.txt");
    job.lists.NewConversion();
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_TRUE(view.textFiles.empty());
    EXPECT_EQ(job.lists.JobDocuments().count(), 0u);
    EXPECT_EQ(view.pdfCaption, "PDF Documents");
    EXPECT_EQ(view.textCaption, "Text Files");
    EXPECT_EQ(view.status, "Press 'Add PDF' or 'Add Folder' to select documents.");
    // The same path must be accepted again. Had the job's own table kept it, the add would be
    // refused as a duplicate and the caption would show no count.
    job.lists.AddTextFileToList("/a.txt");
    EXPECT_EQ(view.textCaption, "Text Files (1)");
}

TEST_F(JobTest, TextFilesAreCountedAndKeptOnce) {
    EXPECT_TRUE(job.lists.AddTextFileToList("/out/a.txt"));
    EXPECT_TRUE(job.lists.AddTextFileToList("/out/b.txt"));
    // The refusal is told only by the return value; the caption still says 2 afterwards.
    EXPECT_FALSE(job.lists.AddTextFileToList("/out/a.txt"));
    EXPECT_THAT(view.textFiles, ElementsAre("/out/a.txt", "/out/b.txt"));
    EXPECT_EQ(view.textCaption, "Text Files (2)");
    EXPECT_TRUE(view.pdf.empty());
}

TEST_F(JobTest, ClearTextFilesAsksFirstAndNoKeepsAll) {
    job.lists.AddTextFileToList("/out/a.txt");
    view.answers = {MessageAnswer::No};
    job.lists.ClearTextFilesList();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Are you sure that you want to remove all text files from the list?");
    EXPECT_EQ(view.messages[0].caption, "Clear Text Files List");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Question);
    // No is the default button, so confirming without choosing keeps the list.
    EXPECT_EQ(view.messages[0].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_THAT(view.textFiles, ElementsAre("/out/a.txt"));
    EXPECT_EQ(view.textCaption, "Text Files (1)");

    view.answers = {MessageAnswer::Yes};
    job.lists.ClearTextFilesList();
    EXPECT_TRUE(view.textFiles.empty());
    EXPECT_EQ(view.textCaption, "Text Files");
    // Being accepted again shows that the job's table was emptied together with the window's list.
    EXPECT_TRUE(job.lists.AddTextFileToList("/out/a.txt"));
}

TEST_F(JobTest, ClearAnEmptyTextListTells) {
    // A listed PDF makes sure that the text list alone decides: the routine must still say that
    // there is nothing to clear, and must leave the PDF list as it is.
    job.lists.AddPDF("/a.pdf");
    job.lists.ClearTextFilesList();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "There are no text files in the list.");
    EXPECT_EQ(view.messages[0].caption, "Clear Text Files List");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
    EXPECT_THAT(view.pdf, ElementsAre("/a.pdf"));
}

TEST_F(JobTest, WorkersCarryingOnePathGiveOneEntry) {
    // Atomic because the three workers raise it while the test thread polls it.
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    // The path is captured by value, since the loop variable changes while the workers run. The
    // other captures are references to objects that outlive the join. Two workers carry the same
    // path, so one of the requests must turn out to be a duplicate.
    for (const char* path : {"/out/a.txt", "/out/a.txt", "/out/b.txt"})
        workers.emplace_back([&, path] {
            // The result is 0 for the duplicate as well, so it does not tell whether the entry was
            // new.
            EXPECT_EQ(JobLists::AddTextFileToList_ThreadFunc(&job.lists, path), 0);
            ++finished;
        });
    // The workers wait until the user-interface thread has carried out their requests.
    while (finished < 3) view.runPosted();
    // Joining comes after the pumping loop. Joined earlier, the workers would wait for requests
    // that only this thread can run, and the test would hang.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(view.textFiles.size(), 2u);
    EXPECT_EQ(std::count(view.textFiles.begin(), view.textFiles.end(), "/out/a.txt"), 1);
    EXPECT_EQ(view.textCaption, "Text Files (2)");
    ExpectListMatchesJob();
}

TEST_F(JobTest, AWorkerWhoseRequestIsDroppedStillEnds) {
    std::thread worker([&] { JobLists::AddTextFileToList_ThreadFunc(&job.lists, "/out/a.txt"); });
    while (view.postedCount() == 0) std::this_thread::yield();
    {
        // The worker posts into this queue from its own thread, hence the lock. The block ends
        // before the join, so this thread does not hold the mutex while it waits for the worker.
        std::lock_guard lock(view.mutex);
        view.posted.clear();
    }
    // Returns only if discarding the request released the worker. If the worker still waited for
    // an answer, the test would hang here instead of failing an expectation.
    worker.join();
    EXPECT_TRUE(view.textFiles.empty());
}

// A desktop routine as a member pointer, the list whose selection it reads, the warning expected
// without a selection, and the first desktop call expected with one.
struct SelectionCase {
    void (DesktopRoutines::*routine)();
    JobList list;
    const char* message;
    const char* caption;
    const char* desktopCall;
};

class SelectionTest : public JobTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, NothingSelectedWarnsElseActsOnTheEntry) {
    const auto& c = GetParam();
    // Both lists are filled so that a routine reading the wrong one is caught: the path handed to
    // the desktop would end in ".txt" instead of ".pdf", or the reverse.
    job.lists.AddPDF("/docs/a.pdf");
    job.lists.AddTextFileToList("/docs/a.txt");
    (job.desktop.*c.routine)();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, c.message);
    EXPECT_EQ(view.messages[0].caption, c.caption);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(desktop.calls.empty());

    view.selection(c.list) = 0;
    (job.desktop.*c.routine)();
    // Still the one warning from the first half, so acting on a selected entry adds no message.
    EXPECT_EQ(view.messages.size(), 1u);
    ASSERT_FALSE(desktop.calls.empty());
    // Only the first call is compared, for example "open /docs/a.pdf" for viewing a PDF or
    // "manager /docs/a.txt" for the properties of a text file.
    EXPECT_EQ(desktop.calls[0],
              std::string(c.desktopCall) + (c.list == JobList::Pdf ? " /docs/a.pdf" : " /docs/a.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    ViewAndProperties, SelectionTest,
    ::testing::Values(SelectionCase{&DesktopRoutines::ViewSelectedPDFFile, JobList::Pdf,
                                    "No PDF document has been selected", "View PDF", "open"},
                      SelectionCase{&DesktopRoutines::ViewSelectedTextFile, JobList::TextFiles,
                                    "No text file has been selected", "View Text File", "open"},
                      SelectionCase{&DesktopRoutines::ShowSelectedPDFProperties, JobList::Pdf,
                                    "No PDF document has been selected", "Show PDF Properties", "manager"},
                      SelectionCase{&DesktopRoutines::ShowSelectedTextProperties, JobList::TextFiles,
                                    "No text file has been selected", "Show Text File Properties", "manager"}));

TEST_F(JobTest, NothingToOpenTheFileBringsUpTheChooser) {
    // Makes the fake report that opening failed, which is what leads to the chooser. With a
    // successful open, further down, the chooser must not appear.
    desktop.opens = false;
    job.desktop.OpenFileUsingDefaultApp("/docs/a.xyz");
    EXPECT_THAT(desktop.calls, ElementsAre("open /docs/a.xyz", "choose /docs/a.xyz"));
    desktop.calls.clear();
    desktop.opens = true;
    job.desktop.OpenFileUsingDefaultApp("/docs/a.pdf");
    EXPECT_THAT(desktop.calls, ElementsAre("open /docs/a.pdf"));
}

TEST_F(JobTest, HelpShowsTheManualBesideTheProgram) {
    // The program folder is passed with its closing slash, and the manual's path is appended to
    // it. The ".." stays unresolved in the path that the desktop receives.
    job.desktop.ShowHelpFile("/opt/verbatik/bin/");
    EXPECT_THAT(desktop.calls, ElementsAre("manual /opt/verbatik/bin/../share/doc/verbatik/verbatik.html"));
}

// Only a manual that cannot be read goes to the desktop's applications and the chooser.
TEST_F(JobTest, AManualThatCannotBeShownGoesToTheChooser) {
    // With both of these off, every step fails and the whole chain shows in order: the manual
    // viewer, the default application, then the chooser.
    desktop.manualShows = false;
    desktop.opens = false;
    job.desktop.ShowHelpFile("/opt/verbatik/bin/");
    const std::string manual = "/opt/verbatik/bin/../share/doc/verbatik/verbatik.html";
    EXPECT_THAT(desktop.calls, ElementsAre("manual " + manual, "open " + manual, "choose " + manual));
}

TEST_F(JobTest, PropertiesFallBackToOurDialogThenToAMessage) {
    desktop.managerAnswers = false;
    desktop.dialogShows = true;
    job.desktop.ShowFileProperties("/docs/a.pdf");
    EXPECT_THAT(desktop.calls, ElementsAre("manager /docs/a.pdf", "dialog /docs/a.pdf"));
    EXPECT_TRUE(view.messages.empty());

    desktop.calls.clear();
    desktop.managerAnswers = true;
    job.desktop.ShowFileProperties("/docs/a.pdf");
    EXPECT_THAT(desktop.calls, ElementsAre("manager /docs/a.pdf"));

    desktop.calls.clear();
    desktop.managerAnswers = false;
    desktop.dialogShows = false;
    job.desktop.ShowFileProperties("/docs/gone.pdf");
    // The messages were not cleared between the three parts, so a count of one also proves that
    // the first two parts showed none.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "Unable to display properties");
    EXPECT_EQ(view.messages[0].caption, "");
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
}

TEST_F(JobTest, AWebPageThatCannotOpenIsExplained) {
    desktop.opens = false;
    job.desktop.GotoWebPageUsingDefaultBrowser("https://verbatik.example.org/");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text,
              "Unable to navigate to the web page.  Make sure that you are connected to the Internet.");
    EXPECT_EQ(view.messages[0].caption, "Verbatik");
    // Unlike a file that fails to open, a web page does not go on to the chooser; the failed open
    // is the only desktop call.
    EXPECT_THAT(desktop.calls, ElementsAre("open https://verbatik.example.org/"));
}

TEST_F(JobTest, AddPdfTakesEveryPickedFileFromTheDialogFolder) {
    // The dialog's "*.pdf" filter is not applied again to what comes back, so "c.txt" is listed
    // like the others.
    view.nextFiles = {"/data/x/a.pdf", "/data/x/b.PDF", "/data/x/c.txt"};
    job.adding.ProcessAddPDFSelection();
    EXPECT_THAT(view.pdf, ElementsAre("/data/x/a.pdf", "/data/x/b.PDF", "/data/x/c.txt"));
    EXPECT_EQ(preferences.CurrentFolder, "/data/x");
    ASSERT_EQ(view.dialogs.size(), 1u);
    // The fake records a dialog as title, filter name, pattern, default extension and start
    // folder, joined by "|". No folder is remembered yet, so it starts in the documents folder.
    EXPECT_EQ(view.dialogs[0],
              "Select PDF Document|PDF Documents (*.pdf)|*.pdf|pdf|" + std::string(GetMyDocumentsFolderPath()));

    // The second dialog starts in the folder remembered from the first. For a file directly under
    // the root the remembered folder must be "/", not an empty text.
    view.nextFiles = {"/a.pdf", "/b.pdf"};
    job.adding.ProcessAddPDFSelection();
    EXPECT_EQ(view.dialogs[1], "Select PDF Document|PDF Documents (*.pdf)|*.pdf|pdf|/data/x");
    EXPECT_EQ(view.pdf[3], "/a.pdf");
    EXPECT_EQ(view.pdf[4], "/b.pdf");
    EXPECT_EQ(preferences.CurrentFolder, "/");
}

// A dialog may hand back files of several folders (recent files, a search).
TEST_F(JobTest, AddPdfAddsThePickedPathsFromAnyFolder) {
    view.nextFiles = {"/data/x/a.pdf", "/other/b.pdf", "/third/deep/c.pdf"};
    job.adding.ProcessAddPDFSelection();
    EXPECT_THAT(view.pdf, ElementsAre("/data/x/a.pdf", "/other/b.pdf", "/third/deep/c.pdf"));
    EXPECT_EQ(job.lists.JobDocuments().entries(), view.pdf);
    // The remembered folder is that of the first picked file, whatever folders the others come
    // from.
    EXPECT_EQ(preferences.CurrentFolder, "/data/x");
}

TEST_F(JobTest, AddPdfCancelledOrDuringARunChangesNothing) {
    preferences.CurrentFolder = "/before";
    // No files are scripted, which stands for a cancelled dialog. The dialog was still shown and
    // is the one counted at the end.
    job.adding.ProcessAddPDFSelection();
    EXPECT_TRUE(view.pdf.empty());
    EXPECT_EQ(preferences.CurrentFolder, "/before");

    state.ConversionInProgress = true;
    view.nextFiles = {"/data/a.pdf"};
    job.adding.ProcessAddPDFSelection();
    EXPECT_TRUE(view.pdf.empty());
    // Still one dialog: during a run the routine returns before it asks for files, so the scripted
    // pick is not used.
    EXPECT_EQ(view.dialogs.size(), 1u);
}

}  // namespace
}  // namespace vbk::test
