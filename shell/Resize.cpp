/*
 * Fits the main window's controls to its width by applying the change since the last layout to the
 * current control widths. The recorded size in PreviousSize is the shared state: each layout
 * measures against it and then replaces it, so it must match the size for which the controls were
 * last laid out.
 */
#include "shell/Resize.h"

#include "jobs/Errors.h"
#include "shell/CommandIds.h"

#include <algorithm>

namespace vbk::shell {

// For example, 200 by 600 becomes 256 by 486.
WindowSize ClampToMainFormLimits(WindowSize size) {
    return WindowSize{std::max(size.width, kMainFormMinWidth), kMainFormHeight};
}

void CaptureMainFormOriginalDimension(MainView& window, PreviousSize& previous) {
    Trap(window, "Resize - CaptureMainFormOriginalDimension", [&] { previous.size = window.outerSize(); });
}

void SetMainFormDimensions(MainView& window, PreviousSize& previous, int width, int height) {
    Trap(window, "Resize - SetMainFormDimensions", [&] {
        window.setOuterSize(WindowSize{width, height});
        // The layout reads the outer size back from the window, so it follows the size after
        // limits, not the one requested.
        ResizeMainFormControls(window, previous);
    });
}

void ResizeMainFormControls(MainView& window, PreviousSize& previous) {
    Trap(window, "Resize - ResizeMainFormControls", [&] {
        const WindowSize outer = window.outerSize();
        // Negative when the window grows: from 473 to 573 wide, d is -100 and both g and l come
        // out 100 wider than before. An unchanged width gives 0, so repeating the layout is
        // harmless.
        const int d = previous.size.width - outer.width;
        const WindowSize pdfGroup = window.controlSize(IDC_GRPPDFDOCUMENTS);
        const WindowSize pdfList = window.controlSize(IDC_LSTPDFDOCUMENTS);
        const int g = pdfGroup.width - d;
        const int l = pdfList.width - d;

        // Each width is set only if positive; otherwise that control keeps its old one.
        if (g > 0) window.setControlSize(IDC_GRPPDFDOCUMENTS, {g, pdfGroup.height});
        if (l > 0) window.setControlSize(IDC_LSTPDFDOCUMENTS, {l, pdfList.height});
        if (g > 0) {
            window.setControlSize(IDC_GRPDESTINATIONFOLDER, {g, window.controlSize(IDC_GRPDESTINATIONFOLDER).height});
        }
        if (g - 182 > 0) {
            window.setControlSize(IDC_TXTOTHERDESTINATIONFOLDER,
                                  {g - 182, window.controlSize(IDC_TXTOTHERDESTINATIONFOLDER).height});
        }
        if (g > 0) window.setControlSize(IDC_GRPTEXTFILES, {g, window.controlSize(IDC_GRPPDFDOCUMENTS).height});
        if (l > 0) window.setControlSize(IDC_LSTTEXTFILES, {l, window.controlSize(IDC_LSTPDFDOCUMENTS).height});
        if (outer.width - 8 > 0) {
            window.setControlSize(IDC_PROGRESSBAR, {outer.width - 8, window.controlSize(IDC_PROGRESSBAR).height});
        }
        if (g - 29 > 0) {
            for (int id : {IDC_IBTNADDFILE, IDC_IBTNREMOVEFILE, IDC_IBTNVIEWPDF, IDC_IBTNSELECTDESTFOLDER,
                           IDC_IBTNCLEARTEXTFILESLIST, IDC_IBTNVIEWTEXTFILE})
                window.setControlX(id, g - 29);
        }
        window.setControlX(IDC_CMDCANCEL, outer.width - 94);
        // Recorded last, as the base for the next difference.
        previous.size = outer;
    });
}

}  // namespace vbk::shell
