// The main window's toolbar and the routines that grey out its buttons.
#pragma once

#include "jobs/Errors.h"

class QToolBar;
class QWidget;

namespace vbk::shell {

// Builds the toolbar of the command table: ids, texts (only on screens at least
// 1024 pixels wide), tooltips and the three image states.
QToolBar* CreateMainToolbar(QWidget* parent, int toolbarId);

// A failure inside goes to errors (the window's).
QToolBar* GetToolbarHandle(QWidget* window, int toolbarId, ErrorReporter& errors);
void DisableToolbarButton(QWidget* window, int toolbarId, int commandId, ErrorReporter& errors);
void EnableToolbarButton(QWidget* window, int toolbarId, int commandId, ErrorReporter& errors);

// Whether the screen's usable width lets the buttons show their texts.
bool ToolbarShowsTexts(int usableScreenWidth);

}  // namespace vbk::shell
