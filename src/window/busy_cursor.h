#pragma once

#include <QGuiApplication>

namespace folvane {

// The wait cursor while the window works without handling input (opening or reloading a
// document); back to the user's own on every way out. `restore` gives it back early, before a
// message box.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { restore(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void restore() {
        if (!_active) return;
        _active = false;
        QGuiApplication::restoreOverrideCursor();
    }

private:
    bool _active = true;
};

}  // namespace folvane
