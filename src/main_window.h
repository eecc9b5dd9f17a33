/*
 * Declares the program's main window, a QMainWindow set up by its constructor.
 */
#pragma once

#include <QMainWindow>

namespace folvane {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
};

}  // namespace folvane
