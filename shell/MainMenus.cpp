// frmMain's menus: the menu bar from the command table, the two list context
// menus and the right button that opens them.
#include "core/OptionTable.h"
#include "shell/CommandIds.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

namespace vbk::shell {

namespace {

constexpr const char* kCommandProperty = "commandId";

bool IsCheckMarkItem(int id) {
    return OptionForCommand(id) != nullptr;
}

}  // namespace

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

bool frmMain::HandleListMouse(QObject* watched, QEvent* event, bool& handled) {
    if (lstPDFDocuments_ == nullptr || lstTextFiles_ == nullptr) return false;
    const bool pdfList = watched == lstPDFDocuments_->viewport();
    const bool textList = watched == lstTextFiles_->viewport();
    if (!pdfList && !textList) return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // The right button leaves the selection alone.
        handled = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        return true;
    }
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

}  // namespace vbk::shell
