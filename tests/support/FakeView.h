// The main window without widgets, for the job routines and the shell's window
// routines alike: keeps the state they set, records what they show and answers
// their questions from values set in advance.
#pragma once

#include "jobs/Desktop.h"
#include "jobs/MainView.h"
#include "shell/CommandIds.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vbk::test {

// One showMessage() call. The entry is filled by position, and text and caption are both strings,
// so swapping them would still compile.
struct ShownMessage {
    std::string text, caption;
    MessageIcon icon;
    MessageButtons buttons;
};

struct ReportedError {
    int number;
    std::string message, location;
};

// Only `posted` is guarded by the mutex. The other fields are read and written without a lock, so
// one thread at a time may touch them.
class FakeView : public MainView {
public:
    FakeView() {
        // The created controls of frmMain, as far as the layout rule reads them.
        sizes = {{shell::IDC_GRPPDFDOCUMENTS, {451, 117}},     {shell::IDC_LSTPDFDOCUMENTS, {397, 88}},
                 {shell::IDC_GRPDESTINATIONFOLDER, {451, 72}}, {shell::IDC_TXTOTHERDESTINATIONFOLDER, {269, 24}},
                 {shell::IDC_GRPTEXTFILES, {451, 117}},        {shell::IDC_LSTTEXTFILES, {397, 88}},
                 {shell::IDC_PROGRESSBAR, {461, 16}},          {shell::IDC_CMDCANCEL, {80, 24}}};
        // The layout rule may move only these six buttons and Cancel: setControlX() on an id
        // without an entry in `xs` throws std::out_of_range.
        for (int id : {shell::IDC_IBTNADDFILE, shell::IDC_IBTNREMOVEFILE, shell::IDC_IBTNVIEWPDF,
                       shell::IDC_IBTNSELECTDESTFOLDER, shell::IDC_IBTNCLEARTEXTFILESLIST, shell::IDC_IBTNVIEWTEXTFILE})
            sizes[id] = {24, 24}, xs[id] = 422;
        xs[shell::IDC_CMDCANCEL] = 376;
        selected.insert(shell::IDC_OPTSAMEFOLDERASPDF);
    }

    std::vector<std::string>& items(JobList list) { return list == JobList::Pdf ? pdf : textFiles; }

    void appendListItem(JobList list, const std::string& text) override { items(list).push_back(text); }
    // The position must be a valid index, since erase() does not check it. The selection is
    // dropped whichever row goes: with rows a, b, c and selection 2, removing 0 leaves b, c and
    // selection -1.
    void removeListItem(JobList list, int position) override {
        auto& v = items(list);
        v.erase(v.begin() + position);
        selection(list) = -1;
    }
    void clearList(JobList list) override {
        items(list).clear();
        selection(list) = -1;
    }
    // Repeats the choice made in selection(), which hands out a writable reference and so cannot
    // be called from a const method.
    int selectedListItem(JobList list) const override { return list == JobList::Pdf ? pdfSelected : textSelected; }
    void setListCaption(JobList list, const std::string& caption) override {
        (list == JobList::Pdf ? pdfCaption : textCaption) = caption;
    }
    // Kept three ways: `calls` gives the order against other control changes, `status` the latest
    // text, `statusHistory` each text in turn, repeats included.
    void setStatusText(const std::string& text) override {
        call("status " + text);
        status = text;
        statusHistory.push_back(text);
    }
    MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        // A box with OK alone takes nothing from `answers`. With one Yes queued, an OK box
        // followed by two questions gives Ok, Yes, No.
        if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::No;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void reportError(int number, const std::string& message, const std::string& location) override {
        errors.push_back({number, message, location});
    }
    std::vector<std::string> chooseOpenFiles(const std::string& title, const std::string& filter,
                                             const std::string& defaultExtension,
                                             const std::string& initialFolder) override {
        dialogs.push_back(title + "|" + filter + "|" + defaultExtension + "|" + initialFolder);
        // The answer is not used up: each later dialog gets the same files until the test changes
        // `nextFiles`.
        return nextFiles;
    }
    std::string chooseFolder(const std::string& title, const std::string& initialFolder) override {
        dialogs.push_back(title + "|" + initialFolder);
        return nextFolder;
    }
    void processEvents() override {
        // Counted before the hook runs, so onPump sees the number of the current pump (1 at the
        // first) and can act at a chosen one.
        ++pumps;
        if (onPump) onPump();
    }
    // Goes to `log`, not `calls`, so its order against the control changes is not recorded.
    void setWaitCursor(bool on) override { log.push_back(on ? "cursor on" : "cursor off"); }
    void SetControlsPreFolderEnum() override { log.push_back("pre"); }
    void SetControlsPostFolderEnum() override { log.push_back("post"); }
    // May be called from a worker thread: the task is only queued here and runs on the thread that
    // calls runPosted().
    void postToUiThread(std::function<void()> task) override {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
    }
    void SetControlsPreConversion() override { log.push_back("pre conversion"); }
    void SetControlsPostConversion() override { log.push_back("post conversion"); }
    void setProgressRange(int low, int high) override {
        progressLow = low;
        progressHigh = high;
    }
    // The position is kept as given, not clamped to the range. Unlike the range, it also leaves a
    // line in `calls`.
    void setProgressPosition(int position) override {
        call("progress " + std::to_string(position));
        progress = position;
    }
    bool otherDestinationSelected() const override { return isOptionSelected(shell::IDC_OPTOTHERDESTINATIONFOLDER); }
    std::string destinationFolderText() const override { return destinationBox; }
    void focusDestinationFolderBox() override { log.push_back("focus destination"); }
    // The path is kept in full and recorded as a status text, so it turns up in `status`,
    // `statusHistory` and `calls`.
    void showCompactedPath(const std::string& path) override { setStatusText(path); }
    void showErrorList(const std::string& records) override { errorLists.push_back(records); }
    bool askPasswords(const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                      std::string& userPassword) override {
        prompts.push_back(text);
        // With no answer queued the dialog counts as cancelled and all three outputs stay as the
        // caller passed them.
        if (passwordAnswers.empty()) return false;
        PasswordAnswer answer = passwordAnswers.front();
        passwordAnswers.pop_front();
        // Written back before `ok` is looked at, so a cancelled dialog can still change the check
        // box. An answer with ok false, owner "a" and promptForPasswords 0 sets promptForPasswords
        // to 0, leaves ownerPassword alone and returns false.
        if (answer.promptForPasswords) promptForPasswords = *answer.promptForPasswords;
        if (!answer.ok) return false;
        ownerPassword = answer.owner;
        userPassword = answer.user;
        return true;
    }
    void showPasswordSettings(ConversionOptions& options) override {
        log.push_back("password settings");
        // The hook gets the caller's own options by reference, so what it changes is what the
        // caller goes on with.
        if (onPasswordSettings) onPasswordSettings(options);
    }
    std::optional<std::string> askWebAddress() override {
        log.push_back("web address");
        return nextWebAddress;
    }

    // The shell's window routines: every call is kept in `calls`, in order.
    void setMenuChecked(int id, bool on) override {
        // `calls` gets a line even when the state does not change, while `checked` holds just the
        // final state.
        call("check " + std::to_string(id) + (on ? " on" : " off"));
        if (on)
            checked.insert(id);
        else
            checked.erase(id);
    }
    void setMenuEnabled(int id, bool on) override {
        call("menu " + std::to_string(id) + (on ? " on" : " off"));
        // Menu items, toolbar buttons and controls share this map by id, so the last write wins.
        // Only the "menu", "tlb" or "ctl" line in `calls` tells which of them was set.
        enabled[id] = on;
    }
    void redrawMenuBar() override { call("redraw"); }
    void disableToolbarButton(int toolbar, int id) override {
        call("tlb " + std::to_string(toolbar) + " " + std::to_string(id) + " off");
        // The toolbar number is kept in `calls` alone; the same id on two toolbars has one state
        // here.
        enabled[id] = false;
    }
    void enableToolbarButton(int toolbar, int id) override {
        call("tlb " + std::to_string(toolbar) + " " + std::to_string(id) + " on");
        enabled[id] = true;
    }
    void setControlEnabled(int id, bool on) override {
        call("ctl " + std::to_string(id) + (on ? " on" : " off"));
        enabled[id] = on;
    }
    bool isOptionSelected(int id) const override { return selected.count(id) != 0; }
    void selectOption(int id) override {
        call("select " + std::to_string(id));
        // The two destination options exclude each other, so both are cleared before the new one
        // goes in. Other selected ids stay.
        selected.erase(shell::IDC_OPTSAMEFOLDERASPDF);
        selected.erase(shell::IDC_OPTOTHERDESTINATIONFOLDER);
        selected.insert(id);
    }
    void setDestinationFolderText(const std::string& text) override {
        call("dest " + text);
        destinationBox = text;
    }
    WindowSize outerSize() const override { return outer; }
    void setOuterSize(WindowSize size) override {
        // Thrown before `outer` changes, so a failed resize leaves the old size in place.
        if (throwOnResize) throw std::out_of_range("resize");
        // Width has a floor of 256 and the height is fixed: {100, 900} becomes {256, 486} and
        // {600, 300} becomes {600, 486}.
        outer = {size.width < 256 ? 256 : size.width, 486};
    }
    // at() throws for an id the constructor did not list, so a control newly read by the layout
    // rule needs an entry there first.
    WindowSize controlSize(int id) const override { return sizes.at(id); }
    void setControlSize(int id, WindowSize size) override { sizes.at(id) = size; }
    void setControlX(int id, int x) override { xs.at(id) = x; }

    // Runs the posted tasks as the user-interface thread would; returns how many ran.
    int runPosted() {
        // Tasks posted by a running task are run and counted too: one task that posts a second
        // gives 2. A task that reposts itself without end would keep this from returning.
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                // The lock covers only the removal. A task may call postToUiThread(), which takes
                // the same non-recursive mutex and would deadlock if it were still held.
                std::lock_guard lock(mutex);
                if (posted.empty()) return ran;
                task = std::move(posted.front());
                posted.pop_front();
            }
            task();
            ++ran;
        }
    }
    std::size_t postedCount() {
        std::lock_guard lock(mutex);
        return posted.size();
    }

    // A reference to the field itself, so a test can select a row by assigning to it; -1 means no
    // row.
    int& selection(JobList list) { return list == JobList::Pdf ? pdfSelected : textSelected; }
    // "Other (Please Specify)" or "Same Folder as PDF", as a click on it leaves the group.
    void chooseOtherDestination(bool other) {
        // Replaces the whole set, where selectOption() clears two ids, and leaves no line in
        // `calls`, so a simulated click is not mixed up with what the routines set.
        selected = {other ? shell::IDC_OPTOTHERDESTINATIONFOLDER : shell::IDC_OPTSAMEFOLDERASPDF};
    }
    void call(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> pdf, textFiles;
    int pdfSelected = -1, textSelected = -1;
    std::string pdfCaption, textCaption, status;
    std::vector<std::string> statusHistory;
    std::vector<ShownMessage> messages;
    // Taken from the front by questions only; once empty, questions get No.
    std::deque<MessageAnswer> answers;
    std::vector<ReportedError> errors;
    // log: the job routines' steps (control states, cursor, dialogs); calls: the
    // window's controls as the shell routines and the job routines set them.
    std::vector<std::string> dialogs, log, calls;
    std::vector<std::string> nextFiles;
    std::string nextFolder;
    int pumps = 0;
    int progressLow = 0, progressHigh = 0, progress = 0;
    std::string destinationBox;
    std::set<int> checked, selected;
    std::map<int, bool> enabled;
    std::map<int, WindowSize> sizes;
    std::map<int, int> xs;
    // The starting height equals the one setOuterSize() forces, so a resize changes the width
    // alone.
    WindowSize outer{473, 486};
    bool throwOnResize = false;
    std::vector<std::string> errorLists, prompts;
    // The default is OK with blank passwords; an unset promptForPasswords leaves the caller's
    // value as it was.
    struct PasswordAnswer {
        bool ok = true;
        std::string owner, user;
        std::optional<std::int32_t> promptForPasswords;  // the check box as left by the user
    };
    std::deque<PasswordAnswer> passwordAnswers;
    std::function<void(ConversionOptions&)> onPasswordSettings;
    std::optional<std::string> nextWebAddress;
    std::function<void()> onPump;
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
};

// Records the desktop requests; each answer is set in advance.
class FakeDesktop : public DesktopServices {
public:
    bool openWithDefaultApplication(const std::string& target) override {
        // Each request is recorded whatever the answer, so refused ones can be checked as well.
        calls.push_back("open " + target);
        return opens;
    }
    void chooseApplicationAndOpen(const std::string& path) override { calls.push_back("choose " + path); }
    bool showPropertiesInFileManager(const std::string& path) override {
        calls.push_back("manager " + path);
        return managerAnswers;
    }
    bool showPropertiesDialog(const std::string& path) override {
        calls.push_back("dialog " + path);
        return dialogShows;
    }
    bool showManual(const std::string& path) override {
        calls.push_back("manual " + path);
        return manualShows;
    }

    // By default the file manager declines and the dialog shows, so a caller that falls back from
    // one to the other leaves "manager" and then "dialog" in `calls`.
    bool opens = true, managerAnswers = false, dialogShows = true, manualShows = true;
    std::vector<std::string> calls;
};

}  // namespace vbk::test
