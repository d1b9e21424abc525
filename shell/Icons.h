// The window's pictures: toolbar images in three states and the image buttons'
// pictures, taken from the desktop's icon theme when it has them, else drawn here,
// each at every usual screen scale so none is enlarged on a HiDPI screen.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

namespace vbk::shell {

enum class ImageState { Normal, Disabled, Hot };

// IDC_FRMMAIN_TLB_<name>_NORMAL, _DISABLED or _HOT, 24 x 24 logical pixels,
// drawn for a screen of that scale (device pixels per logical pixel).
QPixmap ToolbarImage(const std::string& name, ImageState state, qreal scale = 1);
// The three toolbar images as one icon (normal, disabled, hot = active mode).
QIcon ToolbarIcon(const std::string& name);

// FRMMAIN_<control>_0_PICTURE, 16 x 16.
QIcon ButtonPicture(const std::string& control);

// The main window's icon FRMMAIN_ICON and the About box's logo (48 x 48).
QIcon MainIcon();
QPixmap AboutLogo();

// The mark of a document a run could not convert.
QIcon FailureMark();

}  // namespace vbk::shell
