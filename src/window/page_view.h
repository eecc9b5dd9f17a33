#pragma once

// The viewer: a QTextBrowser whose images fit the text column and use a sharper sibling on a
// high-density screen.

#include <QTextBrowser>
#include <QVariant>

class QUrl;

namespace folvane {

class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent);

    // An image wider than the text column is scaled down to it, keeping its aspect ratio. On a
    // screen of two or more device pixels per pixel, a "name@2x.ext" beside "name.ext" is shown
    // in its place, at the same size.
    QVariant loadResource(int type, const QUrl& name) override;
};

}  // namespace folvane
