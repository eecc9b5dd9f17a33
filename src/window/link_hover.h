#pragma once

#include <QLabel>
#include <functional>

class QTextBrowser;
class QUrl;

namespace folvane {

// Where the link under the pointer leads, in a small label at the bottom of the page, as
// browsers show it: the address of an outside link, the file a local link opens.
class LinkHoverLabel : public QLabel {
    Q_OBJECT
public:
    // `base_dir` gives the folder of the shown document, against which relative links resolve.
    LinkHoverLabel(QTextBrowser* viewer, std::function<QString()> base_dir);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_target(const QUrl& url);
    void _place();

    QTextBrowser* _viewer;
    std::function<QString()> _base_dir;
    QString _target;
};

// How a link's target reads to the user: a local link as the file it opens (with its fragment),
// anything else as its address.
QString describe_link(const QUrl& url, const QString& base_dir);

}  // namespace folvane
