#pragma once

// The viewer: a QTextBrowser whose images fit the text column and use a sharper sibling on a
// high-density screen.

#include <QPointer>
#include <QTextBrowser>
#include <QVariant>

#include "page_images.h"

class QTextDocument;
class QUrl;

namespace folvane {

class PageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent);

    // An image wider than the text column is scaled down to it, keeping its aspect ratio. On a
    // screen of two or more device pixels per pixel, a "name@2x.ext" beside "name.ext" is shown
    // in its place, at the same size. Images are read through page_images.h, within what
    // each page may spend on them; anything else the page asks for (a stylesheet it links) is
    // refused, so no file is read but its pictures.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    PageImageAllowance& _allowance();
    void _page_changed();

    QPointer<QTextDocument> _allowance_page;
    PageImageAllowance _page_allowance;
};

}  // namespace folvane
