#include "menu_button.h"

#include <QCursor>
#include <QMenu>
#include <QToolButton>

namespace folvane {

void drop_hover_when_menu_closes(QToolButton& button) {
    QMenu* menu = button.menu();
    if (menu == nullptr) return;
    QObject::connect(menu, &QMenu::aboutToHide, &button, [&button] {
        if (button.rect().contains(button.mapFromGlobal(QCursor::pos()))) return;
        button.setAttribute(Qt::WA_UnderMouse, false);
        // The style sheet's :hover look is chosen when painting; the flag alone repaints nothing.
        button.update();
    });
}

}  // namespace folvane
