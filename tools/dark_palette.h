#pragma once

// What Fusion gets from a dark desktop theme: light text on dark ground in every role. The
// screenshot tool and the window tests both stand the window under it.

#include <QColor>
#include <QPalette>

namespace folvane_tools {

inline QPalette dark_palette() {
    QPalette palette;
    const QColor light(0xe6, 0xe6, 0xe6);
    const QColor dark(0x23, 0x23, 0x23);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText,
          QPalette::PlaceholderText, QPalette::Light, QPalette::Midlight})
        palette.setColor(role, light);
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase,
          QPalette::Dark, QPalette::Mid, QPalette::Shadow})
        palette.setColor(role, dark);
    return palette;
}

}  // namespace folvane_tools
