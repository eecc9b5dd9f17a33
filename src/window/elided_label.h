#pragma once

#include <QLabel>

namespace folvane {

// A one-line plain-text label that shows as much of its text as fits and ends it with an
// ellipsis, so a long text never makes its window wider. text() stays the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace folvane
