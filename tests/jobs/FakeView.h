// A MainView that records what the routines show and answers their questions
// from values set in advance.
#pragma once

#include "jobs/Desktop.h"
#include "jobs/MainView.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vbk::test {

struct ShownMessage {
    std::string text, caption;
    MessageIcon icon;
    MessageButtons buttons;
};

struct ReportedError {
    int number;
    std::string message, location;
};

class FakeView : public MainView {
public:
    std::vector<std::string>& items(JobList list) { return list == JobList::Pdf ? pdf : textFiles; }

    void appendListItem(JobList list, const std::string& text) override { items(list).push_back(text); }
    void removeListItem(JobList list, int position) override {
        auto& v = items(list);
        v.erase(v.begin() + position);
        selection(list) = -1;
    }
    void clearList(JobList list) override {
        items(list).clear();
        selection(list) = -1;
    }
    int selectedListItem(JobList list) const override { return list == JobList::Pdf ? pdfSelected : textSelected; }
    void setListCaption(JobList list, const std::string& caption) override {
        (list == JobList::Pdf ? pdfCaption : textCaption) = caption;
    }
    void setStatusText(const std::string& text) override {
        status = text;
        statusHistory.push_back(text);
    }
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
        if (onPump) onPump();
    }
    void setWaitCursor(bool on) override { log.push_back(on ? "cursor on" : "cursor off"); }
    void SetControlsPreFolderEnum() override { log.push_back("pre"); }
    void SetControlsPostFolderEnum() override { log.push_back("post"); }
    void postToUiThread(std::function<void()> task) override {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
    }
    // Runs the posted tasks as the user-interface thread would; returns how many ran.
    int runPosted() {
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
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

    bool opens = true, managerAnswers = false, dialogShows = true;
    std::vector<std::string> calls;
};

}  // namespace vbk::test
