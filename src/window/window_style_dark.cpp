// The find bar's and the copy button's style sheets in GitHub's dark colours: the same rules
// as the light ones, so the controls keep their shapes and only change colour.

#include <QString>

#include "window_style.h"

namespace folvane::window_style {

const QString& dark_find_bar_style_sheet() {
    static const QString STYLE = QStringLiteral(R"css(
FindBar { background: #151b23; color: #f0f6fc; border-top: 1px solid #3d444d; }
FindBar QLineEdit { border: 1px solid #3d444d; border-radius: 6px; padding: 5px 8px; background: #0d1117; color: #f0f6fc; }
FindBar QCheckBox { color: #f0f6fc; background: #151b23; }
FindBar QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #9198a1; border-radius: 3px; background: #0d1117; }
FindBar QCheckBox::indicator:checked { background: #4493f8; border-color: #4493f8; }
FindBar QToolButton { color: #f0f6fc; background: transparent; border: none; border-radius: 6px; padding: 4px 8px; }
FindBar QToolButton:hover { background: #262c36; }
FindBar QPushButton { border: 1px solid #3d444d; border-radius: 6px; padding: 5px 12px; background: #212830; color: #f0f6fc; }
FindBar QPushButton:hover { background: #262c36; }
#findStatus, #findCount { color: #9198a1; }
)css");
    return STYLE;
}

const QString& dark_copy_button_style_sheet() {
    static const QString STYLE = QStringLiteral(R"css(
QToolButton#copyCode { background: #212830; color: #9198a1; border: 1px solid #3d444d; border-radius: 6px; padding: 3px 8px; font-size: 12px; }
QToolButton#copyCode:hover { background: #262c36; color: #f0f6fc; }
)css");
    return STYLE;
}

}  // namespace folvane::window_style
