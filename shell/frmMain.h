// The main window: its size limits, destination group, refusal to close, and
// start-up and shutdown. Its controls come from the table in MainControls.cpp,
// its menus from MainMenus.cpp, its keyboard routing from KeyboardRouter. It is
// the one MainView: the logic reaches it through that port alone (the job
// routines' side is in MainWindowView.cpp).
#pragma once

#include "core/Automation.h"
#include "jobs/MainView.h"
#include "shell/AppState.h"
#include "shell/Commands.h"
#include "shell/Prompts.h"
#include "shell/Resize.h"

#include <QMainWindow>
#include <QMargins>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QGroupBox;
class QListWidget;
class QMenu;
class QMimeData;
class QUrl;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace vbk::shell {

class HeldComponent;
class KeyboardRouter;
class ListBatch;

constexpr const char* kMissingComponentMessage =
    "PAGEMILL.DLL is not properly installed or registered on your computer.";

class frmMain : public QMainWindow, public MainView {
    Q_OBJECT

public:
    // Builds the window and nothing else. component is PAGEMILL, or null when it
    // could not be created; the window keeps it as long as it lives.
    // prompts: every box and dialog of the window and of the dialogs it opens.
    frmMain(AppState& state, Prompts& prompts, std::unique_ptr<Dispatch> component);
    ~frmMain() override;

    // The rest of the creation handler: the component check, the settings, the
    // job routines' start. Connect the routines before. When the component is
    // missing the window has shown the message and must not be shown.
    void start();

    bool startupAborted() const { return startupAborted_; }
    CommandDispatcher& dispatcher() { return dispatcher_; }
    void dispatch(int commandId);
    AppState& state() { return state_; }
    Prompts& prompts() { return prompts_; }
    const PreviousSize& previousSize() const { return previous_; }
    // The component as the job routines call it; null when it is missing.
    Dispatch* component() const;

    // Lookups for the view and the tests.
    QWidget* control(int controlId) const;
    QAction* menuAction(int commandId) const;
    QToolBar* toolbar() const { return toolbar_; }
    QStatusBar* statusBarControl() const { return statusBar_; }
    QMenu* pdfContextMenu() const { return pdfContextMenu_; }
    QMenu* textContextMenu() const { return textContextMenu_; }
    int toolbarHeight() const { return toolbarHeight_; }
    std::string statusText() const;
    // True while the six accelerators would act on a key press.
    bool acceleratorsActive() const;
    // Empties the event queue without applying accelerators (long operations).
    void pumpEvents();

    // MainView, the job routines' side (MainWindowView.cpp). Threads: only
    // reportError and postToUiThread may be called from a worker.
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
    // Shows every list entry and caption still waiting (they are shown in batches).
    void flushLists();

    // MainView, the shell routines' side
    void setMenuChecked(int commandId, bool checked) override;
    void setMenuEnabled(int commandId, bool enabled) override;
    void redrawMenuBar() override;
    void disableToolbarButton(int toolbarId, int buttonId) override;
    void enableToolbarButton(int toolbarId, int buttonId) override;
    void setControlEnabled(int controlId, bool enabled) override;
    bool isOptionSelected(int controlId) const override;
    void selectOption(int controlId) override;
    void setDestinationFolderText(const std::string& text) override;
    WindowSize outerSize() const override;
    void setOuterSize(WindowSize size) override;
    WindowSize controlSize(int controlId) const override;
    void setControlSize(int controlId, WindowSize size) override;
    void setControlX(int controlId, int x) override;

    // The drop routine of the job code; until it is set, drops reach the not-connected hook.
    using DropRoutine = std::function<void(const std::vector<std::string>& items)>;
    void setDropRoutine(DropRoutine routine) { dropRoutine_ = std::move(routine); }
    const DropRoutine& dropRoutine() const { return dropRoutine_; }
    // The window's drop handler: ignored while a conversion runs.
    void HandleDrop(const QMimeData* data);
    static std::string LocalPathOf(const QUrl& url);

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
    void ConnectControls();
    void CreateMenuBar();
    void ConnectOwnRoutines();
    void StartupCode();
    void AttachTooltips();
    void OnDestroy();
    void ExitProgram();
    void ApplySizeLimits();
    bool FollowFrameChange();
    void LayoutBars();
    void ShowListContextMenu(QListWidget* list, QMenu* menu, const QPoint& globalPos);
    // Right-button presses and releases on the lists; true when the event was theirs.
    bool HandleListMouse(QObject* watched, QEvent* event, bool& handled);
    bool HandleListKey(QObject* watched, QEvent* event, bool& handled);
    void ShowWordWrap();
    void ShowPageRange();
    void ShowAbout();
    void SelectDestinationFolder();
    void CancelCurrentOperation();
    QListWidget* listOf(JobList list) const;

    AppState& state_;
    Prompts& prompts_;
    CommandDispatcher dispatcher_;
    PreviousSize previous_;
    std::unique_ptr<HeldComponent> component_;
    DropRoutine dropRoutine_;

    QWidget* client_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QListWidget* lstPDFDocuments_ = nullptr;
    QListWidget* lstTextFiles_ = nullptr;
    QLineEdit* txtDestination_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QMenu* pdfContextMenu_ = nullptr;
    QMenu* textContextMenu_ = nullptr;
    std::map<int, QWidget*> controls_;
    std::map<int, QAction*> menuActions_;
    KeyboardRouter* keyboard_ = nullptr;
    std::unique_ptr<ListBatch> lists_;
    QMargins knownFrame_;
    int toolbarHeight_ = 0;
    bool startupAborted_ = false;
    bool exitRequested_ = false;
    bool destroyed_ = false;
    bool layoutReady_ = false;
};

}  // namespace vbk::shell
