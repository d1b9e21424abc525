// The face every window is laid out for. Debian's fonts-wine ships a Tahoma of
// the same metrics in a folder of its own, outside the system's font list, so
// the program loads it itself.
#pragma once

namespace vbk {

// Makes "Tahoma" available to the application's widgets (call once, after the
// QApplication exists); true when the real face or the metric twin is there.
bool LoadLayoutFont();

}  // namespace vbk
