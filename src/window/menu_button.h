#pragma once

class QToolButton;

namespace folvane {

// A button whose menu drops down grabs no Leave event while the menu is open, so it would keep
// its hover look after the menu closes until the pointer crosses it again. This drops the
// hover when the menu closes with the pointer elsewhere.
void drop_hover_when_menu_closes(QToolButton& button);

}  // namespace folvane
