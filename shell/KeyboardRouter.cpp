/*
 * Filters key presses for the whole application and handles those bound for one window before its
 * widgets get them. A key is tried as an accelerator first and as Enter second; whatever neither
 * takes goes on to the widget. Nothing is filtered until install() is called.
 */
#include "shell/KeyboardRouter.h"

#include "shell/Commands.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>

namespace vbk::shell {

// The window becomes the QObject parent and would delete the router with itself.
KeyboardRouter::KeyboardRouter(QWidget& window, QPushButton& cancel, std::function<void(int)> dispatch)
    : QObject(&window), window_(window), cancel_(cancel), dispatch_(std::move(dispatch)) {}

KeyboardRouter::~KeyboardRouter() {
    uninstall();
}

void KeyboardRouter::install() {
    if (installed_ || qApp == nullptr) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

void KeyboardRouter::uninstall() {
    if (!installed_) return;
    // The application object may already be gone at shutdown, and the filter with it.
    if (qApp != nullptr) qApp->removeEventFilter(this);
    installed_ = false;
}

bool KeyboardRouter::acceleratorsActive() const {
    // Suspensions are counted, so nested ones must all end first. An open menu or other popup also
    // keeps its keys.
    return installed_ && suspended_ == 0 && QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
}

bool KeyboardRouter::HandleAccelerator(const QKeyEvent* key) {
    if (!acceleratorsActive()) return false;
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(mods, Qt::Key(key->key()));
    for (const Accelerator& accelerator : Accelerators()) {
        if (QKeySequence::fromString(QString::fromLatin1(accelerator.key))[0] == pressed) {
            dispatch_(accelerator.commandId);
            return true;
        }
    }
    return false;
}

bool KeyboardRouter::HandleEnter(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // The keypad's Enter carries the keypad flag and still counts as plain; Shift+Enter does not.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // A list with a selected entry views it; a focused push button takes Enter
    // itself; everything else hands it to Cancel.
    auto* list = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    if (list != nullptr && list->window() == &window_ && list->selectionModel() != nullptr &&
        list->selectionModel()->hasSelection())
        return false;
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    QPushButton* target = focused != nullptr && focused->window() == &window_ ? focused : &cancel_;
    // A disabled target is not clicked, yet the key is still used up. Suspension is not checked
    // here, so Enter works during a long operation.
    if (target->isEnabled()) target->click();
    return true;
}

bool KeyboardRouter::eventFilter(QObject* watched, QEvent* event) {
    // An application filter also sees objects that are not widgets, so this test must come before
    // the cast.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != &window_ || qobject_cast<QMenuBar*>(widget) != nullptr) return false;
    if (QApplication::activeModalWidget() != nullptr) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return HandleAccelerator(key) || HandleEnter(key);
}

}  // namespace vbk::shell
