// The window's run with documents in flight against one document at a time:
// on a table of jobs, everything the user sees and every file left on disk
// must be the same.
#include "core/DocumentRun.h"
#include "core/OutputNames.h"
#include "jobs/FileServices.h"
#include "jobs/Job.h"
#include "tests/support/FakeView.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace vbk::test {
namespace {

namespace fs = std::filesystem;

// Answers by the document's words, as a real component answers by its file:
// "bad" cannot be opened, "locked" needs the owner password "pw", "broken"
// raises an automation error, "killed" answers what a host that died mid-call
// gives, "slow" takes a while; a folder holding ".unwritable" takes no text.
// Writes its text whole or not at all, under the name PAGEMILL would give it.
class WordsComponent : public Dispatch {
public:
    // Once a text has been written, OUTPUTFILENAME answers with that file's full name; until then
    // it gives back what was put, or empty text if that was not text.
    AutomationValue get(const std::string& member) override {
        if (member == "NUMPAGES") return 1.0;
        if (member == "OUTPUTFILENAME") return written_.empty() ? text("OUTPUTFILENAME") : written_;
        return properties_[member];
    }
    void put(const std::string& member, const AutomationValue& value) override {
        properties_[member] = value;
        // A new document forgets the last text, so a document that fails cannot report the file of
        // the one before it.
        if (member == "PDFFILENAME") written_.clear();
    }
    // The member's name is ignored: any call converts the document put last. Each failure leaves
    // before the writing starts, so an older text of the same name stays as it was.
    AutomationValue call(const std::string&, const std::vector<AutomationValue>&) override {
        const std::string pdf = text("PDFFILENAME");
        const std::string words = ReadFile(pdf);
        // The wait comes before the verdict, so "bad slow" fails late, after 30 ms, while a plain
        // "bad" fails at once. That lets documents in flight finish out of order.
        if (words.find("slow") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (words.find("broken") != std::string::npos) throw AutomationError("the component failed");
        if (words.find("bad") != std::string::npos) return -2.0;
        if (words.find("locked") != std::string::npos && text("OWNERPASSWORD") != "pw") return -4.0;
        if (words.find("killed") != std::string::npos) return -5.0;
        const std::string out = OutputFileFor(pdf, text("OUTPUTFILENAME"), false);
        if (FileExists(fs::path(out).parent_path().string() + "/.unwritable")) return -3.0;
        // The rename within one folder replaces an older text in one step, so no other thread can
        // read a half-written file under the final name.
        WriteFile(out + ".part", "text of " + words);
        fs::rename(out + ".part", out);
        written_ = out;
        return 0.0;
    }

private:
    // Looks the member up without adding it; a member that was not put, or holds something other
    // than text, gives an empty string.
    std::string text(const std::string& member) {
        const auto it = properties_.find(member);
        return it == properties_.end() || !it->second.isText() ? std::string() : it->second.toText();
    }
    std::map<std::string, AutomationValue> properties_;
    std::string written_;
};

// Writes the address as the document's words; "nowhere" addresses fail.
class WordsDownloader : public Downloader {
public:
    bool DownloadWebPage(const std::string& address, const std::string& file,
                         const std::function<bool()>& whileWaiting) override {
        {
            // Workers may download side by side, so the list is locked, but only while the address
            // is added: waiting and writing must not hold up the other workers.
            std::lock_guard lock(mutex);
            addresses.push_back(address);
        }
        if (!whileWaiting() || address.find("nowhere") != std::string::npos) return false;
        WriteFile(file, "%PDF-1.4 " + address);
        return true;
    }
    std::mutex mutex;
    std::vector<std::string> addresses;
};

// Keeps every position in the order shown, since the last position alone would not reveal a bar
// that jumped ahead or moved back on the way.
class BarView : public FakeView {
public:
    void setProgressPosition(int position) override {
        FakeView::setProgressPosition(position);
        positions.push_back(position);
    }
    std::vector<int> positions;
};

// One row of the table: the documents, what is on disk before the run, and how the user answers.
// RunJob builds the same starting point from it for both ways of running.
struct JobCase {
    const char* name;
    // Documents as "relative/path.pdf=words" or web addresses.
    std::vector<std::string> documents;
    std::string destination;  // "" = beside each document
    bool prompting = false;
    std::vector<FakeView::PasswordAnswer> answers;
    std::vector<std::string> olderTexts;  // texts there before the run, relative
    // Must end in a slash, because the marker's name is appended to it directly: "ro/" gives
    // "ro/.unwritable".
    std::string unwritable;               // a folder that takes no new file, relative
};

// What the user saw and what the run left on disk.
struct Seen {
    std::vector<std::string> messages, errorLists, textFiles, prompts, errors, downloads;
    std::vector<int> positions;
    // Full path to content. The paths include the job's folder, so two runs compare equal only if
    // they used the same folder.
    std::map<std::string, std::string> files;
    // Compares member by member, so a field added to the struct joins the comparison by itself;
    // the printing below has to be extended by hand.
    bool operator==(const Seen&) const = default;
};

// Lets a failed comparison show both runs. Error lists, prompts and downloads take part in the
// comparison but are not printed here.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    for (const auto& m : s.messages) out << "message: " << m << "\n";
    for (const auto& t : s.textFiles) out << "listed: " << t << "\n";
    for (const auto& e : s.errors) out << "error: " << e << "\n";
    for (const auto& [name, content] : s.files) out << "file: " << name << " = " << content << "\n";
    out << "positions:";
    for (int p : s.positions) out << " " << p;
    return out << "\n";
}

// Builds the job's folder afresh, runs the conversion and gathers the outcome. With inFlight false
// the single component set on the job does the work; with it true a maker supplies further ones,
// and made receives how many it was asked for.
Seen RunJob(const JobCase& c, const std::string& folder, bool inFlight, int* made = nullptr) {
    fs::remove_all(folder);
    MakeFolders(folder);
    for (const std::string& older : c.olderTexts) {
        MakeFolders(fs::path(folder + older).parent_path().string());
        WriteFile(folder + older, "older " + older);
    }
    BarView view;
    // Requests posted by workers are carried out here, when the window handles its events, as they
    // would be in the real window.
    view.onPump = [&view] { view.runPosted(); };
    FakeDesktop desktop;
    ConversionOptions options;
    options.PromptForPasswords = c.prompting ? 1 : 0;
    Preferences preferences;
    RunState state;
    Job job(view, desktop, options, preferences, state);
    WordsDownloader downloader;
    WordsComponent component;
    job.lists.NewConversion();
    job.conversion.setComponent(&component);
    job.conversion.setDownloader(&downloader);
    // Atomic, so the count holds whichever thread asks for a component.
    std::atomic<int> components{0};
    if (inFlight)
        job.conversion.setComponentMaker([&components](CallSink&) {
            ++components;
            return std::make_unique<WordsComponent>();
        });
    for (const std::string& document : c.documents) {
        if (IsWebDocument(document)) {
            job.lists.AddPDF(document);
            continue;
        }
        // Splits at the first '=': "c.pdf=slow fine" becomes the file c.pdf holding "slow fine".
        // An entry without '=' would serve whole as both path and words, since npos + 1 is 0.
        const auto equals = document.find('=');
        const std::string path = folder + document.substr(0, equals);
        MakeFolders(fs::path(path).parent_path().string());
        WriteFile(path, document.substr(equals + 1));
        job.lists.AddPDF(path);
    }
    if (!c.destination.empty()) {
        MakeFolders(folder + c.destination);
        view.chooseOtherDestination(true);
        view.destinationBox = folder + c.destination;
    }
    for (const auto& answer : c.answers) view.passwordAnswers.push_back(answer);
    // Yes to the question about viewing errors brings up the error list, so its text can be
    // compared too.
    view.answers.assign(4, MessageAnswer::Yes);
    if (!c.unwritable.empty()) {
        // Refused to all but root; the component refuses root too.
        WriteFile(folder + c.unwritable + ".unwritable");
        // Comes after the older texts and the marker are written, since nothing new can be created
        // in the folder from here on.
        fs::permissions(folder + c.unwritable, fs::perms::owner_write, fs::perm_options::remove);
    }
    job.conversion.ConvertPDFToText();
    // Given back at once; otherwise the next run could not empty this folder before it starts.
    if (!c.unwritable.empty()) fs::permissions(folder + c.unwritable, fs::perms::owner_write, fs::perm_options::add);

    Seen seen;
    for (const auto& m : view.messages) seen.messages.push_back(m.text);
    seen.errorLists = view.errorLists;
    seen.textFiles = view.textFiles;
    seen.prompts = view.prompts;
    for (const auto& e : view.errors) seen.errors.push_back(e.location + ": " + e.message);
    seen.downloads = downloader.addresses;
    std::sort(seen.downloads.begin(), seen.downloads.end());  // workers download side by side
    seen.positions = view.positions;
    if (made != nullptr) *made = components.load();
    // Takes in every regular file, so a ".part" file left behind by only one of the two runs
    // counts as a difference.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) seen.files[entry.path().string()] = ReadFile(entry.path().string());
    return seen;
}

class InFlight : public ::testing::TestWithParam<JobCase> {};

TEST_P(InFlight, ShowsAndLeavesWhatOneAtATimeDoes) {
    TempDir dir;
    // Both runs use this one path, because it appears in records, lists and file names; RunJob
    // removes what the first run left before the second begins.
    const std::string folder = dir / "job/";
    const Seen one = RunJob(GetParam(), folder, false);
    int made = 0;
    const Seen many = RunJob(GetParam(), folder, true, &made);
    EXPECT_EQ(one, many) << "one at a time:\n" << one << "in flight:\n" << many;
    // Two runs that showed nothing would compare equal as well; a run has to end in at least one
    // message for the comparison to mean anything.
    EXPECT_FALSE(one.messages.empty());
    // The run had documents in flight: one more component for each further one.
    EXPECT_EQ(made + 1, static_cast<int>(DocumentsInFlight(GetParam().documents.size())));
}

// Numbers from 1: Many("d/a", 12, "fine") gives "d/a1.pdf=fine" up to "d/a12.pdf=fine".
std::vector<std::string> Many(const std::string& prefix, int count, const std::string& words) {
    std::vector<std::string> documents;
    for (int i = 1; i <= count; ++i) documents.push_back(prefix + std::to_string(i) + ".pdf=" + words);
    return documents;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows aim at places where working ahead could show. In ACallFailsMidway the run stops at
// c.pdf, so a worker that had already taken d.pdf must not have replaced the older d.txt. In
// ProtectedInPromptMode the three answers go to b, d and e in that order: "pw" opens b, d is
// cancelled, and "wrong" leaves e locked. A prompt shown out of turn would hand an answer to
// another document.
INSTANTIATE_TEST_SUITE_P(
    Jobs, InFlight,
    ::testing::Values(
        JobCase{"AllGood", Many("d/a", 12, "fine"), "", false, {}, {"d/a3.txt"}, ""},
        JobCase{"Failing",
                {"a.pdf=fine", "b.pdf=bad", "c.pdf=slow fine", "d.pdf=bad", "e.pdf=fine", "f.pdf=bad slow"},
                "",
                false,
                {},
                {},
                ""},
        JobCase{"ACallFailsMidway",
                {"a.pdf=fine", "b.pdf=slow", "c.pdf=broken", "d.pdf=fine", "e.pdf=fine"},
                "",
                false,
                {},
                {"d.txt"},
                ""},
        JobCase{"ProtectedInPromptMode",
                {"a.pdf=fine", "b.pdf=locked", "c.pdf=slow", "d.pdf=locked", "e.pdf=locked", "f.pdf=fine"},
                "",
                true,
                {{true, "pw", "", std::nullopt}, {false, "", "", std::nullopt}, {true, "wrong", "", std::nullopt}},
                {},
                ""},
        JobCase{"WebDocuments",
                {"https://host/one.pdf", "a.pdf=fine", "https://host/bad.pdf", "https://nowhere/x.pdf",
                 "http://host/two.pdf"},
                "out/",
                false,
                {},
                {},
                ""},
        JobCase{"SameNamedOutputs",
                Join({"x/r.pdf=bad", "y/r.pdf=fine", "z/r.pdf=slow fine", "w/r.pdf=bad", "v/r.pdf=fine"},
                     Many("u/r", 1, "fine")),
                "out/",
                false,
                {},
                {"out/r.txt", "out/r (3).txt"},
                ""},
        // Every way a document can fail, each with an older text of its own name.
        JobCase{"FailuresKeepTheirOlderTexts",
                {"a.pdf=fine", "b.pdf=slow fine", "c.pdf=bad", "d.pdf=locked", "e.pdf=killed", "f.pdf=broken",
                 "g.pdf=fine"},
                "",
                false,
                {},
                {"a.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"},
                ""},
        JobCase{"APromptRefusedKeepsTheOlderTexts",
                {"a.pdf=fine", "b.pdf=slow locked", "c.pdf=locked", "d.pdf=fine"},
                "",
                true,
                {{false, "", "", std::nullopt}},
                {"b.txt", "c.txt"},
                ""},
        JobCase{"AFolderThatTakesNoText",
                {"a.pdf=fine", "b.pdf=slow fine", "c.pdf=fine"},
                "ro/",
                false,
                {},
                {"ro/a.txt", "ro/c.txt"},
                "ro/"},
        JobCase{
            "GoodDamagedLockedAndSameNamedIntoOneFolder",
            {"x/r.pdf=fine", "y/r.pdf=bad", "z/r.pdf=locked", "w/r.pdf=slow fine", "v/s.pdf=killed", "u/s.pdf=fine"},
            "out/",
            false,
            {},
            {"out/r.txt", "out/r (2).txt", "out/s.txt"},
            ""}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vbk::test
