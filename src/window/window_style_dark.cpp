// The window's style sheet in GitHub's dark colours: the same rules as the light one, so the
// panes keep their shapes and only change colour.

#include <QString>

#include "window_style.h"

namespace folvane::window_style {

const QString& dark_style_sheet() {
    static const QString STYLE = QStringLiteral(R"css(
QWidget#central { background: #0d1117; color: #f0f6fc; }
#appBar { background: #151b23; border-bottom: 1px solid #3d444d; }
#appTitle { color: #f0f6fc; font-size: 16px; font-weight: 600; }
#appBar QToolButton { color: #f0f6fc; background: transparent; border: none; font-family: 'Segoe Fluent Icons', 'Segoe MDL2 Assets', 'Segoe UI Symbol'; font-size: 18px; padding: 8px 11px; border-radius: 8px; }
#appBar QToolButton:hover { background: rgba(255, 255, 255, 0.12); }
#appBar QToolButton:pressed { background: rgba(255, 255, 255, 0.2); }
#appBar QToolButton::menu-indicator { image: none; width: 0; }
#tocPane { background: #151b23; color: #f0f6fc; border-right: 1px solid #3d444d; }
#tocHeader { color: #9198a1; font-size: 11px; font-weight: 600; letter-spacing: 2px; padding: 16px 16px 8px 16px; }
#tocDivider { background: #3d444d; max-height: 1px; border: none; }
QTreeWidget#tocTree { background: transparent; color: #f0f6fc; border: none; outline: 0; padding: 4px; font-size: 13px; }
QTreeWidget#tocTree::item { padding: 5px 6px; border-radius: 6px; }
QTreeWidget#tocTree::item:hover { background: #262c36; color: #f0f6fc; }
QTreeWidget#tocTree::item:selected { background: #172c4b; color: #4493f8; }
QSplitter::handle { background: transparent; }
QTextBrowser { background: #0d1117; color: #f0f6fc; }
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
QToolButton#copyCode { background: #212830; color: #9198a1; border: 1px solid #3d444d; border-radius: 6px; padding: 3px 8px; font-size: 12px; }
QToolButton#copyCode:hover { background: #262c36; color: #f0f6fc; }
)css");
    return STYLE;
}

}  // namespace folvane::window_style
