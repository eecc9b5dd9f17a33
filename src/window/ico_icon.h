#pragma once

#include <QIcon>
#include <QString>

namespace folvane {

// The icon of a Windows .ico file, each image decoded only when a size it serves is first
// asked for. QIcon's own loader decodes every image of an .ico up front (seven for ours, one
// of them a 256-pixel PNG), while a platform asks for one to a few sizes. A file Qt's .ico
// reader can't list goes to QIcon's own loader.
QIcon lazy_ico_icon(const QString& path);

}  // namespace folvane
