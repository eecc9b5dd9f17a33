#include "page_position.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>

namespace folvane {
namespace {

bool last_block_laid_out(const QTextDocument& page) {
    const QTextLayout* last = page.lastBlock().layout();
    return last != nullptr && last->lineCount() > 0;
}

bool laid_out(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    return layout != nullptr && layout->lineCount() > 0;
}

// How many blocks from the top are laid out, after laying the page out down to `page_y` at
// least: Qt lays a page out from the top, in steps.
int blocks_laid_out_to(const QTextDocument& page, double page_y) {
    int low = blocks_laid_out(page);
    QAbstractTextDocumentLayout* layout = page.documentLayout();
    for (int step = 1; low < page.blockCount(); step *= 2) {
        const int last = std::min(page.blockCount() - 1, low + step - 1);
        const QRectF rect = layout->blockBoundingRect(page.findBlockByNumber(last));
        low = last + 1;
        if (rect.bottom() >= page_y) break;
    }
    return low;
}

// The first position on the line at `page_y`, found among the blocks laid out: until Qt has
// laid out the whole page its hit test answers with the page's end, and a cursor placed there
// would have the whole page laid out at once (seconds on the largest).
int position_from_blocks(const QTextDocument& page, double page_y) {
    const int blocks = blocks_laid_out_to(page, page_y);
    QAbstractTextDocumentLayout* layout = page.documentLayout();
    int low = 0;
    int high = blocks;  // the first block below the line, once the search ends
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (layout->blockBoundingRect(page.findBlockByNumber(middle)).top() <= page_y) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const QTextBlock block = page.findBlockByNumber(std::max(0, low - 1));
    const QRectF rect = layout->blockBoundingRect(block);
    int position = block.position();
    const QTextLayout* lines = block.layout();
    for (int i = 0; lines != nullptr && i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        if (rect.top() + line.y() > page_y) break;
        position = block.position() + line.textStart();
    }
    return position;
}

// Which answer stands for the line when no probe lands on it.
enum class Miss { earliest, earliest_below };

int probe_line(const QTextBrowser& viewer, int y, Miss miss) {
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
    const int left = viewer.horizontalScrollBar()->value();
    int earliest = INT_MAX;
    int earliest_below = INT_MAX;
    int latest = 0;
    for (int probe = 0; probe < PROBES; ++probe) {
        // The hit test QTextEdit::cursorForPosition makes, without placing a cursor yet.
        const int position =
            std::max(0, page.documentLayout()->hitTest(
                            QPointF(left + width * probe / PROBES, page_y), Qt::FuzzyHit));
        earliest = std::min(earliest, position);
        if (!laid_out(page.findBlock(position))) return position_from_blocks(page, page_y);
        // An answer on (or next to) the line asked about; one far off is the misfire, and an
        // earlier misfire (a table's start, for a probe left of the table) is not on the line.
        QTextCursor hit(viewer.document());
        hit.setPosition(position);
        const QRect line = viewer.cursorRect(hit);
        if (y >= line.top() - line.height() && y <= line.bottom() + line.height()) return position;
        latest = std::max(latest, position);
        if (line.top() > y) earliest_below = std::min(earliest_below, position);
    }
    if (miss == Miss::earliest) return earliest;
    return earliest_below != INT_MAX ? earliest_below : latest;
}

}  // namespace

int blocks_laid_out(const QTextDocument& page) {
    int low = 0;
    int high = page.blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (laid_out(page.findBlockByNumber(middle))) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

int first_position_on_line(const QTextBrowser& viewer, int y) {
    return probe_line(viewer, y, Miss::earliest);
}

int position_not_before_line(const QTextBrowser& viewer, int y) {
    return probe_line(viewer, y, Miss::earliest_below);
}

double lay_out_down_to(const QTextDocument& page, double y) {
    const int blocks = blocks_laid_out_to(page, y);
    if (blocks == 0) return 0.0;
    return page.documentLayout()->blockBoundingRect(page.findBlockByNumber(blocks - 1)).bottom();
}

bool block_has_anchor(const QTextBlock& block, const QString& name) {
    const auto names = [&name](const QTextCharFormat& format) {
        return format.isAnchor() && format.anchorNames().contains(name);
    };
    if (names(block.charFormat())) return true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (names(it.fragment().charFormat())) return true;
    }
    return false;
}

bool has_anchor(const QTextDocument& page, const QString& name) {
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        if (block_has_anchor(block, name)) return true;
    }
    return false;
}

}  // namespace folvane
