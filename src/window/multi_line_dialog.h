#pragma once

// The multi-line text input dialog, with Ctrl+Return (and Ctrl+Enter) for OK: Return itself
// starts a new line in the text.

class QInputDialog;
class QString;
class QWidget;

namespace folvane {

// A dialog for `parent`, not yet shown; the caller owns it.
QInputDialog* new_multi_line_dialog(QWidget* parent, const QString& title, const QString& label);

}  // namespace folvane
