// The conversion run against a fake window and a scripted component.
#include "jobs/FailedDocuments.h"
#include "jobs/FileServices.h"
#include "jobs/Job.h"
#include "tests/support/FakeView.h"
#include "tests/support/OptionRows.h"
#include "tests/support/ScriptedComponent.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace vbk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The line of 25 signs that closes each record.
const std::string kEquals(25, '=');

// Builds the text one failed document must leave in the error list. Only the record for a document
// that could not be opened has the extra line about possible causes, placed between the error and
// the closing line.
std::string Record(const std::string& name, const std::string& path, const std::string& message,
                   bool extraLine = false) {
    std::string r =
        "PDF Name: " + name + "\r\nPath: " + path + "\r\nError: Conversion not completed.  " + message + "\r\n";
    if (extraLine) r += "Possible causes include: 1) File is not a valid PDF document, 2) Passwords are incorrect.\r\n";
    return r + kEquals + "\r\n";
}

// The bar's positions in the order they were shown.
class ProgressView : public FakeView {
public:
    void setProgressPosition(int position) override {
        FakeView::setProgressPosition(position);
        positions.push_back(position);
    }
    // The hook runs before the message is recorded or answered, so a test sees the run's state as
    // it is while the message is open.
    MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override {
        if (onMessage) onMessage();
        return FakeView::showMessage(text, caption, icon, buttons);
    }
    // Called on the worker's thread before its request is posted.
    void postToUiThread(std::function<void()> task) override {
        // Runs on the posting thread, so a hook set here may not touch the test's data without
        // protection.
        if (beforePost) beforePost();
        FakeView::postToUiThread(std::move(task));
    }
    std::vector<int> positions;
    std::function<void()> onMessage;
    std::function<void()> beforePost;
};

// Writes a small file for every address, or fails; records what it was given.
class FakeDownloader : public Downloader {
public:
    // The lists take no lock, so this fake suits downloads made one after another.
    bool DownloadWebPage(const std::string& address, const std::string& file,
                         const std::function<bool()>& whileWaiting) override {
        addresses.push_back(address);
        files.push_back(file);
        // Noted before anything is written, to show whether the run had already created the file
        // when it asked for the download.
        existedBefore.push_back(FileExists(file));
        // Called once so that the window gets its turn; the answer is ignored, so a cancel does
        // not make this download fail.
        whileWaiting();
        if (!succeed) return false;
        WriteFile(file, "%PDF-1.4 " + address);
        return true;
    }
    bool succeed = true;
    std::vector<std::string> addresses, files;
    std::vector<bool> existedBefore;
};

// The scripted component, answering OUTPUTFILENAME as a real one would: the
// file it wrote, named after the PDF, in the folder it was given.
class NamingComponent : public Dispatch {
public:
    NamingComponent(Script script, std::vector<std::string>* log) : inner(std::move(script), log) {}
    // The scripted component is asked first, even when its answer is replaced, so that the read
    // appears in the log. With "/d/a.pdf" and no output put, the answer is "/d/a.txt"; with
    // "/out/" it is "/out/a.txt".
    AutomationValue get(const std::string& member) override {
        const AutomationValue value = inner.get(member);
        if (member != "OUTPUTFILENAME") return value;
        const std::string folder = output.empty() ? pdf.substr(0, pdf.rfind('/') + 1) : output;
        // An output without a closing slash is already a full file name, such as "/out/report
        // (2).txt", and is returned as it stands.
        if (folder.back() != '/') return folder;
        const std::string name = pdf.substr(pdf.rfind('/') + 1);
        // Cuts at the last dot, whatever the ending's case: "report.PDF" becomes "report.txt".
        return folder + name.substr(0, name.rfind('.')) + ".txt";
    }
    void put(const std::string& member, const AutomationValue& value) override {
        inner.put(member, value);
        // Kept besides the log, so that get can form the name and a hook can tell which document
        // is in hand.
        if (member == "PDFFILENAME") pdf = value.toText();
        if (member == "OUTPUTFILENAME") output = value.toText();
    }
    AutomationValue call(const std::string& member, const std::vector<AutomationValue>& args) override {
        // The hook runs before the scripted result is given, so what it changes, such as the
        // cancel flag, changes while the document is being converted.
        if (onConvert) onConvert();
        return inner.call(member, args);
    }
    ScriptedComponent inner;
    std::string pdf, output;
    std::function<void()> onConvert;
};

// Holds one job with its fake window, downloader and component. A test sets the script first, then
// adds documents and answers, runs the conversion, and reads the outcome from calls, view and
// state. No component maker is set, so the one component serves the whole run.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        job.lists.NewConversion();
        job.conversion.setDownloader(&downloader);
        // The window serves the workers' requests whenever it handles events.
        view.onPump = [this] { view.runPosted(); };
        UseScript({});
    }

    // Starts an empty log and a new component. The assignment destroys the old one, so the job is
    // given the new pointer at once. Hooks such as onConvert go with the old component and have to
    // be set after this call.
    void UseScript(Script script) {
        calls.clear();
        component = std::make_unique<NamingComponent>(std::move(script), &calls);
        job.conversion.setComponent(component.get());
    }
    // The results are used one per CONVERT call, not one per document: a retry after a password
    // prompt takes the next one.
    void UseResults(std::vector<std::int32_t> results) {
        Script script;
        script.results = std::move(results);
        UseScript(script);
    }
    void AddDocuments(std::initializer_list<std::string> entries) {
        for (const auto& e : entries) job.lists.AddPDF(e);
    }
    // The values put into member, in order.
    std::vector<std::string> Puts(const std::string& member) const {
        std::vector<std::string> values;
        // The space at the end keeps a member whose name merely begins the same way from matching.
        const std::string prefix = "put " + member + " ";
        // The value starts after the first colon: "put PDFFILENAME text:/d/a.pdf" gives
        // "/d/a.pdf". Later colons stay in the value.
        for (const auto& line : calls)
            if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(line.find(':') + 1));
        return values;
    }
    // Counts attempts, so a retry counts again and a call that fails counts too.
    int Converts() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "call CONVERT")); }
    // Needs at least one message; tests that cannot be sure of one assert the count first.
    const ShownMessage& LastMessage() const { return view.messages.back(); }
    // Answers Yes to the question and returns the records shown.
    std::string RecordsOfRun() {
        view.answers.push_back(MessageAnswer::Yes);
        job.conversion.ConvertPDFToText();
        return view.errorLists.empty() ? std::string("<no error list>") : view.errorLists.back();
    }
    bool Logged(const std::string& what) const {
        return std::find(view.log.begin(), view.log.end(), what) != view.log.end();
    }

    ProgressView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    // Built from the five members above it, so it has to be declared after them.
    Job job{view, desktop, options, preferences, state};
    FakeDownloader downloader;
    // Declared before the component that writes to it, so the log outlives the component.
    std::vector<std::string> calls;
    std::unique_ptr<NamingComponent> component;
};

// ---- Results, records and the final message ----

struct ResultCase {
    // What the scripted CONVERT call returns for the row's single document.
    std::int32_t result;
    const char* message;  // after "Conversion not completed.  "; nullptr = converted
};

class ResultCodes : public ConvertTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultCodes, BecomeTheirRecordAndFinalMessage) {
    const ResultCase c = GetParam();
    // A single document, so the final message and the only record both come from this one result.
    UseResults({c.result});
    AddDocuments({"/docs/in/a.pdf"});
    view.answers.push_back(MessageAnswer::Yes);
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().caption, "Verbatik");
    // A converted document ends here: an information message without a question, and no error
    // list. The checks below are for failures.
    if (c.message == nullptr) {
        EXPECT_EQ(LastMessage().text, "Conversion Complete");
        EXPECT_EQ(LastMessage().icon, MessageIcon::Information);
        EXPECT_EQ(LastMessage().buttons, MessageButtons::Ok);
        EXPECT_THAT(view.errorLists, IsEmpty());
        return;
    }
    EXPECT_EQ(LastMessage().text, "Conversion complete with errors.\r\nWould you like to view the errors?\r\n");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Question);
    EXPECT_EQ(LastMessage().buttons, MessageButtons::YesNo);
    // Of these results only -2 brings the line about possible causes.
    EXPECT_THAT(view.errorLists, ElementsAre(Record("a.pdf", "/docs/in/a.pdf", c.message, c.result == -2)));
    EXPECT_THAT(view.textFiles, IsEmpty());
}

// The texts are compared to the letter. The last row uses a result with no text of its own, 7,
// which has to fall back to the same text as -5.
INSTANTIATE_TEST_SUITE_P(Table, ResultCodes,
                         ::testing::Values(ResultCase{0, nullptr},
                                           ResultCase{-1, "An invalid OUTPUT format was selected."},
                                           ResultCase{-2, "An error occurred opening the PDF document."},
                                           ResultCase{-3, "An error occurred opening the output file."},
                                           ResultCase{-4, "Password(s) required to open the PDF document."},
                                           ResultCase{-5, "An unknown has error occurred."},
                                           ResultCase{-998, "Unable to download PDF file."},
                                           ResultCase{-999, "File does not appear to be a valid PDF File."},
                                           ResultCase{7, "An unknown has error occurred."}));

TEST_F(ConvertTest, RecordsAreSeparatedByAnEmptyLineInDocumentOrder) {
    // The first document converts and leaves no record; the other two leave one each, with the
    // empty line only between them.
    UseResults({0, -2, -3});
    AddDocuments({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"});
    EXPECT_EQ(RecordsOfRun(), Record("b.pdf", "/d/b.pdf", "An error occurred opening the PDF document.", true) +
                                  "\r\n" + Record("c.pdf", "/d/c.pdf", "An error occurred opening the output file."));
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// The window marks the failed documents from the records the run kept; a new run starts with none.
TEST_F(ConvertTest, TheLastRunsFailuresAreReadBackFromItsRecords) {
    // The first run uses 0, -2 and -3, so b.pdf and c.pdf fail. The second starts at the last 0
    // and has to end without failures, which also shows that the first run's records were dropped.
    UseResults({0, -2, -3, 0});
    AddDocuments({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"});
    RecordsOfRun();
    const std::vector<FailedDocument> failed = FailedDocuments(job.conversion.LastRunErrors());
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].entry, "/d/b.pdf");
    EXPECT_EQ(failed[0].errorLine, "Error: Conversion not completed.  An error occurred opening the PDF document.");
    EXPECT_EQ(failed[1].entry, "/d/c.pdf");
    EXPECT_EQ(failed[1].errorLine, "Error: Conversion not completed.  An error occurred opening the output file.");
    job.conversion.ConvertPDFToText();
    EXPECT_TRUE(FailedDocuments(job.conversion.LastRunErrors()).empty());
}

TEST_F(ConvertTest, AnsweringNoShowsNoErrorList) {
    UseResults({-3});
    AddDocuments({"/d/a.pdf"});
    // The question is still asked, but the answer decides whether the list is shown.
    view.answers.push_back(MessageAnswer::No);
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(view.errorLists, IsEmpty());
}

TEST_F(ConvertTest, TheFlagStaysSetWhileTheFinalMessageIsOpen) {
    AddDocuments({"/d/a.pdf"});
    std::vector<std::int32_t> seen;
    // Reads the flag at the moment the message opens. It has to be 1 there, so that a second
    // request made while the message is open is refused, and 0 once the run has returned.
    view.onMessage = [&] { seen.push_back(state.ConversionInProgress); };
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(seen, ElementsAre(1));
    EXPECT_EQ(state.ConversionInProgress, 0);
    // The window is locked first and unlocked last, with the cursor change inside, so the log
    // shows both pairs closed.
    EXPECT_THAT(view.log, ElementsAre("pre conversion", "cursor on", "cursor off", "post conversion"));
}

TEST_F(ConvertTest, AnEmptyJobLocksAndUnlocksAndSaysSo) {
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(view.log, ElementsAre("pre conversion", "cursor on", "cursor off", "post conversion"));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text,
              "There are no PDF documents to convert.\r\nUse the 'Add PDF' or 'Add Folder' buttons to add some "
              "documents.");
    EXPECT_EQ(LastMessage().caption, "Verbatik");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Information);
    // With nothing to convert the component is not touched, though the window still goes through
    // its locking and unlocking.
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// ---- Stage A ----

TEST_F(ConvertTest, ARunInProgressRefusesAndChangesNothing) {
    AddDocuments({"/d/a.pdf"});
    state.ConversionInProgress = 1;
    // Set beforehand to show that a refused request leaves it alone: the run in progress must
    // still find the user's wish to cancel.
    state.CancelConversion = 1;
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text,
              "Convert request cannot be processed right now.\r\nA conversion is already in progress.");
    EXPECT_EQ(LastMessage().caption, "Conversion in progress");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Warning);
    EXPECT_EQ(state.ConversionInProgress, 1);
    EXPECT_EQ(state.CancelConversion, 1);
    // Neither "pre conversion" nor "post conversion" may appear, since unlocking the window here
    // would unlock it under the run in progress.
    EXPECT_THAT(view.log, IsEmpty());
    EXPECT_THAT(calls, IsEmpty());
}

TEST_F(ConvertTest, AScanInProgressRefusesAndChangesNothing) {
    AddDocuments({"/d/a.pdf"});
    // The scan's flag is set instead of the run's, so the refusal comes with its own message and
    // caption. As above, both flags and the cancel request stay as they were.
    state.FolderScanInProgress = 1;
    state.CancelConversion = 1;
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text,
              "Convert request cannot be processed right now.\r\nFolder contents are still be scanned.");
    EXPECT_EQ(LastMessage().caption, "Add Folder in progress");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Warning);
    EXPECT_EQ(state.ConversionInProgress, 0);
    EXPECT_EQ(state.FolderScanInProgress, 1);
    EXPECT_EQ(state.CancelConversion, 1);
    EXPECT_THAT(view.log, IsEmpty());
}

TEST_F(ConvertTest, AMissingComponentIsReportedAndNothingRuns) {
    AddDocuments({"/d/a.pdf"});
    job.conversion.setComponent(nullptr);
    // Unlike the two refusals above, this request gets far enough to clear an old cancel request
    // before it finds no component.
    state.CancelConversion = 1;
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text, "PAGEMILL.DLL is not properly installed or registered on your computer.");
    EXPECT_EQ(LastMessage().caption, "Verbatik");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Error);
    EXPECT_EQ(state.CancelConversion, 0);
    EXPECT_EQ(state.ConversionInProgress, 0);
    // The run ends before the window is locked, so only the closing step is logged.
    EXPECT_THAT(view.log, ElementsAre("post conversion"));
}

TEST_F(ConvertTest, ABlankDestinationIsRefusedWithTheFocusInTheBox) {
    AddDocuments({"/d/a.pdf"});
    // A folder from earlier use has to survive a refused request; the blank box must not replace
    // it.
    options.DestinationFolderPath = "/kept/";
    view.chooseOtherDestination(true);
    // Spaces only, which count as no folder at all.
    view.destinationBox = "   ";
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text, "Please select a destination folder");
    EXPECT_EQ(LastMessage().caption, "Invalid Destination Folder");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Warning);
    EXPECT_THAT(view.log, ElementsAre("focus destination", "post conversion"));
    EXPECT_EQ(options.DestinationFolderPath, "/kept/");
    // The refusal comes before the component's first call, so no document is begun.
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// ---- Destinations and output names ----

struct DestinationCase {
    bool other;
    // The text in the destination box and the single document of the job, a path or a web address.
    std::string box, entry;
    std::string destination;  // DestinationFolderPath after the run
    std::string output;       // OUTPUTFILENAME; "~" stands for the documents folder
};

class Destinations : public ConvertTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(Destinations, GiveTheFolderAndTheOutputName) {
    const DestinationCase& c = GetParam();
    // A value from before the run, different from each row's result, so that a run that failed to
    // set the folder would be noticed.
    options.DestinationFolderPath = "/before/";
    view.chooseOtherDestination(c.other);
    view.destinationBox = c.box;
    AddDocuments({c.entry});
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(options.DestinationFolderPath, c.destination);
    std::string expected = c.output;
    // Nothing is put between the two parts: "~Report.txt" becomes the documents folder, with its
    // closing slash, followed by "Report.txt".
    if (!expected.empty() && expected[0] == '~') expected = GetMyDocumentsFolderPath() + expected.substr(1);
    EXPECT_THAT(Puts("OUTPUTFILENAME"), ElementsAre(expected));
}

// A local document hands over at most the folder, and the component names the text after the PDF.
// A web document is read from a temporary file, so the full name has to be handed over, taken from
// the address: %20 becomes a space, every ".pdf" in any case becomes ".txt", and a query stays, as
// in "a.txt.txt?v=1". An address ending in a slash has no name to offer, so the folder alone is
// put.
INSTANTIATE_TEST_SUITE_P(Table, Destinations,
                         ::testing::Values(DestinationCase{false, "/ignored", "/d/a.pdf", "", ""},
                                           DestinationCase{true, "  /out  ", "/d/a.pdf", "/out/", "/out/"},
                                           DestinationCase{true, "/out/", "/d/a.pdf", "/out/", "/out/"},
                                           DestinationCase{false, "", "http://host/docs/Report.PDF", "", "~Report.txt"},
                                           DestinationCase{true, "/out", "HTTPS://host/x/a.Pdf.pdf?v=1", "/out/",
                                                           "/out/a.txt.txt?v=1"},
                                           DestinationCase{true, "/out", "http://host/docs/", "/out/", "/out/"},
                                           DestinationCase{true, "/out", "http://host/docs/name%20with%20space.pdf",
                                                           "/out/", "/out/name with space.txt"}));

// A leading "~/" in the box is the home folder; a text that could not be written
// there names the folder when the folder is the cause.
struct HomeDestinationCase {
    const char* name;
    const char* box;
    // Prepares the home folder before the run. It is given the path with its closing slash, so a
    // name can be appended directly.
    std::function<void(const std::string& home)> make;
    std::int32_t result;
    const char* note;  // the record's line after the error; "" for none; {home} stands for the home folder
};

class HomeDestinations : public ConvertTest, public ::testing::WithParamInterface<HomeDestinationCase> {};

TEST_P(HomeDestinations, AreExpandedAndNamedInTheRecord) {
    const HomeDestinationCase& c = GetParam();
    TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path());
    // Has to come before the run, because the note depends on what is at the destination when the
    // text cannot be written.
    c.make(home.path());
    view.chooseOtherDestination(true);
    view.destinationBox = c.box;
    UseResults({c.result});
    AddDocuments({"/d/a.pdf"});
    const std::string records = RecordsOfRun();
    const std::string folder = home.path() + "out/";
    EXPECT_EQ(options.DestinationFolderPath, folder);
    // The component is handed the expanded folder, not the "~/" the user typed.
    EXPECT_THAT(Puts("OUTPUTFILENAME"), ElementsAre(folder));
    // Starts from the plain record, as if there were no note; the note is put into it below.
    std::string expected = Record(
        "a.pdf", "/d/a.pdf",
        c.result == -3 ? "An error occurred opening the output file." : "An error occurred opening the PDF document.",
        c.result == -2);
    std::string note = c.note;
    // 6 is the length of "{home}". The path put in its place ends in a slash, so "{home}out/"
    // comes out as a proper path.
    if (const auto at = note.find("{home}"); at != std::string::npos) note.replace(at, 6, home.path());
    // The note goes on a line of its own right after the error line: the search starts at "Error:
    // ", finds that line's end, and steps over its 2 characters.
    if (!note.empty()) expected.insert(expected.find("\r\n", expected.find("Error: ")) + 2, note + "\r\n");
    EXPECT_EQ(records, expected);
}

// The note needs both a result of -3 and a destination that is missing or not a folder. In the
// third row the folder exists, so there is nothing to say about it; in the fourth it is missing,
// but -2 blames the document, so the folder must not be named.
INSTANTIATE_TEST_SUITE_P(
    Table, HomeDestinations,
    ::testing::Values(HomeDestinationCase{"Missing", "~/out", [](const std::string&) {}, -3,
                                          "The destination folder {home}out/ does not exist."},
                      HomeDestinationCase{"AFileInTheWay", " ~/out/ ",
                                          [](const std::string& home) { WriteFile(home + "out", "not a folder"); }, -3,
                                          "The destination folder {home}out/ is not a folder."},
                      HomeDestinationCase{"ThereButTheDocumentFailed", "~/out",
                                          [](const std::string& home) { MakeFolders(home + "out"); }, -3, ""},
                      HomeDestinationCase{"MissingButNotTheCause", "~/out", [](const std::string&) {}, -2, ""}),
    [](const ::testing::TestParamInfo<HomeDestinationCase>& info) { return std::string(info.param.name); });

// Three documents of one name into one folder: three texts, each listed.
TEST_F(ConvertTest, SameNamedDocumentsKeepTheirOwnTexts) {
    view.chooseOtherDestination(true);
    view.destinationBox = "/out";
    AddDocuments({"/a/report.pdf", "/b/report.pdf", "/c/report.PDF"});
    job.conversion.ConvertPDFToText();
    // The first document gets only the folder and takes report.txt. The later ones would take the
    // same name, so they are handed full names with a number; "report.PDF" clashes too, as its
    // ending is replaced.
    EXPECT_THAT(Puts("OUTPUTFILENAME"), ElementsAre("/out/", "/out/report (2).txt", "/out/report (3).txt"));
    EXPECT_THAT(view.textFiles, ElementsAre("/out/report.txt", "/out/report (2).txt", "/out/report (3).txt"));
}

// However late a worker asks for its text, the list follows the documents' order.
TEST_F(ConvertTest, TextFilesAreListedInTheOrderOfTheirDocumentsHoweverSlowTheirWorkers) {
    std::atomic<bool> first{true};
    view.beforePost = [&first] {
        // exchange gives true to one caller only, so just the first request is held back, for 300
        // ms. A list filled in order of arrival could then put a.txt after the others.
        if (first.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    AddDocuments({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"});
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(view.textFiles, ElementsAre("/d/a.txt", "/d/b.txt", "/d/c.txt"));
}

// ---- The component's calls ----

TEST_F(ConvertTest, EachDocumentGetsTheFourteenStepsInOrder) {
    options.EOL = 1;
    options.OutputEncoding = 2;
    options.FirstPage = 3;
    options.LastPage = 9;
    options.KeepOriginalLayout = 1;
    options.NoPageBreaks = 0;
    options.ProduceSimpleHTML = 1;
    options.MaxLineLength = 80;
    options.MasterOwnerPassword = "mo";
    options.MasterUserPassword = "mu";
    view.chooseOtherDestination(true);
    view.destinationBox = "/out";
    AddDocuments({"/d/a.pdf", "/d/b.pdf"});
    job.conversion.ConvertPDFToText();
    std::vector<std::string> expected;
    for (const char* pdf : {"/d/a.pdf", "/d/b.pdf"}) {
        // The box holds "/out", but the component has to be given "/out/".
        std::vector<std::string> one = DocumentCalls({pdf, "/out/", "mo", "mu"}, options);
        // After converting, the name of the written text is read back from the component; the text
        // list is filled from that answer.
        one.push_back("get OUTPUTFILENAME");
        expected.insert(expected.end(), one.begin(), one.end());
    }
    // The whole log is compared, so a step missing, repeated, out of order or mixed in from the
    // other document fails the test.
    EXPECT_EQ(calls, expected);
    EXPECT_THAT(view.textFiles, ElementsAre("/out/a.txt", "/out/b.txt"));
    EXPECT_EQ(view.textCaption, "Text Files (2)");
}

TEST_F(ConvertTest, AFailingComponentCallIsReportedAndTheRunEnds) {
    Script script;
    script.failMember = "CONVERT";
    // The second CONVERT call raises an error: a.pdf is converted, b.pdf fails, and c.pdf is not
    // begun.
    script.failAt = 2;
    UseScript(script);
    AddDocuments({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"});
    view.answers.push_back(MessageAnswer::Yes);
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].location, "Main - ConvertPDFToText()");
    EXPECT_EQ(view.errors[0].number, 99);
    // The call that failed is in the log as well; a third would mean the run went on.
    EXPECT_EQ(Converts(), 2);
    EXPECT_THAT(view.textFiles, ElementsAre("/d/a.txt"));
    // An error raised in the middle must still give back the cursor and unlock the window.
    EXPECT_THAT(view.log, ElementsAre("pre conversion", "cursor on", "cursor off", "post conversion"));
    // c.pdf was skipped: the run does not pass for complete, and the document it
    // stopped at is recorded.
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text, "Conversion complete with errors.\r\nWould you like to view the errors?\r\n");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Question);
    ASSERT_EQ(view.errorLists.size(), 1u);
    EXPECT_EQ(view.errorLists[0], Record("b.pdf", "/d/b.pdf", "An unknown has error occurred."));
    // Also cleared after an error, since otherwise each later request would be refused as already
    // in progress.
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// ---- Cancel ----

struct CancelCase {
    // Results for the documents reached before the cancel takes effect.
    std::vector<std::int32_t> results;
    const char* message;
    MessageIcon icon;
};

class Cancelling : public ConvertTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelling, DuringDocumentTwoOfFiveFinishesItAndSkipsTheRest) {
    UseResults(GetParam().results);
    AddDocuments({"/d/1.pdf", "/d/2.pdf", "/d/3.pdf", "/d/4.pdf", "/d/5.pdf"});
    component->onConvert = [this] {
        // Cancel arrives while document 2 is being converted. Its result still counts, so an error
        // in it has to be recorded, and document 3 is not begun.
        if (component->pdf == "/d/2.pdf") state.CancelConversion = 1;
    };
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(Converts(), 2);
    EXPECT_THAT(Puts("PDFFILENAME"), ElementsAre("/d/1.pdf", "/d/2.pdf"));
    // The bar stops at the end of document 2 of 5.
    EXPECT_EQ(view.progressLow, 0);
    // Says progress / progressHigh = 2 / 5 without a division that could round: with a top of 500
    // the position is 200, and 200 * 5 equals 500 * 2.
    EXPECT_EQ(view.progress * 5, view.progressHigh * 2);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text, GetParam().message);
    EXPECT_EQ(LastMessage().icon, GetParam().icon);
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// The first row is cancelled without errors and only gives notice. In the second, document 2 also
// fails with -3, so the message says so and asks about the errors.
INSTANTIATE_TEST_SUITE_P(
    Table, Cancelling,
    ::testing::Values(CancelCase{{0}, "Conversion Cancelled By User", MessageIcon::Warning},
                      CancelCase{{0, -3},
                                 "Conversion cancelled by user. Some errors occurred.\r\nWould you like to view the "
                                 "errors?\r\n",
                                 MessageIcon::Question}));

TEST_F(ConvertTest, ADocumentFinishedBeforeCancelIsListed) {
    AddDocuments({"/d/1.pdf", "/d/2.pdf"});
    // Cancel is requested during the first document. That one is finished and its text listed; the
    // second is not started.
    component->onConvert = [this] { state.CancelConversion = 1; };
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(view.textFiles, ElementsAre("/d/1.txt"));
    EXPECT_EQ(Converts(), 1);
}

TEST_F(ConvertTest, AJobThatShrinksUnderTheRunEndsItWithoutReadingPastTheTable) {
    AddDocuments({"/d/1.pdf", "/d/2.pdf", "/d/3.pdf"});
    // Empties the job during the first document. The run has to look at the table's size again
    // before taking the next entry, not rely on the count it started with.
    component->onConvert = [this] { job.lists.ResetGlobalConversionVars(); };
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(Converts(), 1);
    EXPECT_THAT(view.errors, IsEmpty());
    // Running out of documents this way is neither an error nor a cancel.
    EXPECT_EQ(LastMessage().text, "Conversion Complete");
    EXPECT_EQ(state.ConversionInProgress, 0);
}

// ---- Progress ----

TEST_F(ConvertTest, TheBarAdvancesOneDocumentSpanPerDocument) {
    AddDocuments({"/d/1.pdf", "/d/2.pdf", "/d/3.pdf"});
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(view.progressLow, 0);
    ASSERT_GT(view.progressHigh, 0);
    // The top has to divide evenly by the number of documents, or the last step could not land on
    // it exactly.
    ASSERT_EQ(view.progressHigh % 3, 0);
    const int span = view.progressHigh / 3;
    // The bar starts at 0 and moves once per finished document: with a top of 300 it shows 0, 100,
    // 200 and 300.
    EXPECT_THAT(view.positions, ElementsAre(0, span, 2 * span, 3 * span));
}

// ---- Passwords ----

TEST_F(ConvertTest, PromptModeAsksOnceAndRetriesWithTheTypedPasswords) {
    options.PromptForPasswords = 1;
    // The first attempt is refused for want of a password; the second, after the prompt, succeeds.
    UseResults({-4, 0});
    AddDocuments({"/d/locked.pdf"});
    // The answer holds OK or Cancel, the owner password, the user password, and the new state of
    // the check box, empty if it was left alone. The space before "own" has to reach the
    // component, so passwords are not trimmed.
    view.passwordAnswers.push_back({true, " own", "usr", std::nullopt});
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(view.prompts, ElementsAre("Enter the passwords for locked.pdf"));
    // In prompt mode the first attempt goes without passwords; what was typed is used for the
    // second.
    EXPECT_THAT(Puts("OWNERPASSWORD"), ElementsAre("", " own"));
    EXPECT_THAT(Puts("USERPASSWORD"), ElementsAre("", "usr"));
    EXPECT_THAT(Puts("PDFFILENAME"), ElementsAre("/d/locked.pdf", "/d/locked.pdf"));
    EXPECT_EQ(LastMessage().text, "Conversion Complete");
    EXPECT_THAT(view.textFiles, ElementsAre("/d/locked.txt"));
    // The bar moved once for the document, not once per attempt.
    EXPECT_EQ(view.progress, view.progressHigh);
}

// One way a protected document can stay closed, with the prompts, attempts and owner passwords it
// should lead to.
struct PromptCase {
    const char* name;
    std::int32_t promptMode;
    std::vector<std::int32_t> results;
    std::vector<FakeView::PasswordAnswer> answers;
    int prompts, converts;
    std::vector<std::string> ownerPasswords;
};

class PasswordFailures : public ConvertTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PasswordFailures, AreRecordedAsPasswordsRequired) {
    const PromptCase& c = GetParam();
    options.PromptForPasswords = c.promptMode;
    // Set in every row, so the passwords put show whether it was used; it belongs only to the mode
    // without prompts.
    options.MasterOwnerPassword = "MO";
    UseResults(c.results);
    AddDocuments({"/d/locked.pdf"});
    for (const auto& a : c.answers) view.passwordAnswers.push_back(a);
    EXPECT_EQ(RecordsOfRun(), Record("locked.pdf", "/d/locked.pdf", "Password(s) required to open the PDF document."));
    EXPECT_EQ(static_cast<int>(view.prompts.size()), c.prompts);
    EXPECT_EQ(Converts(), c.converts);
    EXPECT_EQ(Puts("OWNERPASSWORD"), c.ownerPasswords);
    // What the user typed must not turn up in the error list.
    for (const auto& shown : view.errorLists) EXPECT_EQ(shown.find("typed"), std::string::npos);
}

// A second refusal after the prompt is final: one prompt, two attempts. Cancelling the prompt
// leaves it at one attempt and drops the typed text. Without prompt mode, the master password is
// tried once and nobody is asked.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordFailures,
    ::testing::Values(
        PromptCase{"second -4 after the prompt", 1, {-4, -4}, {{true, "typed", "", {}}}, 1, 2, {"", "typed"}},
        PromptCase{"prompt cancelled", 1, {-4}, {{false, "typed", "", {}}}, 1, 1, {""}},
        PromptCase{"same passwords for all", 0, {-4}, {}, 0, 1, {"MO"}}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or '-' in test names, so each becomes '_': "second -4
        // after the prompt" turns into "second__4_after_the_prompt". The cast is needed because
        // isalnum is undefined for negative values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(ConvertTest, ClearingTheCheckBoxBeforeOkSwitchesToTheMasterPasswords) {
    options.PromptForPasswords = 1;
    options.MasterOwnerPassword = "MO";
    options.MasterUserPassword = "MU";
    // One result per attempt: a.pdf is refused without a password, then opens with the master
    // passwords, and b.pdf is refused with them.
    UseResults({-4, 0, -4});
    AddDocuments({"/d/a.pdf", "/d/b.pdf"});
    // The 0 stands for the cleared check box. It outweighs the typed text, which is not used: the
    // retry goes out with "MO" and "MU".
    view.passwordAnswers.push_back({true, "typed", "typed", 0});
    EXPECT_EQ(RecordsOfRun(), Record("b.pdf", "/d/b.pdf", "Password(s) required to open the PDF document."));
    // b.pdf is refused after the mode has changed, so it is recorded without another prompt.
    EXPECT_THAT(view.prompts, ElementsAre("Enter the passwords for a.pdf"));
    EXPECT_THAT(Puts("OWNERPASSWORD"), ElementsAre("", "MO", "MO"));
    EXPECT_THAT(Puts("USERPASSWORD"), ElementsAre("", "MU", "MU"));
    EXPECT_EQ(options.PromptForPasswords, 0);
}

TEST_F(ConvertTest, ClearingTheCheckBoxAndCancellingStillSwitchesTheMode) {
    options.PromptForPasswords = 1;
    UseResults({-4});
    AddDocuments({"/d/a.pdf"});
    // Cancel refuses the passwords, not the change of mode: the cleared check box is taken over
    // although no retry follows.
    view.passwordAnswers.push_back({false, "", "", 0});
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(options.PromptForPasswords, 0);
    EXPECT_EQ(Converts(), 1);
}

TEST_F(ConvertTest, PromptedPasswordsAreEmptiedAtTheNextDocument) {
    options.PromptForPasswords = 1;
    UseResults({-4, 0, 0});
    AddDocuments({"/d/a.pdf", "/d/b.pdf"});
    view.passwordAnswers.push_back({true, "own", "usr", {}});
    job.conversion.ConvertPDFToText();
    // The three attempts are a.pdf, its retry, and b.pdf. Passwords typed for one document must
    // not be tried on the next.
    EXPECT_THAT(Puts("OWNERPASSWORD"), ElementsAre("", "own", ""));
    EXPECT_THAT(Puts("USERPASSWORD"), ElementsAre("", "usr", ""));
}

TEST_F(ConvertTest, PromptedPasswordsOfTheLastDocumentServeTheNextRun) {
    options.PromptForPasswords = 1;
    UseResults({-4, 0, 0});
    AddDocuments({"/d/a.pdf"});
    view.passwordAnswers.push_back({true, "own", "usr", {}});
    job.conversion.ConvertPDFToText();
    job.conversion.ConvertPDFToText();
    // The emptying happens on moving to a further document, not at the start of a run, so the
    // second run's first attempt still carries "own" and "usr" and needs no prompt.
    EXPECT_THAT(Puts("OWNERPASSWORD"), ElementsAre("", "own", "own"));
    EXPECT_THAT(Puts("USERPASSWORD"), ElementsAre("", "usr", "usr"));
    EXPECT_EQ(view.prompts.size(), 1u);
}

TEST_F(ConvertTest, ARetryAfterThePromptIsSkippedWhenCancelWasPressed) {
    options.PromptForPasswords = 1;
    UseResults({-4, 0});
    AddDocuments({"/d/a.pdf", "/d/b.pdf"});
    view.passwordAnswers.push_back({true, "own", "", {}});
    // Cancel is pressed during the first attempt, so even with an OK waiting in the prompt's
    // answers no second attempt is made.
    component->onConvert = [this] { state.CancelConversion = 1; };
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(Converts(), 1);
    // The wording without errors shows that the refused document leaves no record when its retry
    // was cancelled.
    EXPECT_EQ(LastMessage().text, "Conversion Cancelled By User");
}

// ---- Web documents ----

TEST_F(ConvertTest, WebDocumentsAreReadFromNewTemporaryFilesDeletedAfterwards) {
    AddDocuments({"http://host/a.pdf", "https://host/b.pdf", "/d/local.pdf"});
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(downloader.addresses, ElementsAre("http://host/a.pdf", "https://host/b.pdf"));
    ASSERT_EQ(downloader.files.size(), 2u);
    EXPECT_NE(downloader.files[0], downloader.files[1]);
    // The same choice of folder is expected of the run: TMPDIR if it is set and not empty,
    // otherwise /tmp.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/";
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& file = downloader.files[i];
        // The file is there before the download begins, so its name is already taken and two
        // documents cannot be given the same one.
        EXPECT_TRUE(downloader.existedBefore[i]) << file;
        EXPECT_EQ(file.rfind(folder + "vbk", 0), 0u) << file;
        EXPECT_EQ(file.substr(file.size() - 4), ".tmp");
        EXPECT_FALSE(FileExists(file)) << file;
    }
    // The component reads the downloaded copies; a local document is read in place, without a
    // copy.
    EXPECT_THAT(Puts("PDFFILENAME"), ElementsAre(downloader.files[0], downloader.files[1], "/d/local.pdf"));
    EXPECT_GE(view.pumps, 2);  // the window is served during each download
    EXPECT_EQ(LastMessage().text, "Conversion Complete");
}

TEST_F(ConvertTest, AFailedDownloadIsRecordedWithoutCallingTheComponent) {
    downloader.succeed = false;
    AddDocuments({"http://host/path/Report.pdf"});
    // The record names the document by its address, as the user added it, not by the temporary
    // file.
    EXPECT_EQ(RecordsOfRun(), Record("Report.pdf", "http://host/path/Report.pdf", "Unable to download PDF file."));
    EXPECT_THAT(calls, IsEmpty());
    ASSERT_EQ(downloader.files.size(), 1u);
    // The file made for the download has to go even when nothing was written to it.
    EXPECT_FALSE(FileExists(downloader.files[0]));
}

TEST_F(ConvertTest, TemporaryFilesGoAfterAPromptRetryAFailureAndACancel) {
    options.PromptForPasswords = 1;
    Script script;
    script.results = {-4, 0};
    script.failMember = "CONVERT";
    // CONVERT is called for locked.pdf, again for its retry, and then for fails.pdf, where the
    // third call raises an error. The run ends there, so never.pdf is not downloaded.
    script.failAt = 3;
    UseScript(script);
    AddDocuments({"http://h/locked.pdf", "http://h/fails.pdf", "http://h/never.pdf"});
    view.passwordAnswers.push_back({true, "own", "", {}});
    job.conversion.ConvertPDFToText();
    EXPECT_THAT(view.prompts, ElementsAre("Enter the passwords for locked.pdf"));
    ASSERT_EQ(downloader.files.size(), 3u);  // two attempts of the first, one of the second
    for (const auto& file : downloader.files) EXPECT_FALSE(FileExists(file)) << file;
    EXPECT_EQ(view.errors.size(), 1u);

    // A cancelled run deletes the download of the document in hand.
    UseResults({0});
    // The second part counts its own downloads, so the names from the first are dropped, and the
    // job is emptied of the earlier addresses below.
    downloader.files.clear();
    job.lists.NewConversion();
    AddDocuments({"http://h/one.pdf", "http://h/two.pdf"});
    // Set on the component just made; the earlier one, with its failing call, is gone.
    component->onConvert = [this] { state.CancelConversion = 1; };
    job.conversion.ConvertPDFToText();
    ASSERT_EQ(downloader.files.size(), 1u);
    EXPECT_FALSE(FileExists(downloader.files[0]));
    EXPECT_EQ(LastMessage().text, "Conversion Cancelled By User");
}

// A temporary folder that is missing (or full) fails the download of each web
// document, and the run goes on to the next document.
TEST_F(ConvertTest, ATemporaryFileThatCannotBeMadeFailsOnlyThatDownload) {
    TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the text that getenv returned; the old pointer is used
    // afterwards only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    AddDocuments({"http://h/a.pdf", "/d/b.pdf", "http://h/c.pdf"});
    const std::string records = RecordsOfRun();
    // Put back before the checks, so that later tests find the variable as it was, or unset if it
    // was not there.
    old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(Converts(), 1);
    EXPECT_THAT(view.textFiles, ElementsAre("/d/b.txt"));
    // Without a file to write to, the download is not even tried.
    EXPECT_TRUE(downloader.addresses.empty());
    EXPECT_EQ(records, Record("a.pdf", "http://h/a.pdf", "Unable to download PDF file.") + "\r\n" +
                           Record("c.pdf", "http://h/c.pdf", "Unable to download PDF file."));
    EXPECT_EQ(LastMessage().text, "Conversion complete with errors.\r\nWould you like to view the errors?\r\n");
}

TEST_F(ConvertTest, WithoutADownloaderAWebDocumentFailsToDownload) {
    // No downloader is a valid setting: the document fails with the same record as a failed
    // download, and the run ends normally.
    job.conversion.setDownloader(nullptr);
    AddDocuments({"http://host/a.pdf"});
    EXPECT_EQ(RecordsOfRun(), Record("a.pdf", "http://host/a.pdf", "Unable to download PDF file."));
}

// ---- Selected document, file names ----

TEST_F(ConvertTest, ConvertSelectedDocumentNeedsASelection) {
    AddDocuments({"/d/a.pdf"});
    job.conversion.ConvertSelectedDocument();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(LastMessage().text, "No PDF document has been selected");
    EXPECT_EQ(LastMessage().caption, "Convert Selected PDF");
    EXPECT_EQ(LastMessage().icon, MessageIcon::Warning);
    // Refused before the run begins, so the window is neither locked nor unlocked.
    EXPECT_THAT(view.log, IsEmpty());
}

TEST_F(ConvertTest, ConvertSelectedDocumentConvertsThatOneOnly) {
    AddDocuments({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"});
    // Positions count from 0, so 1 selects b.pdf.
    view.pdfSelected = 1;
    job.conversion.ConvertSelectedDocument();
    EXPECT_THAT(Puts("PDFFILENAME"), ElementsAre("/d/b.pdf"));
    // The bar's range covers just the selected document: it ends full although two others are in
    // the list.
    EXPECT_EQ(view.progress, view.progressHigh);
    EXPECT_EQ(LastMessage().text, "Conversion Complete");
}

TEST(GetFilenameFromFileSpec, IsTheTextAfterTheLastSlash) {
    EXPECT_EQ(GetFilenameFromFileSpec("/a/b/c.pdf"), "c.pdf");
    EXPECT_EQ(GetFilenameFromFileSpec("c.pdf"), "c.pdf");
    // A path ending in a slash has no name, so the result is empty.
    EXPECT_EQ(GetFilenameFromFileSpec("/a/b/"), "");
    // A backslash is an ordinary character here, so the whole text comes back.
    EXPECT_EQ(GetFilenameFromFileSpec("C:\\Docs\\a.pdf"), "C:\\Docs\\a.pdf");
}

// ---- Workers ----

TEST_F(ConvertTest, ManySmallDocumentsAreAllListedInOrder) {
    view.chooseOtherDestination(true);
    view.destinationBox = "/out";
    std::vector<std::string> expected;
    // Counting from 0 to 39 gives an order that differs from sorting by name: 10.txt has to come
    // after 9.txt, not after 1.txt. A list that was merely sorted would fail.
    for (int i = 0; i < 40; ++i) {
        job.lists.AddPDF("/d/" + std::to_string(i) + ".pdf");
        expected.push_back("/out/" + std::to_string(i) + ".txt");
    }
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(view.textFiles, expected);
    // The job's own list and the one shown in the window must agree entry by entry.
    EXPECT_EQ(job.lists.TextFiles().entries(), expected);
}

TEST_F(ConvertTest, WorkersTheWindowDoesNotServeAreLeftToFinishLater) {
    // With no hook, requests posted during the run stay in the queue. The run must still return
    // instead of waiting for them for ever.
    view.onPump = nullptr;  // the window never gets to the workers' requests during the run
    AddDocuments({"/d/a.pdf"});
    job.conversion.ConvertPDFToText();
    EXPECT_EQ(state.ConversionInProgress, 0);
    EXPECT_THAT(view.textFiles, IsEmpty());
    // Served after the run, the request still lists the file.
    EXPECT_EQ(view.runPosted(), 1);
    EXPECT_THAT(view.textFiles, ElementsAre("/d/a.txt"));
}

}  // namespace
}  // namespace vbk::test
