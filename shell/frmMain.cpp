/*
 * Runs the main window from construction through start-up, resizing, commands and drops to
 * shutdown. The constructor builds and wires the controls; start() follows once the outside
 * routines are connected, since StartupCode already runs some of them. Commands go by id through
 * the dispatcher, where this window registers its own routines next to those of others. The flags
 * layoutReady_, startupAborted_, exitRequested_ and destroyed_ decide which events are acted on in
 * each phase. previous_ holds the recorded outer size that frame tracking restores and shutdown
 * saves.
 */
#include "shell/frmMain.h"

#include "core/Options.h"
#include "jobs/Errors.h"
#include "shell/AppInfo.h"
#include "shell/CommandIds.h"
#include "shell/DialogFrame.h"
#include "shell/HeldComponent.h"
#include "shell/Icons.h"
#include "shell/KeyboardRouter.h"
#include "shell/ListBatch.h"
#include "shell/Options.h"
#include "shell/Prompts.h"
#include "shell/StatusBar.h"
#include "shell/Text.h"
#include "shell/TextConvert.h"
#include "shell/Toolbar.h"
#include "shell/frmAbout.h"
#include "shell/frmPageRange.h"
#include "shell/frmWordWrap.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <stdexcept>

namespace vbk::shell {

frmMain::frmMain(AppState& state, Prompts& prompts, std::unique_ptr<Dispatch> component)
    : state_(state), prompts_(prompts) {
    // component_ stays null when no component was given; start() and StartupCode test for exactly
    // that.
    if (component) component_ = std::make_unique<HeldComponent>(std::move(component));
    setObjectName(QStringLiteral("frmMain"));
    setProperty("windowClass", QStringLiteral("VERBATIK_FRMMAIN"));
    setWindowTitle(QString::fromLatin1(kAppInfo.title));
    setWindowIcon(MainIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    ConnectOwnRoutines();

    // The order matters: the keyboard router is given *cmdCancel_ and the list batch both lists
    // and the progress bar, so the controls have to exist before either is made.
    Trap(*this, "frmMain - WM_CREATE", [&] {
        CreateMenuBar();
        CreateControls();
        ConnectControls();
        keyboard_ = new KeyboardRouter(*this, *cmdCancel_, [this](int id) { dispatch(id); });
        lists_ = std::make_unique<ListBatch>(
            ListBatch::Target{lstPDFDocuments_, static_cast<QGroupBox*>(control(IDC_GRPPDFDOCUMENTS))},
            ListBatch::Target{lstTextFiles_, static_cast<QGroupBox*>(control(IDC_GRPTEXTFILES))},
            ListBatch::Run{statusPanel_,
                           [this](const std::string& path) {
                               return ToQt(CompactPathToStatusBarPanel(statusBar_, 0, path, *this));
                           },
                           progressBar_});
        // layoutReady_ is still false here, so the resize events this causes don't reach
        // ResizeMainFormControls.
        setOuterSize(kMainFormCreatedSize);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // The screen's own x and y are added because a primary screen need not start at 0,0 on
            // a desktop with several screens.
            move(area.x() + (area.width() - kMainFormCreatedSize.width) / 2,
                 area.y() + (area.height() - kMainFormCreatedSize.height) / 2);
        }
        // From here on, show, move and resize events take part in the layout.
        layoutReady_ = true;
    });
}

void frmMain::start() {
    Trap(*this, "frmMain - WM_CREATE", [&] {
        // Accelerators and the default button are applied before any widget sees the key.
        if (component_) keyboard_->install();
        StartupCode();
        // An aborted start leaves both context menu pointers null.
        if (!startupAborted_) BuildContextMenus();
        lstPDFDocuments_->setFocus();
    });
}

// Defined here rather than in the header because the unique_ptr members need the full
// HeldComponent and ListBatch types to delete them.
frmMain::~frmMain() = default;

Dispatch* frmMain::component() const {
    // The pointer is borrowed; the window keeps ownership.
    return component_.get();
}

void frmMain::ConnectOwnRoutines() {
    // The lambdas keep a reference to the options inside state_, so the AppState has to outlive
    // this window.
    auto& options = state_.options;
    dispatcher_.connect(Routine::CloseMainWindow, [this](int) { ExitProgram(); });
    // One routine serves several commands, which is why this one passes on the id that the others
    // ignore.
    dispatcher_.connect(Routine::ChangeOption, [this, &options](int id) { RunOptionCommand(*this, options, id); });
    dispatcher_.connect(Routine::ShowWordWrap, [this](int) { ShowWordWrap(); });
    dispatcher_.connect(Routine::ShowPageRange, [this](int) { ShowPageRange(); });
    dispatcher_.connect(Routine::ShowAbout, [this](int) { ShowAbout(); });
    dispatcher_.connect(Routine::SelectDestinationFolder, [this](int) { SelectDestinationFolder(); });
    dispatcher_.connect(Routine::DestinationOptionClicked,
                        [this, &options](int) { OnDestinationOptionClicked(*this, options); });
    dispatcher_.connect(Routine::CancelCurrentOperation, [this](int) { CancelCurrentOperation(); });
}

void frmMain::dispatch(int commandId) {
    dispatcher_.dispatch(commandId);
}

void frmMain::StartupCode() {
    Trap(*this, "Main - StartupCode()", [&] {
        if (component_ == nullptr) {
            ShowMessage(prompts_, nullptr, kMissingComponentMessage, kAppInfo.title, MessageIcon::Error);
            // The window closes without its destroy handler writing anything.
            startupAborted_ = true;
            // closeEvent accepts at once when this is set, so OnDestroy is skipped and no settings
            // file is written.
            destroyed_ = true;
            return;
        }
        // Only now: the query for the settings folder creates the configuration folder.
        if (state_.settingsFile.empty()) state_.settingsFile = SettingsFilePath();
        // Taken while the window still has its created size, before the saved width and height are
        // applied.
        CaptureMainFormOriginalDimension(*this, previous_);
        ReadOptionsFromIni(*this, state_.settingsFile, state_.options, state_.prefs);
        // The saved width and height are in prefs only after ReadOptionsFromIni has run.
        SetMainFormDimensions(*this, previous_, state_.prefs.WindowWidth, state_.prefs.WindowHeight);
        cmdCancel_->setEnabled(false);
        dispatcher_.run(Routine::NewConversion);
        setWindowTitle(QString::fromLatin1(kAppInfo.title));
        AttachTooltips();
        // Tests the same option as OnDestroy does before saving, so lists are loaded and saved
        // under one condition. Loading comes after NewConversion, so the new conversion can't act
        // on lists already loaded.
        if (state_.options.SaveCurrentJobOnExit != 0) dispatcher_.run(Routine::LoadFileLists);
    });
}

// ---- closing ----

void frmMain::closeEvent(QCloseEvent* event) {
    // True after an aborted start or an earlier accepted close; either way OnDestroy must not run
    // from here again.
    if (destroyed_) {
        event->accept();
        return;
    }
    bool refused = false;
    // An exit asked for through ExitProgram skips the question of running work.
    if (!exitRequested_) {
        Trap(*this, "frmMain - CUSTOM", [&] {
            const char* text = nullptr;
            if (state_.flags.ConversionInProgress == 1)
                text = "Can't close application window while Convert is in progress";
            else if (state_.flags.FolderScanInProgress == 1)
                text = "Can't close application window while Add Folder is in progress";
            if (text != nullptr) {
                // Set before the message is shown, so the refusal already stands while the box is
                // open.
                refused = true;
                ShowMessage(prompts_, this, text, "Shutdown Prevented", MessageIcon::Warning);
            }
        });
    }
    // The request counts for one close only; the next click on the close box is checked again.
    exitRequested_ = false;
    if (refused) {
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
}

void frmMain::OnDestroy() {
    // Set first, so that accelerators are off and a further close is simply accepted while the
    // rest is being taken down.
    destroyed_ = true;
    // Saves the recorded outer size rather than measuring the window at this moment.
    SaveOptionsToIni(*this, state_.settingsFile, state_.options, state_.prefs, previous_.size);
    if (state_.options.SaveCurrentJobOnExit != 0) dispatcher_.run(Routine::SaveFileLists);
    delete pdfContextMenu_;
    // Cleared because pdfContextMenu() and textContextMenu() still hand these pointers out after
    // the menus are gone.
    pdfContextMenu_ = nullptr;
    delete textContextMenu_;
    textContextMenu_ = nullptr;
    // A close handled inside a component call lets the component go when that call returns.
    if (component_) component_->release();
    keyboard_->uninstall();
}

void frmMain::ExitProgram() {
    // Exit closes at once; the run states keep it out of reach while work runs.
    exitRequested_ = true;
    // close() delivers closeEvent before it returns, so exitRequested_ has to be set by then.
    close();
}

// ---- size and layout ----

void frmMain::ApplySizeLimits() {
    // Qt's limits apply to the area inside the frame, while the form's limits are outer sizes.
    // With margins of 4 on the left and right, the minimum width becomes kMainFormMinWidth - 8.
    const QMargins m = FrameMargins(*this);
    const int extraW = m.left() + m.right();
    const int extraH = m.top() + m.bottom();
    setMinimumWidth(kMainFormMinWidth - extraW);
    setMaximumWidth(QWIDGETSIZE_MAX);
    // Minimum and maximum get the same height, so the user can change the width alone.
    setMinimumHeight(kMainFormHeight - extraH);
    setMaximumHeight(kMainFormHeight - extraH);
}

WindowSize frmMain::outerSize() const {
    const QSize size = frameGeometry().size();
    return WindowSize{size.width(), size.height()};
}

void frmMain::setOuterSize(WindowSize size) {
    const WindowSize allowed = ClampToMainFormLimits(size);
    // The limits come before the resize because Qt holds resize() to the current minimum and
    // maximum, and those may still belong to an older frame.
    ApplySizeLimits();
    resize(ClientSizeFor(*this, QSize(allowed.width, allowed.height)));
}

bool frmMain::FollowFrameChange() {
    const QMargins margins = FrameMargins(*this);
    // Unchanged margins end it here; true tells resizeEvent that the recorded size was applied
    // again.
    if (margins == knownFrame_) return false;
    // The frame arrives after the size was set: keep the outer size last recorded.
    knownFrame_ = margins;
    setOuterSize(previous_.size);
    return true;
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The frame may turn up with a show or a move and no resize, so moveEvent makes the same
    // check.
    if (layoutReady_ && !startupAborted_) FollowFrameChange();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (layoutReady_ && !startupAborted_) FollowFrameChange();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Before layoutReady_ the controls may not exist yet, and a minimized window must not have its
    // controls laid out for that state.
    if (!layoutReady_ || isMinimized()) return;
    // A size that came from a new frame is replaced by the recorded one, so it is not passed on as
    // if the user had chosen it.
    if (!startupAborted_ && FollowFrameChange()) return;
    Trap(*this, "frmMain - WM_SIZE", [&] { ResizeMainFormControls(*this, previous_); });
}

// Called from eventFilter when the client area changes size. The status bar hangs from the bottom
// edge: in a client area 400 high, a bar of 22 starts at y 378.
void frmMain::LayoutBars() {
    const int width = client_->width();
    toolbar_->setGeometry(0, 0, width, toolbarHeight_);
    const int barHeight = statusBar_->sizeHint().height();
    statusBar_->setGeometry(0, client_->height() - barHeight, width, barHeight);
}

WindowSize frmMain::controlSize(int controlId) const {
    const QSize size = control(controlId)->size();
    return WindowSize{size.width(), size.height()};
}

void frmMain::setControlSize(int controlId, WindowSize size) {
    control(controlId)->resize(size.width, size.height);
}

void frmMain::setControlX(int controlId, int x) {
    QWidget* widget = control(controlId);
    widget->move(x, widget->y());
}

// ---- controls ----

QWidget* frmMain::control(int controlId) const {
    auto it = controls_.find(controlId);
    // An unknown id throws instead of returning null, so the callers here use the result without a
    // check.
    if (it == controls_.end()) throw std::out_of_range("no such control");
    return it->second;
}

void frmMain::disableToolbarButton(int toolbarId, int buttonId) {
    DisableToolbarButton(this, toolbarId, buttonId, *this);
}

void frmMain::enableToolbarButton(int toolbarId, int buttonId) {
    EnableToolbarButton(this, toolbarId, buttonId, *this);
}

void frmMain::setControlEnabled(int controlId, bool enabled) {
    control(controlId)->setEnabled(enabled);
}

bool frmMain::isOptionSelected(int controlId) const {
    // A control that is no button counts as not selected, but an id missing from the table still
    // throws in control().
    auto* button = qobject_cast<QAbstractButton*>(control(controlId));
    return button != nullptr && button->isChecked();
}

void frmMain::selectOption(int controlId) {
    auto* button = qobject_cast<QAbstractButton*>(control(controlId));
    if (button != nullptr) button->setChecked(true);
}

void frmMain::setDestinationFolderText(const std::string& text) {
    txtDestination_->setText(ToQt(text));
}

std::string frmMain::statusText() const {
    return FromQt(statusPanel_->text());
}

void frmMain::pumpEvents() {
    // Lasts to the end of the scope, so accelerators come back once the events have been handled.
    // User input is handled as well: a Cancel click or a close can run inside this call, and
    // callers must read the flags again afterwards.
    KeyboardRouter::Suspension quiet(*keyboard_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---- commands of this window ----

void frmMain::ShowWordWrap() {
    frmWordWrap dialog(this, state_.options, prompts_);
    dialog.exec();
}

void frmMain::ShowPageRange() {
    frmPageRange dialog(this, state_.options, prompts_);
    dialog.exec();
}

void frmMain::ShowAbout() {
    frmAbout dialog(this, prompts_);
    dialog.exec();
}

void frmMain::SelectDestinationFolder() {
    Trap(*this, "frmMain - IBTNSELECTDESTFOLDER_BN_CLICKED", [&] {
        // Where Add PDF last browsed, as the folder a user expects to continue from.
        const std::string& browsed = state_.prefs.CurrentFolder;
        // With nothing browsed yet, the dialog starts in the process's current folder.
        const auto folder = prompts_.chooseFolder(this, "Select Destination Folder",
                                                  browsed.empty() ? FromQt(QDir::currentPath()) : browsed);
        // Without a chosen folder the text box keeps what it had.
        if (folder) txtDestination_->setText(ToQt(*folder));
    });
}

void frmMain::CancelCurrentOperation() {
    // Both flags are set without asking which work is running. They are only a request; the work
    // stops when it looks at its flag.
    state_.flags.CancelConversion = 1;
    state_.flags.CancelFolderScan = 1;
    // The click is taken: the button greys at once, before the work in flight stops.
    cmdCancel_->setEnabled(false);
}

// ---- keyboard, mouse and drops ----

bool frmMain::acceleratorsActive() const {
    return !destroyed_ && keyboard_->acceleratorsActive();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The client area can be resized while the controls are still being created, before there is a
    // status bar to place.
    if (watched == client_ && event->type() == QEvent::Resize && statusBar_ != nullptr) {
        LayoutBars();
        // The client still has to process its own resize, so the event is not swallowed.
        return false;
    }
    bool handled = false;
    // Two answers are in play: the return value says that the event belonged to a list, while
    // handled says whether the list itself must no longer see it. The key handler is tried only
    // when the mouse handler did not claim the event.
    if (HandleListMouse(watched, event, handled) || HandleListKey(watched, event, handled)) return handled;
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    // Any URL gets the drop cursor; HandleDrop sorts out the ones that are not local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event) {
    HandleDrop(event->mimeData());
    event->acceptProposedAction();
}

// The bytes of a dropped file's name: decoding the address to text would turn a
// name that is not valid UTF-8 into another name.
std::string frmMain::LocalPathOf(const QUrl& url) {
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing. Decoding then restores the
    // raw bytes: "%20" becomes a space and "%FF" the single byte 0xFF.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void frmMain::HandleDrop(const QMimeData* data) {
    Trap(*this, "frmMain - CUSTOM", [&] {
        // Leaves the drop unread, so the lists can't change through it during a conversion.
        if (state_.flags.ConversionInProgress == 1) return;
        std::vector<std::string> items;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) items.push_back(LocalPathOf(url));
        // Also called with an empty list when none of the URLs was a local file, so the routine
        // has to accept that. With no routine set, nothing happens.
        if (dropRoutine_) dropRoutine_(items);
    });
}

}  // namespace vbk::shell
