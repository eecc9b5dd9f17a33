#pragma once

// The viewer: a QTextBrowser whose images fit the text column and use a sharper sibling on a
// high-density screen, whose page keys keep a line of the previous screen in view, and whose
// headings show no tooltip of their own.

#include <QPointer>
#include <QTextBrowser>
#include <QVariant>

#include "page_images.h"

class QKeyEvent;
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

    // How far PageDown, PageUp, Space and Shift+Space move the page: the view's height less
    // about three lines of text, so that the last line in view stays in view, as in a browser.
    int page_step() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PageImageAllowance& _allowance();
    void _page_changed();

    QPointer<QTextDocument> _allowance_page;
    PageImageAllowance _page_allowance;
};

}  // namespace folvane
