#include "shell/frmMain.h"

#include "core/ConversionCall.h"
#include "core/LocalServer.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "shell/AppInfo.h"
#include "shell/CommandIds.h"
#include "shell/ErrorReport.h"
#include "shell/Icons.h"
#include "shell/Options.h"
#include "shell/StatusBar.h"
#include "shell/Text.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <limits>
#include <stdexcept>

namespace vbk::shell {

namespace {

constexpr const char* kCommandProperty = "commandId";
constexpr const char* kControlProperty = "controlId";

QFont ControlFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QFont StatusFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    return font;
}

bool IsCheckMarkItem(int id) {
    return id == IDM_SAVECURRENTJOB || id == IDM_INCLUDESUBFOLDERS || (id >= IDM_EOL_DOS && id <= IDM_EOL_MAC) ||
           (id >= IDM_ENC_LATIN1 && id <= IDM_NOPAGEBREAKS);
}

QListWidget* NewList() {
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    list->setUniformItemSizes(true);
    list->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    list->setContextMenuPolicy(Qt::PreventContextMenu);
    return list;
}

QPushButton* NewImageButton(const char* name) {
    auto* button = new QPushButton;
    button->setIcon(ButtonPicture(name));
    button->setIconSize(QSize(16, 16));
    return button;
}

}  // namespace

frmMain::frmMain(AppState& state, const std::function<void(frmMain&)>& connectRoutines) : state_(state) {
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
    if (connectRoutines) connectRoutines(*this);

    Trap("frmMain - WM_CREATE", [&] {
        CreateMenuBar();
        CreateControls();
        // The component lives exactly as long as the window.
        CreateResult created = ComponentRegistry::instance().create(kPageMillProgId);
        if (created.status == CreateStatus::Created) component_ = std::move(created.object);
        // While a long document converts in the local server, the window keeps repainting
        // and the Cancel click is taken (the run itself stops between documents).
        if (component_) SetWaitHook(*component_, [this] { pumpEvents(); });
        setOuterSize(kMainFormCreatedSize);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.x() + (area.width() - kMainFormCreatedSize.width) / 2,
                 area.y() + (area.height() - kMainFormCreatedSize.height) / 2);
        }
        layoutReady_ = true;
        // Accelerators and the default button are applied before any widget sees the key.
        qApp->installEventFilter(this);
        StartupCode();
        if (!startupAborted_) BuildContextMenus();
        lstPDFDocuments_->setFocus();
    });
}

frmMain::~frmMain() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

void frmMain::ConnectOwnRoutines() {
    auto& options = state_.options;
    dispatcher_.connect(Routine::CloseMainWindow, [this](int) { ExitProgram(); });
    dispatcher_.connect(Routine::ChangeSaveCurrentJobOption,
                        [this, &options](int) { ChangeSaveCurrentJobOption(*this, options); });
    dispatcher_.connect(Routine::ChangeIncludeSubFoldersOption,
                        [this, &options](int) { ChangeIncludeSubFoldersOption(*this, options); });
    dispatcher_.connect(Routine::ChangeEOLFormatOption,
                        [this, &options](int id) { ChangeEOLFormatOption(*this, options, id); });
    dispatcher_.connect(Routine::ChangeOutputEncodingOption,
                        [this, &options](int id) { ChangeOutputEncodingOption(*this, options, id); });
    dispatcher_.connect(Routine::ChangeSimpleHTMLOption,
                        [this, &options](int) { ChangeSimpleHTMLOption(*this, options); });
    dispatcher_.connect(Routine::ChangeKeepOriginalLayoutOption,
                        [this, &options](int) { ChangeKeepOriginalLayoutOption(*this, options); });
    dispatcher_.connect(Routine::ChangeNoPageBreakOption,
                        [this, &options](int) { ChangeNoPageBreakOption(*this, options); });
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

void frmMain::CreateMenuBar() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    bar->setObjectName(QStringLiteral("FRMMAIN_TOPMENU"));
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu,
                                                                         const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.kind == MenuItem::Separator) {
                menu->addSeparator();
            } else if (item.kind == MenuItem::Submenu) {
                QMenu* sub = menu->addMenu(QString::fromLatin1(item.text));
                sub->menuAction()->setProperty(kCommandProperty, item.id);
                menuActions_[item.id] = sub->menuAction();
                fill(sub, item.items);
            } else {
                QAction* action = menu->addAction(QString::fromLatin1(item.text));
                action->setProperty(kCommandProperty, item.id);
                action->setCheckable(IsCheckMarkItem(item.id));
                const int id = item.id;
                connect(action, &QAction::triggered, this, [this, id] { dispatch(id); });
                menuActions_[item.id] = action;
            }
        }
    };
    for (const Menu& menu : TopMenu()) {
        QMenu* top = bar->addMenu(QString::fromLatin1(menu.text));
        top->menuAction()->setProperty(kCommandProperty, menu.id);
        menuActions_[menu.id] = top->menuAction();
        fill(top, menu.items);
    }
}

template <class W>
W* frmMain::Add(W* widget, int id, const char* name, QRect geometry) {
    widget->setParent(client_);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty(kControlProperty, id);
    widget->setGeometry(geometry);
    widget->setFont(ControlFont());
    controls_[id] = widget;
    return widget;
}

void frmMain::CreateControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    client_->installEventFilter(this);

    toolbar_ = CreateMainToolbar(client_, IDC_FRMMAIN_TOOLBAR);
    toolbarHeight_ = toolbar_->sizeHint().height();
    controls_[IDC_FRMMAIN_TOOLBAR] = toolbar_;
    const int d = toolbarHeight_;

    statusBar_ = new QStatusBar(client_);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setProperty(kControlProperty, IDC_STATUSBAR);
    statusBar_->setFont(StatusFont());
    statusPanel_ = new QLabel(QStringLiteral("Welcome"), statusBar_);
    statusPanel_->setObjectName(QStringLiteral("statusPanel0"));
    statusBar_->addWidget(statusPanel_, 1);
    controls_[IDC_STATUSBAR] = statusBar_;

    grpPDFDocuments_ =
        Add(new QGroupBox(QStringLiteral("PDF Documents")), IDC_GRPPDFDOCUMENTS, "grpPDFDocuments", {5, d, 451, 117});
    lstPDFDocuments_ = Add(NewList(), IDC_LSTPDFDOCUMENTS, "lstPDFDocuments", {16, d + 17, 397, 88});
    Add(NewImageButton("ibtnAddFile"), IDC_IBTNADDFILE, "ibtnAddFile", {422, d + 17, 24, 24});
    Add(NewImageButton("ibtnRemoveFile"), IDC_IBTNREMOVEFILE, "ibtnRemoveFile", {422, d + 42, 24, 24});
    Add(NewImageButton("ibtnViewPDF"), IDC_IBTNVIEWPDF, "ibtnViewPDF", {422, d + 81, 24, 24});
    Add(new QGroupBox(QStringLiteral("Destination Folder")), IDC_GRPDESTINATIONFOLDER, "grpDestinationFolder",
        {5, d + 119, 451, 72});
    optOther_ = Add(new QRadioButton(QStringLiteral("Other (Please Specify)")), IDC_OPTOTHERDESTINATIONFOLDER,
                    "optOtherDestinationFolder", {16, d + 163, 128, 16});
    optSame_ = Add(new QRadioButton(QStringLiteral("Same Folder as PDF")), IDC_OPTSAMEFOLDERASPDF, "optSameFolderAsPDF",
                   {16, d + 137, 328, 16});
    txtDestination_ =
        Add(new QLineEdit, IDC_TXTOTHERDESTINATIONFOLDER, "txtOtherDestinationFolder", {144, d + 159, 269, 24});
    txtDestination_->setMaxLength(std::numeric_limits<int>::max());
    grpTextFiles_ =
        Add(new QGroupBox(QStringLiteral("Text Files")), IDC_GRPTEXTFILES, "grpTextFiles", {5, d + 192, 451, 117});
    cmdCancel_ = Add(new QPushButton(QStringLiteral("Cancel")), IDC_CMDCANCEL, "cmdCancel", {376, d + 314, 80, 24});
    cmdCancel_->setDefault(true);
    lstTextFiles_ = Add(NewList(), IDC_LSTTEXTFILES, "lstTextFiles", {16, d + 210, 397, 88});
    Add(NewImageButton("ibtnClearTextFilesList"), IDC_IBTNCLEARTEXTFILESLIST, "ibtnClearTextFilesList",
        {422, d + 210, 24, 24});
    Add(NewImageButton("ibtnViewTextFile"), IDC_IBTNVIEWTEXTFILE, "ibtnViewTextFile", {422, d + 242, 24, 24});
    auto* host = Add(new QWidget, IDC_PAGEMILLHOST, "pagemillHost", {-20000, d + 221, 64, 48});
    host->hide();
    progressBar_ = Add(new QProgressBar, IDC_PROGRESSBAR, "progressBar", {0, d + 343, 461, 16});
    progressBar_->setFont(QApplication::font());
    progressBar_->setRange(1, 100);
    progressBar_->setValue(1);
    progressBar_->setTextVisible(false);
    Add(NewImageButton("ibtnSelectDestFolder"), IDC_IBTNSELECTDESTFOLDER, "ibtnSelectDestFolder",
        {422, d + 159, 24, 24});

    optSame_->setChecked(true);

    for (int id :
         {IDC_IBTNADDFILE, IDC_IBTNREMOVEFILE, IDC_IBTNVIEWPDF, IDC_IBTNCLEARTEXTFILESLIST, IDC_IBTNVIEWTEXTFILE,
          IDC_IBTNSELECTDESTFOLDER, IDC_CMDCANCEL, IDC_OPTSAMEFOLDERASPDF, IDC_OPTOTHERDESTINATIONFOLDER}) {
        auto* button = static_cast<QAbstractButton*>(controls_[id]);
        connect(button, &QAbstractButton::clicked, this, [this, id] { dispatch(id); });
    }
    connect(txtDestination_, &QLineEdit::textChanged, this,
            [this] { OnDestinationFolderTextChanged(*this, state_.options); });
    connect(lstPDFDocuments_, &QListWidget::itemDoubleClicked, this,
            [this] { dispatcher_.run(Routine::ViewSelectedPDFFile); });
    connect(lstTextFiles_, &QListWidget::itemDoubleClicked, this,
            [this] { dispatcher_.run(Routine::ViewSelectedTextFile); });
    for (QToolBar* bar : {toolbar_}) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            const int id = action->property(kCommandProperty).toInt();
            connect(action, &QAction::triggered, this, [this, id] { dispatch(id); });
        }
    }
    lstPDFDocuments_->viewport()->installEventFilter(this);
    lstTextFiles_->viewport()->installEventFilter(this);
    LayoutBars();
}

void frmMain::StartupCode() {
    Trap("Main - StartupCode()", [&] {
        if (component_ == nullptr) {
            ShowMessage(nullptr, kMissingComponentMessage, kAppInfo.title, MessageIcon::Error);
            // The window closes without its destroy handler writing anything.
            startupAborted_ = true;
            destroyed_ = true;
            return;
        }
        // Only now: the query for the settings folder creates the configuration folder.
        if (state_.settingsFile.empty()) state_.settingsFile = SettingsFilePath();
        CaptureMainFormOriginalDimension(*this, previous_);
        ReadOptionsFromIni(*this, state_.settingsFile, state_.options, state_.prefs);
        SetMainFormDimensions(*this, previous_, state_.prefs.WindowWidth, state_.prefs.WindowHeight);
        cmdCancel_->setEnabled(false);
        dispatcher_.run(Routine::NewConversion);
        setWindowTitle(QString::fromLatin1(kAppInfo.title));
        AttachTooltips();
        if (state_.options.SaveCurrentJobOnExit != 0) dispatcher_.run(Routine::LoadFileLists);
    });
}

void frmMain::AttachTooltips() {
    const std::pair<int, const char*> tips[] = {
        {IDC_IBTNADDFILE, "Add a PDF to the list"},
        {IDC_IBTNREMOVEFILE, "Remove selected PDF from list"},
        {IDC_IBTNVIEWPDF, "View selected PDF"},
        {IDC_IBTNSELECTDESTFOLDER, "Select destination folder"},
        {IDC_IBTNCLEARTEXTFILESLIST, "Clear text files list"},
        {IDC_IBTNVIEWTEXTFILE, "View selected text file"},
        {IDC_CMDCANCEL, "Cancel the current operation"},
    };
    for (const auto& [id, tip] : tips) control(id)->setToolTip(QString::fromLatin1(tip));
}

void frmMain::BuildContextMenus() {
    auto build = [this](QMenu*& menu, const Menu& table, const char* name) {
        delete menu;
        menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        for (const MenuItem& item : table.items) {
            QAction* action = item.kind == MenuItem::Separator ? menu->addSeparator()
                                                               : menu->addAction(QString::fromLatin1(item.text));
            action->setProperty(kCommandProperty, item.id);
            if (item.isDefault) menu->setDefaultAction(action);
        }
    };
    build(pdfContextMenu_, PdfListContextMenu(), "pdfContextMenu");
    build(textContextMenu_, TextListContextMenu(), "textContextMenu");
}

void frmMain::ShowListContextMenu(QListWidget* list, QMenu* menu, const QPoint& globalPos) {
    if (menu == nullptr || list->count() == 0) return;
    QAction* chosen = menu->exec(globalPos);
    if (chosen != nullptr && !chosen->isSeparator()) dispatch(chosen->property(kCommandProperty).toInt());
}

// ---- closing ----

void frmMain::closeEvent(QCloseEvent* event) {
    if (destroyed_) {
        event->accept();
        return;
    }
    bool refused = false;
    if (!exitRequested_) {
        Trap("frmMain - CUSTOM", [&] {
            const char* text = nullptr;
            if (state_.flags.ConversionInProgress == 1)
                text = "Can't close application window while Convert is in progress";
            else if (state_.flags.FolderScanInProgress == 1)
                text = "Can't close application window while Add Folder is in progress";
            if (text != nullptr) {
                refused = true;
                showMessage(text, "Shutdown Prevented", MessageIcon::Warning);
            }
        });
    }
    exitRequested_ = false;
    if (refused) {
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
}

void frmMain::OnDestroy() {
    destroyed_ = true;
    SaveOptionsToIni(*this, state_.settingsFile, state_.options, state_.prefs, previous_.size);
    if (state_.options.SaveCurrentJobOnExit != 0) dispatcher_.run(Routine::SaveFileLists);
    delete pdfContextMenu_;
    pdfContextMenu_ = nullptr;
    delete textContextMenu_;
    textContextMenu_ = nullptr;
    component_.reset();
    qApp->removeEventFilter(this);
}

void frmMain::ExitProgram() {
    // Exit closes at once; the run states keep it out of reach while work runs.
    exitRequested_ = true;
    close();
}

// ---- size and layout ----

QMargins frmMain::frameMargins() const {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

void frmMain::ApplySizeLimits() {
    const QMargins m = frameMargins();
    const int extraW = m.left() + m.right();
    const int extraH = m.top() + m.bottom();
    setMinimumWidth(kMainFormMinWidth - extraW);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setMinimumHeight(kMainFormHeight - extraH);
    setMaximumHeight(kMainFormHeight - extraH);
}

WindowSize frmMain::outerSize() const {
    const QSize size = frameGeometry().size();
    return WindowSize{size.width(), size.height()};
}

void frmMain::setOuterSize(WindowSize size) {
    const WindowSize allowed = ClampToMainFormLimits(size);
    ApplySizeLimits();
    const QMargins m = frameMargins();
    resize(allowed.width - m.left() - m.right(), allowed.height - m.top() - m.bottom());
}

bool frmMain::FollowFrameChange() {
    const QMargins margins = frameMargins();
    if (margins == knownFrame_) return false;
    // The frame arrives after the size was set: keep the outer size last recorded.
    knownFrame_ = margins;
    setOuterSize(previous_.size);
    return true;
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (layoutReady_ && !startupAborted_) FollowFrameChange();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (layoutReady_ && !startupAborted_) FollowFrameChange();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!layoutReady_ || isMinimized()) return;
    if (!startupAborted_ && FollowFrameChange()) return;
    Trap("frmMain - WM_SIZE", [&] { ResizeMainFormControls(*this, previous_); });
}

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
    if (it == controls_.end()) throw std::out_of_range("no such control");
    return it->second;
}

QAction* frmMain::menuAction(int commandId) const {
    auto it = menuActions_.find(commandId);
    return it == menuActions_.end() ? nullptr : it->second;
}

void frmMain::setMenuChecked(int commandId, bool checked) {
    if (QAction* action = menuAction(commandId)) action->setChecked(checked);
}

void frmMain::setMenuEnabled(int commandId, bool enabled) {
    if (QAction* action = menuAction(commandId)) action->setEnabled(enabled);
}

void frmMain::redrawMenuBar() {
    menuBar()->update();
}

void frmMain::disableToolbarButton(int toolbarId, int buttonId) {
    DisableToolbarButton(this, toolbarId, buttonId);
}

void frmMain::enableToolbarButton(int toolbarId, int buttonId) {
    EnableToolbarButton(this, toolbarId, buttonId);
}

void frmMain::setControlEnabled(int controlId, bool enabled) {
    control(controlId)->setEnabled(enabled);
}

bool frmMain::isOptionSelected(int controlId) const {
    auto* button = qobject_cast<QAbstractButton*>(control(controlId));
    return button != nullptr && button->isChecked();
}

void frmMain::selectOption(int controlId) {
    auto* button = qobject_cast<QAbstractButton*>(control(controlId));
    if (button != nullptr) button->setChecked(true);
}

std::string frmMain::destinationFolderText() const {
    return FromQt(txtDestination_->text());
}

void frmMain::setDestinationFolderText(const std::string& text) {
    txtDestination_->setText(ToQt(text));
}

void frmMain::setProgressPosition(int position) {
    // A position below the range shows an empty bar.
    if (position < progressBar_->minimum())
        progressBar_->reset();
    else
        progressBar_->setValue(position);
}

void frmMain::setProgressRange(int minimum, int maximum) {
    progressBar_->setRange(minimum, maximum);
}

void frmMain::setStatusText(const std::string& text) {
    statusPanel_->setText(ToQt(text));
    // Seen at once, also while a long operation keeps the thread busy.
    statusPanel_->repaint();
}

std::string frmMain::statusText() const {
    return FromQt(statusPanel_->text());
}

void frmMain::showCompactedPath(const std::string& path) {
    setStatusText(CompactPathToStatusBarPanel(statusBar_, 0, path));
}

// ---- job-facing parts ----

void frmMain::addPdfListEntry(const std::string& entry) {
    lstPDFDocuments_->addItem(ToQt(entry));
}

void frmMain::removePdfListEntry(int position) {
    delete lstPDFDocuments_->takeItem(position);
    lstPDFDocuments_->setCurrentRow(-1);
    lstPDFDocuments_->clearSelection();
}

void frmMain::clearPdfList() {
    lstPDFDocuments_->clear();
}
int frmMain::pdfListCount() const {
    return lstPDFDocuments_->count();
}

int frmMain::pdfListSelection() const {
    const auto selected = lstPDFDocuments_->selectedItems();
    return selected.isEmpty() ? -1 : lstPDFDocuments_->row(selected.first());
}

std::string frmMain::pdfListEntry(int position) const {
    const QListWidgetItem* item = lstPDFDocuments_->item(position);
    if (item == nullptr) throw std::out_of_range("PDF list position");
    return FromQt(item->text());
}

void frmMain::addTextListEntry(const std::string& path) {
    lstTextFiles_->addItem(ToQt(path));
}
void frmMain::clearTextList() {
    lstTextFiles_->clear();
}
int frmMain::textListCount() const {
    return lstTextFiles_->count();
}

int frmMain::textListSelection() const {
    const auto selected = lstTextFiles_->selectedItems();
    return selected.isEmpty() ? -1 : lstTextFiles_->row(selected.first());
}

std::string frmMain::textListEntry(int position) const {
    const QListWidgetItem* item = lstTextFiles_->item(position);
    if (item == nullptr) throw std::out_of_range("text-file list position");
    return FromQt(item->text());
}

void frmMain::setPdfListCaption(const std::string& caption) {
    grpPDFDocuments_->setTitle(ToQt(caption));
}
void frmMain::setTextListCaption(const std::string& caption) {
    grpTextFiles_->setTitle(ToQt(caption));
}
void frmMain::focusDestinationFolderBox() {
    txtDestination_->setFocus();
}

MessageAnswer frmMain::showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                   MessageButtons buttons, bool defaultNo) {
    return ShowMessage(this, text, caption, icon, buttons, defaultNo);
}

std::optional<std::string> frmMain::chooseFolder(const std::string& title, const std::string& startFolder) {
    return CurrentPrompts().chooseFolder(this, title, startFolder);
}

void frmMain::pumpEvents() {
    ++acceleratorSuspension_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --acceleratorSuspension_;
}

void frmMain::setBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmMain::postToUserInterface(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// ---- commands of this window ----

void frmMain::ShowWordWrap() {
    frmWordWrap dialog(this, state_.options);
    dialog.exec();
}

void frmMain::ShowPageRange() {
    frmPageRange dialog(this, state_.options);
    dialog.exec();
}

void frmMain::ShowAbout() {
    frmAbout dialog(this);
    dialog.exec();
}

void frmMain::SelectDestinationFolder() {
    Trap("frmMain - IBTNSELECTDESTFOLDER_BN_CLICKED", [&] {
        const auto folder = chooseFolder("Select Destination Folder", FromQt(QDir::currentPath()));
        if (folder) txtDestination_->setText(ToQt(*folder));
    });
}

void frmMain::CancelCurrentOperation() {
    state_.flags.CancelConversion = 1;
    state_.flags.CancelFolderScan = 1;
}

// ---- keyboard, mouse and drops ----

bool frmMain::acceleratorsActive() const {
    return !destroyed_ && acceleratorSuspension_ == 0 && QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
}

bool frmMain::HandleAccelerator(const QKeyEvent* key) {
    if (!acceleratorsActive()) return false;
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(mods, Qt::Key(key->key()));
    for (const Accelerator& accelerator : Accelerators()) {
        if (QKeySequence::fromString(QString::fromLatin1(accelerator.key))[0] == pressed) {
            dispatch(accelerator.commandId);
            return true;
        }
    }
    return false;
}

bool frmMain::HandleEnter(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // A focused push button takes Enter itself; everything else hands it to Cancel.
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    QPushButton* target = focused != nullptr && focused->window() == this ? focused : cmdCancel_;
    if (target->isEnabled()) target->click();
    return true;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize && statusBar_ != nullptr) {
        LayoutBars();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this || qobject_cast<QMenuBar*>(widget) != nullptr) return false;
        if (QApplication::activeModalWidget() != nullptr) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return HandleAccelerator(key) || HandleEnter(key);
    }
    if (lstPDFDocuments_ == nullptr || lstTextFiles_ == nullptr) return QMainWindow::eventFilter(watched, event);
    const bool pdfList = watched == lstPDFDocuments_->viewport();
    const bool textList = watched == lstTextFiles_->viewport();
    if (pdfList || textList) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            // The right button leaves the selection alone.
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::RightButton) return false;
            if (pdfList)
                ShowListContextMenu(lstPDFDocuments_, pdfContextMenu_, mouse->globalPosition().toPoint());
            else
                ShowListContextMenu(lstTextFiles_, textContextMenu_, mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event) {
    HandleDrop(event->mimeData());
    event->acceptProposedAction();
}

void frmMain::HandleDrop(const QMimeData* data) {
    Trap("frmMain - CUSTOM", [&] {
        if (state_.flags.ConversionInProgress == 1) return;
        std::vector<std::string> items;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) items.push_back(FromQt(url.toLocalFile()));
        if (dropRoutine_)
            dropRoutine_(items);
        else
            RoutineNotYetConnected(Routine::ProcessDroppedItems, 0);
    });
}

}  // namespace vbk::shell
