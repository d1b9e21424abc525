// MainView over the main window's widgets. frmMain hands it its lists, group
// boxes and status panel, and the hooks for what the shell owns (control
// states, the error box).
#pragma once

#include "jobs/MainView.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QListWidget;
class QWidget;

namespace vbk {

// The message box icon for a view icon; the window's own boxes use it too.
QMessageBox::Icon ToQtIcon(MessageIcon icon);

class WidgetMainView : public MainView {
public:
    struct Widgets {
        QWidget* window = nullptr;
        QListWidget* pdfList = nullptr;
        QListWidget* textList = nullptr;
        QGroupBox* pdfGroup = nullptr;
        QGroupBox* textGroup = nullptr;
        QLabel* statusPanel = nullptr;
        QProgressBar* progressBar = nullptr;
        QAbstractButton* otherDestination = nullptr;
        QLineEdit* destinationBox = nullptr;
    };
    struct Hooks {
        std::function<void()> preFolderEnum;
        std::function<void()> postFolderEnum;
        // The standard error box; a plain one when not set.
        std::function<void(int, const std::string&, const std::string&)> reportError;
        std::function<void()> preConversion;
        std::function<void()> postConversion;
        // The status text for a path, shortened to fit; the path itself when not set.
        std::function<std::string(const std::string&)> compactPath;
    };

    WidgetMainView(Widgets widgets, Hooks hooks);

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

    // The widgets take new entries and captions at most this often.
    static constexpr int kFlushMilliseconds = 40;

private:
    QListWidget* listOf(JobList list) const;
    void scheduleFlush();

    struct Pending {
        QStringList items;
        std::optional<QString> caption;
    };
    Pending& pendingOf(JobList list) { return list == JobList::Pdf ? pdfPending_ : textPending_; }

    Widgets w_;
    Hooks hooks_;
    QObject* shortcutBlocker_;
    // A scan adds an entry and a caption before every event pump; painting the
    // window that often would cost far more than the scan itself.
    Pending pdfPending_, textPending_;
    QElapsedTimer sinceFlush_;
    QTimer flushTimer_;
};

}  // namespace vbk
