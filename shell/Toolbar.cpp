/*
 * Builds the main toolbar from the button table and later finds its buttons again to enable or
 * disable them. The link between the two halves is a pair of dynamic properties: creation stores
 * the toolbar id and each command id, and the lookups compare against them. Failures during lookup
 * or switching are reported to the window's error reporter.
 */
#include "shell/Toolbar.h"

#include "jobs/Errors.h"
#include "shell/Commands.h"
#include "shell/Icons.h"
#include "shell/Text.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

namespace vbk::shell {

namespace {

constexpr const char* kIdProperty = "controlId";
constexpr const char* kCommandProperty = "commandId";

// Separators are skipped because they carry no command property, which would read as 0 and match a
// command id of 0.
QAction* FindButton(QToolBar* toolbar, int commandId) {
    for (QAction* action : toolbar->actions())
        if (!action->isSeparator() && action->property(kCommandProperty).toInt() == commandId) return action;
    return nullptr;
}

void SetButtonEnabled(QWidget* window, int toolbarId, int commandId, bool enabled, ErrorReporter& errors) {
    QToolBar* toolbar = GetToolbarHandle(window, toolbarId, errors);
    // The throw ends up in the Trap of DisableToolbarButton or EnableToolbarButton, which reports
    // it under that routine's name.
    if (toolbar == nullptr) throw NumberedError(5);
    QAction* button = FindButton(toolbar, commandId);
    if (button == nullptr) throw NumberedError(5);
    button->setEnabled(enabled);
}

}  // namespace

bool ToolbarShowsTexts(int usableScreenWidth) {
    return usableScreenWidth >= 1024;
}

QToolBar* CreateMainToolbar(QWidget* parent, int toolbarId) {
    auto* toolbar = new QToolBar(parent);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setProperty(kIdProperty, toolbarId);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(24, 24));
    // The screen's own pixels: at a scale of 2 a 1280-pixel screen is 640 wide in
    // logical pixels, yet it holds the texts as well as at 1.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the width counts as 0, which gives icons only.
    const int usable = screen != nullptr ? qRound(screen->availableGeometry().width() * screen->devicePixelRatio()) : 0;
    toolbar->setToolButtonStyle(ToolbarShowsTexts(usable) ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (const ToolbarButton& b : ToolbarButtons()) {
        // An id of 0 in the table marks a separator, so no real button may use it.
        if (b.id == 0) {
            toolbar->addSeparator();
            continue;
        }
        QAction* action = toolbar->addAction(ToolbarIcon(b.images), QString::fromLatin1(b.text));
        // FindButton depends on this property; an action without it cannot be enabled or disabled
        // by command id.
        action->setProperty(kCommandProperty, b.id);
        action->setObjectName(QStringLiteral("tlb%1").arg(b.id));
        // The window answers the tip by the button's id.
        action->setToolTip(ToQt(ToolbarTooltip(b.id)));
    }
    toolbar->adjustSize();
    return toolbar;
}

QToolBar* GetToolbarHandle(QWidget* window, int toolbarId, ErrorReporter& errors) {
    QToolBar* found = nullptr;
    Trap(errors, "Toolbar - GetToolbarHandle", [&] {
        // The search covers nested children too, and if several toolbars share the id, the last
        // one found wins. With no match the result stays null, which callers must check.
        for (QToolBar* toolbar : window->findChildren<QToolBar*>())
            if (toolbar->property(kIdProperty).toInt() == toolbarId) found = toolbar;
    });
    return found;
}

void DisableToolbarButton(QWidget* window, int toolbarId, int commandId, ErrorReporter& errors) {
    Trap(errors, "Toolbar - DisableToolbarButton",
         [&] { SetButtonEnabled(window, toolbarId, commandId, false, errors); });
}

void EnableToolbarButton(QWidget* window, int toolbarId, int commandId, ErrorReporter& errors) {
    Trap(errors, "Toolbar - EnableToolbarButton",
         [&] { SetButtonEnabled(window, toolbarId, commandId, true, errors); });
}

}  // namespace vbk::shell
