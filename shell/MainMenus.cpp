// frmMain's menus: the menu bar from the command table, the two list context
// menus and the right button that opens them, and the keys of the lists that
// run the same commands (Delete, Enter).
#include "core/OptionTable.h"
#include "shell/CommandIds.h"
#include "shell/ListToolTips.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

namespace vbk::shell {

namespace {

// Carries the command id on each menu action; ShowListContextMenu reads it back from the action
// the user chose.
constexpr const char* kCommandProperty = "commandId";

// An item can carry a check mark exactly when the option table has an entry for its command.
bool IsCheckMarkItem(int id) {
    return OptionForCommand(id) != nullptr;
}

}  // namespace

void frmMain::CreateMenuBar() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    bar->setObjectName(QStringLiteral("FRMMAIN_TOPMENU"));
    // A std::function rather than a plain lambda because it calls itself for submenus, to whatever
    // depth the table nests them.
    std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* menu,
                                                                         const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.kind == MenuItem::Separator) {
                menu->addSeparator();
            } else if (item.kind == MenuItem::Submenu) {
                QMenu* sub = menu->addMenu(QString::fromLatin1(item.text));
                sub->menuAction()->setProperty(kCommandProperty, item.id);
                // Registering the submenu's own action lets setMenuEnabled grey out the whole
                // submenu by its id.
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

// Can be called again: each call deletes the old menu and builds a new one. The actions get no
// connection of their own, since ShowListContextMenu dispatches the chosen one.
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

// Opens nothing over an empty list. exec blocks in its own event loop until the menu closes and
// returns null when it was dismissed, so the command runs after the menu is gone.
void frmMain::ShowListContextMenu(QListWidget* list, QMenu* menu, const QPoint& globalPos) {
    if (menu == nullptr || list->count() == 0) return;
    QAction* chosen = menu->exec(globalPos);
    if (chosen != nullptr && !chosen->isSeparator()) dispatch(chosen->property(kCommandProperty).toInt());
}

// Returns null for an id no menu bar item has, which turns setMenuChecked and setMenuEnabled into
// no-ops for it. Context menu actions aren't registered here.
QAction* frmMain::menuAction(int commandId) const {
    auto it = menuActions_.find(commandId);
    return it == menuActions_.end() ? nullptr : it->second;
}

// setChecked emits toggled but not triggered, so updating a mark from code doesn't run the
// command.
void frmMain::setMenuChecked(int commandId, bool checked) {
    if (QAction* action = menuAction(commandId)) action->setChecked(checked);
}

void frmMain::setMenuEnabled(int commandId, bool enabled) {
    if (QAction* action = menuAction(commandId)) action->setEnabled(enabled);
}

void frmMain::redrawMenuBar() {
    menuBar()->update();
}

// Returns true for a tooltip or mouse button event of either list's viewport; handled tells
// whether it was dealt with here. A left press thus returns true with handled false.
bool frmMain::HandleListMouse(QObject* watched, QEvent* event, bool& handled) {
    if (lstPDFDocuments_ == nullptr || lstTextFiles_ == nullptr) return false;
    const bool pdfList = watched == lstPDFDocuments_->viewport();
    const bool textList = watched == lstTextFiles_->viewport();
    if (!pdfList && !textList) return false;
    if (event->type() == QEvent::ToolTip) {
        ShowEntryToolTip(pdfList ? *lstPDFDocuments_ : *lstTextFiles_, *static_cast<QHelpEvent*>(event));
        handled = true;
        return true;
    }
    // The second press of a quick pair arrives as a double click instead of a press, so both must
    // select the row.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        handled = mouse->button() == Qt::RightButton;
        // The menu's commands act on the selection: the right button first selects
        // the row under the pointer, or nothing on the empty space below the rows.
        if (handled) {
            QListWidget* list = pdfList ? lstPDFDocuments_ : lstTextFiles_;
            if (QListWidgetItem* item = list->itemAt(mouse->position().toPoint()))
                list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            else
                list->clearSelection();
        }
        return true;
    }
    // The menu opens on release, when the press has already set the selection its commands act on.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    handled = mouse->button() == Qt::RightButton;
    if (!handled) return true;
    if (pdfList)
        ShowListContextMenu(lstPDFDocuments_, pdfContextMenu_, mouse->globalPosition().toPoint());
    else
        ShowListContextMenu(lstTextFiles_, textContextMenu_, mouse->globalPosition().toPoint());
    return true;
}

// Translates a key press on a list into a command and returns true only if it ran one. Other keys,
// such as the arrows, return false with handled untouched.
bool frmMain::HandleListKey(QObject* watched, QEvent* event, bool& handled) {
    if (event->type() != QEvent::KeyPress || lstPDFDocuments_ == nullptr || lstTextFiles_ == nullptr) return false;
    const bool pdfList = watched == lstPDFDocuments_;
    if (!pdfList && watched != lstTextFiles_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad carries KeypadModifier and must still count; combinations such as
    // Ctrl+Delete or Shift+Enter are left alone.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    int command = 0;
    // The lists differ here: Delete runs the remove-selected command on the PDF list but the clear
    // command on the text list.
    if (key->key() == Qt::Key_Delete)
        command = pdfList ? IDM_CTX_REMOVESELECTEDPDF : IDM_CTX_CLEARTEXTFILES;
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        command = pdfList ? IDM_CTX_VIEWSELECTEDPDF : IDM_CTX_VIEWSELECTEDTEXT;
    if (command == 0) return false;
    // The keys run what the list's own menu offers, with its messages.
    dispatch(command);
    handled = true;
    return true;
}

}  // namespace vbk::shell
