#pragma once

#include <QObject>
#include <functional>

namespace folvane {

// The mouse's back and forward buttons and Ctrl+wheel, wherever the pointer is in the window:
// installed on each widget that should take them. `go` gets the history steps, -1 or 1;
// `zoom` the points a Ctrl+wheel over `page` asks for.
class PointerNavigation : public QObject {
public:
    PointerNavigation(QObject* parent, const QObject* page, std::function<void(int)> go,
                      std::function<void(double)> zoom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QObject* _page;
    std::function<void(int)> _go;
    std::function<void(double)> _zoom;
};

}  // namespace folvane
