// A MainView that records what the routines show and answers their questions
// from values set in advance.
#pragma once

#include "jobs/Desktop.h"
#include "jobs/MainView.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vbk::test {

// One showMessage call with its four arguments together, so that a test can check wording, icon
// and buttons of the same box.
struct ShownMessage {
    std::string text, caption;
    MessageIcon icon;
    MessageButtons buttons;
};

struct ReportedError {
    int number;
    std::string message, location;
};

// Every member is public: a test fills in the answers before it calls a routine and reads the
// records afterwards. Only the posted queue is guarded by the mutex. The other records are plain
// containers, so worker threads may call postToUiThread but must leave the rest to the thread that
// runs the test.
class FakeView : public MainView {
public:
    std::vector<std::string>& items(JobList list) { return list == JobList::Pdf ? pdf : textFiles; }

    void appendListItem(JobList list, const std::string& text) override { items(list).push_back(text); }
    // The position must lie inside the list, because erase has no defined result outside it. The
    // selection drops to -1 afterwards, so a second removal without a new selection finds nothing
    // selected.
    void removeListItem(JobList list, int position) override {
        auto& v = items(list);
        v.erase(v.begin() + position);
        selection(list) = -1;
    }
    void clearList(JobList list) override {
        items(list).clear();
        selection(list) = -1;
    }
    // Repeats the choice made in selection(), which hands out a writable reference and so can't be
    // called from a const method.
    int selectedListItem(JobList list) const override { return list == JobList::Pdf ? pdfSelected : textSelected; }
    void setListCaption(JobList list, const std::string& caption) override {
        (list == JobList::Pdf ? pdfCaption : textCaption) = caption;
    }
    // The history grows on each write, even when the text is unchanged, so its size tells whether
    // a routine touched the status at all.
    void setStatusText(const std::string& text) override {
        status = text;
        statusHistory.push_back(text);
    }
    // The box is recorded before it is answered. A box with only an OK button takes nothing from
    // the queue, so answers holds replies to real questions only. With the queue empty a question
    // gets No, and a routine that asks unexpectedly is turned down.
    MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override {
        messages.push_back({text, caption, icon, buttons});
        if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::No;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void reportError(int number, const std::string& message, const std::string& location) override {
        errors.push_back({number, message, location});
    }
    // The filter can contain bars of its own, so a record may have more than four parts and is
    // best compared whole. nextFiles is not used up: the same files come back at the next dialog
    // until the test changes them, and an empty vector stands for a cancelled dialog.
    std::vector<std::string> chooseOpenFiles(const std::string& title, const std::string& filter,
                                             const std::string& defaultExtension,
                                             const std::string& initialFolder) override {
        dialogs.push_back(title + "|" + filter + "|" + defaultExtension + "|" + initialFolder);
        return nextFiles;
    }
    std::string chooseFolder(const std::string& title, const std::string& initialFolder) override {
        dialogs.push_back(title + "|" + initialFolder);
        return nextFolder;
    }
    void processEvents() override {
        ++pumps;
        // The hook runs inside the routine that is pumping, which lets a test act in the middle of
        // a long operation.
        if (onPump) onPump();
    }
    void setWaitCursor(bool on) override { log.push_back(on ? "cursor on" : "cursor off"); }
    void SetControlsPreFolderEnum() override { log.push_back("pre"); }
    void SetControlsPostFolderEnum() override { log.push_back("post"); }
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
    void setProgressPosition(int position) override { progress = position; }
    bool otherDestinationSelected() const override { return otherDestination; }
    std::string destinationFolderText() const override { return destinationBox; }
    void focusDestinationFolderBox() override { log.push_back("focus destination"); }
    // Goes through setStatusText, so a path shown this way replaces the status and enters its
    // history too.
    void showCompactedPath(const std::string& path) override { setStatusText(path); }
    void showErrorList(const std::string& records) override { errorLists.push_back(records); }
    bool askPasswords(const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                      std::string& userPassword) override {
        prompts.push_back(text);
        // With no answer prepared the prompt counts as cancelled, and none of the caller's values
        // change.
        if (passwordAnswers.empty()) return false;
        PasswordAnswer answer = passwordAnswers.front();
        passwordAnswers.pop_front();
        // Written before the test for ok, so the check box reaches the caller even from a
        // cancelled prompt, while the two passwords are handed over only when ok is true. An empty
        // optional leaves the caller's value alone.
        if (answer.promptForPasswords) promptForPasswords = *answer.promptForPasswords;
        if (!answer.ok) return false;
        ownerPassword = answer.owner;
        userPassword = answer.user;
        return true;
    }
    void showPasswordSettings(ConversionOptions& options) override {
        log.push_back("password settings");
        if (onPasswordSettings) onPasswordSettings(options);
    }
    std::optional<std::string> askWebAddress() override {
        log.push_back("web address");
        return nextWebAddress;
    }

    // Runs the posted tasks as the user-interface thread would; returns how many ran.
    int runPosted() {
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                // The lock covers only taking the task off the queue. A task may therefore post
                // another one without locking itself out; that one runs in this same call and is
                // counted too.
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

    // Returns a reference, so a test selects an entry by assigning its zero-based position; -1
    // means no selection.
    int& selection(JobList list) { return list == JobList::Pdf ? pdfSelected : textSelected; }

    std::vector<std::string> pdf, textFiles;
    int pdfSelected = -1, textSelected = -1;
    std::string pdfCaption, textCaption, status;
    std::vector<std::string> statusHistory;
    std::vector<ShownMessage> messages;
    std::deque<MessageAnswer> answers;
    std::vector<ReportedError> errors;
    std::vector<std::string> dialogs, log;
    std::vector<std::string> nextFiles;
    std::string nextFolder;
    int pumps = 0;
    int progressLow = 0, progressHigh = 0, progress = 0;
    bool otherDestination = false;
    std::string destinationBox;
    std::vector<std::string> errorLists, prompts;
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

    // By default the file manager gives no answer, so a properties request goes on to the dialog
    // unless a test sets managerAnswers.
    bool opens = true, managerAnswers = false, dialogShows = true, manualShows = true;
    std::vector<std::string> calls;
};

}  // namespace vbk::test
