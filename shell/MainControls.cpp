// frmMain's controls, built from one table: ids, names, kinds, captions,
// tooltips and positions (tops measured from the toolbar's bottom edge).
#include "shell/CommandIds.h"
#include "shell/Icons.h"
#include "shell/Options.h"
#include "shell/Text.h"
#include "shell/Toolbar.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <limits>

namespace vbk::shell {

namespace {

// ConnectControls reads a toolbar action's command id from this property. An action without it
// would yield 0, because toInt() of an invalid value is 0.
constexpr const char* kCommandProperty = "commandId";
constexpr const char* kControlProperty = "controlId";

// The kind picks the widget class in NewControl, and with it which casts on the finished control
// hold.
enum class Kind { Group, List, ImageButton, Option, TextBox, Button, Hidden, Progress };

struct ControlRow {
    int id;
    // Becomes the object name, and for a picture button also the key its picture is looked up by,
    // so renaming such a row affects its icon.
    const char* name;
    Kind kind;
    const char* caption;
    const char* tooltip;
    QRect at;
    // What a screen reader calls a control that shows no text of its own: a
    // picture button (its tooltip), a list (its group's title), the box.
    const char* accessibleName = nullptr;
};

// In creation order, which is also the keyboard's tab order.
constexpr ControlRow kControls[] = {
    {IDC_GRPPDFDOCUMENTS, "grpPDFDocuments", Kind::Group, "PDF Documents", nullptr, {5, 0, 451, 117}},
    {IDC_LSTPDFDOCUMENTS, "lstPDFDocuments", Kind::List, nullptr, nullptr, {16, 17, 397, 88}, "PDF Documents"},
    {IDC_IBTNADDFILE, "ibtnAddFile", Kind::ImageButton, nullptr, "Add a PDF to the list", {422, 17, 24, 24}},
    {IDC_IBTNREMOVEFILE,
     "ibtnRemoveFile",
     Kind::ImageButton,
     nullptr,
     "Remove selected PDF from list",
     {422, 42, 24, 24}},
    {IDC_IBTNVIEWPDF, "ibtnViewPDF", Kind::ImageButton, nullptr, "View selected PDF", {422, 81, 24, 24}},
    {IDC_GRPDESTINATIONFOLDER, "grpDestinationFolder", Kind::Group, "Destination Folder", nullptr, {5, 119, 451, 72}},
    {IDC_OPTOTHERDESTINATIONFOLDER,
     "optOtherDestinationFolder",
     Kind::Option,
     "Other (Please Specify)",
     nullptr,
     {16, 163, 128, 16}},
    {IDC_OPTSAMEFOLDERASPDF, "optSameFolderAsPDF", Kind::Option, "Same Folder as PDF", nullptr, {16, 137, 328, 16}},
    {IDC_TXTOTHERDESTINATIONFOLDER,
     "txtOtherDestinationFolder",
     Kind::TextBox,
     nullptr,
     nullptr,
     {144, 159, 269, 24},
     "Destination folder"},
    {IDC_GRPTEXTFILES, "grpTextFiles", Kind::Group, "Text Files", nullptr, {5, 192, 451, 117}},
    {IDC_CMDCANCEL, "cmdCancel", Kind::Button, "Cancel", "Cancel the current operation", {376, 314, 80, 24}},
    {IDC_LSTTEXTFILES, "lstTextFiles", Kind::List, nullptr, nullptr, {16, 210, 397, 88}, "Text Files"},
    {IDC_IBTNCLEARTEXTFILESLIST,
     "ibtnClearTextFilesList",
     Kind::ImageButton,
     nullptr,
     "Clear text files list",
     {422, 210, 24, 24}},
    {IDC_IBTNVIEWTEXTFILE,
     "ibtnViewTextFile",
     Kind::ImageButton,
     nullptr,
     "View selected text file",
     {422, 242, 24, 24}},
    {IDC_PAGEMILLHOST, "pagemillHost", Kind::Hidden, nullptr, nullptr, {-20000, 221, 64, 48}},
    {IDC_PROGRESSBAR, "progressBar", Kind::Progress, nullptr, nullptr, {0, 343, 461, 16}, "Conversion progress"},
    {IDC_IBTNSELECTDESTFOLDER,
     "ibtnSelectDestFolder",
     Kind::ImageButton,
     nullptr,
     "Select destination folder",
     {422, 159, 24, 24}},
};

// Sized in pixels because the table's rectangles are fixed pixels too: a font in points would grow
// with the screen's resolution and outgrow them.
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

// A job list that shows the keyboard focus also with no entry to mark: a
// keyboard user would otherwise lose track of where the focus went.
class JobListWidget : public QListWidget {
protected:
    // The base class paints first so that the frame ends up on top. A list with entries gets no
    // frame here.
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (!hasFocus() || count() != 0) return;
        // A thin frame in the selection's colour, inside the list's own: the
        // style's focus mark fills the whole inside on some styles.
        QPainter painter(viewport());
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // hence -2 on the far sides. In a viewport 100 wide the rectangle starts at 1 with width
        // 97 and paints columns 1 to 98, leaving one free column on each side.
        painter.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
    }
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        // The frame depends on the focus, so gaining or losing it has to repaint the whole
        // viewport; otherwise an empty list could keep a stale frame.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }
};

QListWidget* NewList() {
    auto* list = new JobListWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    // Every entry is one line: the list lays itself out in constant time, which
    // keeps the event pumps of a 20,000-entry scan cheap.
    list->setUniformItemSizes(true);
    // With this policy Qt delivers the right button as plain press and release events and doesn't
    // pass a menu request on to the parent. HandleListMouse relies on those events to select a row
    // and open the menu.
    list->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    list->setContextMenuPolicy(Qt::PreventContextMenu);
    return list;
}

// Builds the bare widget for a row, without parent, name or position. The caller has to give it a
// parent, which then owns it.
QWidget* NewControl(const ControlRow& row) {
    // Rows without a caption hold nullptr here, which fromLatin1 turns into an empty string.
    const QString caption = QString::fromLatin1(row.caption);
    switch (row.kind) {
        case Kind::Group: return new QGroupBox(caption);
        case Kind::List: return NewList();
        case Kind::ImageButton: {
            auto* button = new QPushButton;
            button->setIcon(ButtonPicture(row.name));
            button->setIconSize(QSize(16, 16));
            return button;
        }
        case Kind::Option: return new QRadioButton(caption);
        case Kind::TextBox: {
            auto* box = new QLineEdit;
            // QLineEdit stops at 32767 characters by default; this lifts the limit so that a long
            // path isn't cut.
            box->setMaxLength(std::numeric_limits<int>::max());
            return box;
        }
        case Kind::Button: return new QPushButton(caption);
        case Kind::Hidden: {
            auto* hidden = new QWidget;
            // Hidden explicitly, so showing the window later doesn't show this child along with
            // its siblings.
            hidden->hide();
            return hidden;
        }
        case Kind::Progress: {
            auto* bar = new QProgressBar;
            bar->setRange(1, 100);
            // The bar is empty at its minimum, which is 1 here and not 0.
            bar->setValue(1);
            bar->setTextVisible(false);
            return bar;
        }
    }
    return new QWidget;
}

// True for the kinds whose widgets derive from QAbstractButton. ConnectControls casts on the
// strength of this, so a kind added here must produce such a widget in NewControl.
bool IsButton(Kind kind) {
    return kind == Kind::ImageButton || kind == Kind::Option || kind == Kind::Button;
}

}  // namespace

// Builds every child of the window. The toolbar comes first because its height shifts all table
// rows, and the typed pointers come last because they are looked up among the finished controls.
// ConnectControls and AttachTooltips need those controls, so they can only run afterwards.
void frmMain::CreateControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    client_->installEventFilter(this);

    toolbar_ = CreateMainToolbar(client_, IDC_FRMMAIN_TOOLBAR);
    // The size hint is used because the toolbar hasn't been laid out yet, so its actual height
    // says nothing.
    toolbarHeight_ = toolbar_->sizeHint().height();
    controls_[IDC_FRMMAIN_TOOLBAR] = toolbar_;

    statusBar_ = new QStatusBar(client_);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setProperty(kControlProperty, IDC_STATUSBAR);
    statusBar_->setFont(StatusFont());
    statusPanel_ = new QLabel(QStringLiteral("Welcome"), statusBar_);
    statusPanel_->setObjectName(QStringLiteral("statusPanel0"));
    // The stretch of 1 lets the panel take the bar's whole free width.
    statusBar_->addWidget(statusPanel_, 1);
    controls_[IDC_STATUSBAR] = statusBar_;

    for (const ControlRow& row : kControls) {
        QWidget* widget = NewControl(row);
        // Group boxes and what appears inside them are all siblings under client_. Later siblings
        // lie on top, so a group's row must stand before the rows of its contents. The shared
        // parent also makes the two radio buttons exclude each other.
        widget->setParent(client_);
        widget->setObjectName(QString::fromLatin1(row.name));
        widget->setProperty(kControlProperty, row.id);
        // With a toolbar 30 pixels high, a row at top 17 lands at 47; the left edge and the size
        // stay as listed.
        widget->setGeometry(row.at.translated(0, toolbarHeight_));
        widget->setFont(row.kind == Kind::Progress ? QApplication::font() : ControlFont());
        // Cancel has a tooltip as well but gets no accessible name, since it shows its own
        // caption.
        if (const char* name = row.kind == Kind::ImageButton ? row.tooltip : row.accessibleName)
            widget->setAccessibleName(QString::fromLatin1(name));
        controls_[row.id] = widget;
    }
    // These casts are unchecked: they hold only while the table gives each id the kind that
    // creates this class.
    lstPDFDocuments_ = static_cast<QListWidget*>(control(IDC_LSTPDFDOCUMENTS));
    lstTextFiles_ = static_cast<QListWidget*>(control(IDC_LSTTEXTFILES));
    txtDestination_ = static_cast<QLineEdit*>(control(IDC_TXTOTHERDESTINATIONFOLDER));
    // A file dropped on the box joins the job like a drop anywhere else on the
    // window; the box would otherwise take the file's address as text.
    txtDestination_->setAcceptDrops(false);
    cmdCancel_ = static_cast<QPushButton*>(control(IDC_CMDCANCEL));
    progressBar_ = static_cast<QProgressBar*>(control(IDC_PROGRESSBAR));
    cmdCancel_->setDefault(true);
    // Dispatches nothing: ConnectControls listens to clicked, which setChecked doesn't emit.
    static_cast<QRadioButton*>(control(IDC_OPTSAMEFOLDERASPDF))->setChecked(true);
    LayoutBars();
}

// Wires each control to its command by id. It must run once only, as a second run would connect
// everything again and carry out each command twice.
void frmMain::ConnectControls() {
    for (const ControlRow& row : kControls) {
        if (!IsButton(row.kind)) continue;
        const int id = row.id;
        connect(static_cast<QAbstractButton*>(control(id)), &QAbstractButton::clicked, this,
                [this, id] { dispatch(id); });
    }
    // textChanged also fires when code sets the text, not just when the user types.
    connect(txtDestination_, &QLineEdit::textChanged, this,
            [this] { OnDestinationFolderTextChanged(*this, state_.options); });
    connect(lstPDFDocuments_, &QListWidget::itemDoubleClicked, this,
            [this] { dispatcher_.run(Routine::ViewSelectedPDFFile); });
    connect(lstTextFiles_, &QListWidget::itemDoubleClicked, this,
            [this] { dispatcher_.run(Routine::ViewSelectedTextFile); });
    for (QAction* action : toolbar_->actions()) {
        // Separators are actions too, but they stand for no command.
        if (action->isSeparator()) continue;
        const int id = action->property(kCommandProperty).toInt();
        connect(action, &QAction::triggered, this, [this, id] { dispatch(id); });
    }
    // Both objects are watched because Qt sends keys to the list, which has the focus, but mouse
    // and tooltip events to its viewport. HandleListKey and HandleListMouse each compare against
    // the matching one.
    for (QListWidget* list : {lstPDFDocuments_, lstTextFiles_}) {
        list->installEventFilter(this);  // Delete and Enter
        list->viewport()->installEventFilter(this);
    }
}

void frmMain::AttachTooltips() {
    for (const ControlRow& row : kControls)
        if (row.tooltip != nullptr) control(row.id)->setToolTip(QString::fromLatin1(row.tooltip));
}

}  // namespace vbk::shell
