// The main window: its controls, menu bar, accelerators, toolbar, context menus,
// size limits, destination group, refusal to close, and start-up and shutdown.
//
// The job routines reach the window through the small methods under "Job-facing
// parts"; they are the pieces the job view interface is built from.
#pragma once

#include "core/Automation.h"
#include "shell/AppState.h"
#include "shell/Commands.h"
#include "shell/Prompts.h"
#include "shell/Resize.h"
#include "shell/ShellWindow.h"

#include <QMainWindow>
#include <QMargins>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolBar;

namespace vbk::shell {

constexpr const char* kMissingComponentMessage =
    "PAGEMILL.DLL is not properly installed or registered on your computer.";

class frmMain : public QMainWindow, public ShellWindow {
    Q_OBJECT

public:
    // Runs the whole creation handler, StartupCode included. When the component
    // is missing the window has shown the message and must not be shown.
    // connectRoutines connects the job routines before StartupCode runs them.
    explicit frmMain(AppState& state, const std::function<void(frmMain&)>& connectRoutines = {});
    ~frmMain() override;

    bool startupAborted() const { return startupAborted_; }
    CommandDispatcher& dispatcher() { return dispatcher_; }
    void dispatch(int commandId);
    AppState& state() { return state_; }
    const PreviousSize& previousSize() const { return previous_; }
    Dispatch* component() const { return component_.get(); }

    // Lookups for the routines and the tests.
    QWidget* control(int controlId) const;
    QAction* menuAction(int commandId) const;
    QToolBar* toolbar() const { return toolbar_; }
    QStatusBar* statusBarControl() const { return statusBar_; }
    QMenu* pdfContextMenu() const { return pdfContextMenu_; }
    QMenu* textContextMenu() const { return textContextMenu_; }
    int toolbarHeight() const { return toolbarHeight_; }
    // True while the six accelerators would act on a key press.
    bool acceleratorsActive() const;

    // ShellWindow
    void setMenuChecked(int commandId, bool checked) override;
    void setMenuEnabled(int commandId, bool enabled) override;
    void redrawMenuBar() override;
    void disableToolbarButton(int toolbarId, int buttonId) override;
    void enableToolbarButton(int toolbarId, int buttonId) override;
    void setControlEnabled(int controlId, bool enabled) override;
    bool isOptionSelected(int controlId) const override;
    void selectOption(int controlId) override;
    std::string destinationFolderText() const override;
    void setDestinationFolderText(const std::string& text) override;
    void setProgressPosition(int position) override;
    void setStatusText(const std::string& text) override;
    WindowSize outerSize() const override;
    void setOuterSize(WindowSize size) override;
    WindowSize controlSize(int controlId) const override;
    void setControlSize(int controlId, WindowSize size) override;
    void setControlX(int controlId, int x) override;

    // Job-facing parts.
    void addPdfListEntry(const std::string& entry);
    void removePdfListEntry(int position);
    void clearPdfList();
    int pdfListCount() const;
    int pdfListSelection() const;  // -1 when nothing is selected
    std::string pdfListEntry(int position) const;
    void addTextListEntry(const std::string& path);
    void clearTextList();
    int textListCount() const;
    int textListSelection() const;
    std::string textListEntry(int position) const;
    void setPdfListCaption(const std::string& caption);
    void setTextListCaption(const std::string& caption);
    std::string statusText() const;
    void setProgressRange(int minimum, int maximum);
    void focusDestinationFolderBox();
    MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons = MessageButtons::Ok, bool defaultNo = false);
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& startFolder);
    // Empties the event queue without applying accelerators (long operations).
    void pumpEvents();
    // The wait cursor over the whole program while a scan runs.
    void setBusyCursor(bool busy);
    // Queues work for the user-interface thread; callable from any thread.
    void postToUserInterface(std::function<void()> work);
    // Shows a path in the status bar, compacted to fit.
    void showCompactedPath(const std::string& path);

    // The drop routine of the job code; until it is set, drops reach the not-connected hook.
    using DropRoutine = std::function<void(const std::vector<std::string>& items)>;
    void setDropRoutine(DropRoutine routine) { dropRoutine_ = std::move(routine); }
    // The window's drop handler: ignored while a conversion runs.
    void HandleDrop(const QMimeData* data);

    // Builds (again) the two list context menus.
    void BuildContextMenus();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenuBar();
    void ConnectOwnRoutines();
    void StartupCode();
    void AttachTooltips();
    void OnDestroy();
    void ExitProgram();
    void ApplySizeLimits();
    QMargins frameMargins() const;
    bool FollowFrameChange();
    void LayoutBars();
    bool HandleAccelerator(const QKeyEvent* key);
    bool HandleEnter(const QKeyEvent* key);
    void ShowListContextMenu(QListWidget* list, QMenu* menu, const QPoint& globalPos);
    void ShowWordWrap();
    void ShowPageRange();
    void ShowAbout();
    void SelectDestinationFolder();
    void CancelCurrentOperation();
    template <class W>
    W* Add(W* widget, int id, const char* name, QRect geometry);

    AppState& state_;
    CommandDispatcher dispatcher_;
    PreviousSize previous_;
    std::unique_ptr<Dispatch> component_;
    DropRoutine dropRoutine_;

    QWidget* client_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QGroupBox* grpPDFDocuments_ = nullptr;
    QListWidget* lstPDFDocuments_ = nullptr;
    QGroupBox* grpTextFiles_ = nullptr;
    QListWidget* lstTextFiles_ = nullptr;
    QRadioButton* optSame_ = nullptr;
    QRadioButton* optOther_ = nullptr;
    QLineEdit* txtDestination_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QMenu* pdfContextMenu_ = nullptr;
    QMenu* textContextMenu_ = nullptr;
    std::map<int, QWidget*> controls_;
    std::map<int, QAction*> menuActions_;
    QMargins knownFrame_;
    int toolbarHeight_ = 0;
    int acceleratorSuspension_ = 0;
    bool startupAborted_ = false;
    bool exitRequested_ = false;
    bool destroyed_ = false;
    bool layoutReady_ = false;
};

}  // namespace vbk::shell
