#include "page_position.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace folvane {

int first_position_on_line(const QTextBrowser& viewer, int y) {
    constexpr int PROBES = 8;
    // Above or below the page no answer lies on the line; spare the probes.
    const QTextDocument& page = *viewer.document();
    const double page_y = y + viewer.verticalScrollBar()->value();
    if (page_y < 0) return 0;
    if (page_y >= page.documentLayout()->documentSize().height())
        return std::max(0, page.characterCount() - 1);
    const int width = viewer.viewport()->width();
    int first = -1;
    for (int probe = 0; probe < PROBES; ++probe) {
        const QTextCursor hit = viewer.cursorForPosition(QPoint(width * probe / PROBES, y));
        const QRect line = viewer.cursorRect(hit);
        // An answer on (or next to) the line asked about; one far off is the misfire.
        if (y >= line.top() - line.height() && y <= line.bottom() + line.height())
            return first < 0 ? hit.position() : std::min(first, hit.position());
        first = first < 0 ? hit.position() : std::min(first, hit.position());
    }
    return first;
}

}  // namespace folvane
