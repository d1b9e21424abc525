// Path compaction for the status bar's one panel.
#pragma once

#include "jobs/Errors.h"

#include <QString>
#include <functional>
#include <string>

class QStatusBar;

namespace vbk::shell {

constexpr int kCompactPathMaxChars = 259;

// Cuts the path to 259 characters, then replaces characters in the middle by
// "..." until measure(text) <= available, keeping as much of the part after the
// last separator as fits.
QString CompactPathText(const QString& path, int available, const std::function<int(const QString&)>& measure);

// The available width: the panel's right edge times 1.3, to the nearest integer.
int CompactPathWidth(int panelRightEdge);

// The path shortened to fit panel `panel` of the status bar, measured in the
// application's default font: the drawing context is used without the status bar's font.
std::string CompactPathToStatusBarPanel(QStatusBar* statusBar, int panel, const std::string& path,
                                        ErrorReporter& errors);

}  // namespace vbk::shell
