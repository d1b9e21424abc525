// The main window's toolbar and the routines that grey out its buttons.
#pragma once

class QToolBar;
class QWidget;

namespace vbk::shell {

// Builds the toolbar of the command table: ids, texts (only on screens at least
// 1024 pixels wide), tooltips and the three image states.
QToolBar* CreateMainToolbar(QWidget* parent, int toolbarId);

QToolBar* GetToolbarHandle(QWidget* window, int toolbarId);
void DisableToolbarButton(QWidget* window, int toolbarId, int commandId);
void EnableToolbarButton(QWidget* window, int toolbarId, int commandId);

// Whether the screen's usable width lets the buttons show their texts.
bool ToolbarShowsTexts(int usableScreenWidth);

}  // namespace vbk::shell
