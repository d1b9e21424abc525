// The main window's size limits and the rule that fits its controls to its width.
#pragma once

#include "jobs/MainView.h"

namespace vbk::shell {

constexpr WindowSize kMainFormCreatedSize{473, 486};
constexpr int kMainFormMinWidth = 256;
constexpr int kMainFormHeight = 486;

// The nearest size the window allows: height exactly 486, width at least 256.
WindowSize ClampToMainFormLimits(WindowSize size);

// The outer size recorded by the last layout; the options store it at exit.
struct PreviousSize {
    WindowSize size = kMainFormCreatedSize;
};

void CaptureMainFormOriginalDimension(MainView& window, PreviousSize& previous);
void SetMainFormDimensions(MainView& window, PreviousSize& previous, int width, int height);
// Only widths and x positions change, by the difference to the previous width.
void ResizeMainFormControls(MainView& window, PreviousSize& previous);

}  // namespace vbk::shell
