// The job routines' view of frmMain: every MainView call reaches the window
// here and only here.
//
// Threads: reportError and postToUiThread may be called from any thread; both
// marshal to the user-interface thread (the error box is shown there, and the
// worker waits until it is dismissed). Every other call belongs to the
// user-interface thread.
#pragma once

#include "jobs/MainView.h"
#include "shell/DialogFrame.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

class QListWidget;
class QGroupBox;

namespace vbk::shell {

class frmMain;

class frmMainView final : public MainView {
public:
    explicit frmMainView(frmMain& window);

    void appendListItem(JobList list, const std::string& text) override;
    void removeListItem(JobList list, int position) override;
    void clearList(JobList list) override;
    int selectedListItem(JobList list) const override;
    void setListCaption(JobList list, const std::string& caption) override;
    void setStatusText(const std::string& text) override;
    MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void reportError(int number, const std::string& message, const std::string& location) override;
    std::vector<std::string> chooseOpenFiles(const std::string& title, const std::string& filter,
                                             const std::string& defaultExtension,
                                             const std::string& initialFolder) override;
    std::string chooseFolder(const std::string& title, const std::string& initialFolder) override;
    void processEvents() override;
    void setWaitCursor(bool on) override;
    void SetControlsPreFolderEnum() override;
    void SetControlsPostFolderEnum() override;
    void postToUiThread(std::function<void()> task) override;
    void SetControlsPreConversion() override;
    void SetControlsPostConversion() override;
    void setProgressRange(int low, int high) override;
    void setProgressPosition(int position) override;
    bool otherDestinationSelected() const override;
    std::string destinationFolderText() const override;
    void focusDestinationFolderBox() override;
    void showCompactedPath(const std::string& path) override;
    void showErrorList(const std::string& records) override;
    bool askPasswords(const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                      std::string& userPassword) override;
    void showPasswordSettings(ConversionOptions& options) override;
    std::optional<std::string> askWebAddress() override;

    // "Text|pattern|Text|pattern" as Qt name filters.
    static QStringList NameFilters(const std::string& filter);

    // Shows every entry and caption still waiting; runs by itself soon after the last change.
    void flush();

    // The lists take new entries and captions at most this often.
    static constexpr int kFlushMilliseconds = 40;

private:
    // The standard error box for the dialogs' own error traps.

    QListWidget* listOf(JobList list) const;
    QGroupBox* groupOf(JobList list) const;
    void scheduleFlush();

    struct Pending {
        QStringList items;
        std::optional<QString> caption;
    };
    Pending& pendingOf(JobList list) { return list == JobList::Pdf ? pdfPending_ : textPending_; }

    frmMain& window_;
    // A scan adds an entry and a caption before every event pump; painting the
    // window that often would cost far more than the scan itself.
    Pending pdfPending_, textPending_;
    QElapsedTimer sinceFlush_;
    QTimer flushTimer_;
};

}  // namespace vbk::shell
