#pragma once

#include <QColor>
#include <QObject>
#include <QPainter>
#include <vector>

class QRect;
class QTextBlock;
class QTextBrowser;
class QWidget;

namespace folvane {

// The find bar's marks on the matches in view, painted into the viewer's viewport after the
// viewer and blended with what it painted, so the marked text keeps the page's own colours.
// Qt's extra selections cost a whole block's redraw for each mark that sets a text colour, and
// clip paths that grow with the square of the marks in one block even without; this costs one
// fill per mark in view.
class FindMarks : public QObject {
public:
    // Belongs to `viewer`.
    explicit FindMarks(QTextBrowser* viewer);

    // Marks the page's text at each of `starts` (ascending), `length` characters long.
    void set_marks(std::vector<int> starts, int length);
    void clear();
    const std::vector<int>& starts() const { return _starts; }
    // The match at `start` goes unmarked: the viewer's selection, in its own colours.
    void set_unmarked(int start);
    int unmarked() const { return _unmarked; }

    // How a mark is laid over the page: multiplied into a light page (dark text stays as it
    // is, the white ground turns pale yellow), screened onto a dark one (light text stays, the
    // dark ground turns amber).
    struct Blend {
        QColor colour;
        QPainter::CompositionMode mode;
    };
    static Blend blend_for(const QColor& page_ground);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _paint(const QRect& painted);
    // Calls `fill(line, from, to)` for each line the match at `start` covers, from and to being
    // x positions in the line's block.
    template <class Fill>
    void _each_part(int start, const QTextBlock& block, Fill&& fill) const;

    QTextBrowser* _viewer;
    QWidget* _viewport;
    std::vector<int> _starts;
    int _length = 0;
    int _unmarked = -1;
    bool _painting = false;
};

}  // namespace folvane
