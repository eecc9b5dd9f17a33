#include "page_position.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace folvane {
namespace {

bool last_block_laid_out(const QTextDocument& page) {
    const QTextLayout* last = page.lastBlock().layout();
    return last != nullptr && last->lineCount() > 0;
}

}  // namespace

int first_position_on_line(const QTextBrowser& viewer, int y) {
    constexpr int PROBES = 8;
    // Above or below the page no answer lies on the line; spare the probes. Below it is only
    // known once the page is laid out to its end: asking for its height earlier would lay out
    // the whole page at once (minutes on the largest), where Qt otherwise does it in steps.
    const QTextDocument& page = *viewer.document();
    const double page_y = y + viewer.verticalScrollBar()->value();
    // The page's top is its first line's; beside a table there the hit test answers with the
    // end of what is laid out so far.
    if (page_y <= 0) return 0;
    if (last_block_laid_out(page) && page_y >= page.documentLayout()->documentSize().height())
        return std::max(0, page.characterCount() - 1);
    const int width = viewer.viewport()->width();
    int first = -1;
    for (int probe = 0; probe < PROBES; ++probe) {
        const QTextCursor hit = viewer.cursorForPosition(QPoint(width * probe / PROBES, y));
        const QRect line = viewer.cursorRect(hit);
        // An answer on (or next to) the line asked about; one far off is the misfire. A misfire
        // into a block not laid out yet has no real place, so it is never on the line.
        const QTextLayout* block = hit.block().layout();
        const bool placed = block != nullptr && block->lineCount() > 0;
        if (placed && y >= line.top() - line.height() && y <= line.bottom() + line.height())
            return first < 0 ? hit.position() : std::min(first, hit.position());
        first = first < 0 ? hit.position() : std::min(first, hit.position());
    }
    return first;
}

}  // namespace folvane
