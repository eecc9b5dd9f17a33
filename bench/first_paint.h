#pragma once

// Tells when a widget has finished painting. The watcher delivers the paint event itself,
// inside the backing store's repaint, so the moment it records is the end of the paint and
// not its start; nothing else the event loop does afterwards is counted.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

namespace bench {

class PaintWatcher : public QObject {
public:
    // `on_painted` runs after each finished paint of `widget`.
    explicit PaintWatcher(QWidget* widget, std::function<void()> on_painted = {})
        : QObject(widget), on_painted_(std::move(on_painted)) {
        widget->installEventFilter(this);
    }

    int paints() const { return paints_; }
    void set_on_painted(std::function<void()> on_painted) { on_painted_ = std::move(on_painted); }

    // Runs the event loop until `widget` has painted once more than `paints_before`.
    void wait_for_paint_after(int paints_before) const {
        while (paints_ <= paints_before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            10);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || delivering_) return false;
        delivering_ = true;
        QCoreApplication::sendEvent(watched, event);
        delivering_ = false;
        ++paints_;
        if (on_painted_) on_painted_();
        return true;
    }

private:
    std::function<void()> on_painted_;
    int paints_ = 0;
    bool delivering_ = false;
};

}  // namespace bench
