/*
 * Gives the window its fixed title as it is constructed.
 */
#include "main_window.h"

namespace folvane {

MainWindow::MainWindow() { setWindowTitle("Folvane"); }

}  // namespace folvane
