#include "table_widths.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QTextTableCell>
#include <QVector>
#include <algorithm>
#include <optional>

namespace folvane::table_widths {
namespace {

// What a column's content needs: its widest word, and its widest line left unwrapped.
struct Need {
    double word = 0;
    double line = 0;
};

// The cell's content measured with the fonts its text has; nullopt where an image's size is
// not known before it loads (Qt's own layout then decides).
std::optional<Need> measure(const QTextTableCell& cell, const QFont& page_font) {
    Need need;
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid()) return std::nullopt;  // a table inside the cell
        double word = 0;
        double line = 0;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) {
                const double image = format.toImageFormat().width();
                if (image <= 0) return std::nullopt;
                word += image;
                line += image;
                continue;
            }
            const QFontMetricsF metrics(format.font().resolve(page_font));
            const QString text = fragment.fragment().text();
            qsizetype start = 0;
            for (qsizetype at = 0; at <= text.size(); ++at) {
                const bool end = at == text.size();
                const QChar c = end ? QChar() : text.at(at);
                const bool space = c == QChar::Space || c == QChar(0x200b);
                const bool line_end = c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
                if (!end && !space && !line_end) continue;
                const double width = metrics.horizontalAdvance(text.mid(start, at - start));
                word += width;
                line += width;
                if (!end) {
                    need.word = std::max(need.word, word);
                    word = 0;
                    if (space) line += metrics.horizontalAdvance(c);
                }
                if (line_end) {
                    need.line = std::max(need.line, line);
                    line = 0;
                }
                start = at + 1;
            }
        }
        need.word = std::max(need.word, word);
        need.line = std::max(need.line, line);
    }
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    const double sides = format.leftPadding() + format.rightPadding();
    return Need{need.word + sides, need.line + sides};
}

void fit_table(QTextTable& table, const QFont& page_font, double width,
               const std::function<void()>& before_change) {
    const int columns = table.columns();
    QVector<Need> needs(columns);
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.row() != row || cell.column() != column || cell.columnSpan() > 1) continue;
            const std::optional<Need> need = measure(cell, page_font);
            if (!need) return;
            needs[column].word = std::max(needs[column].word, need->word);
            needs[column].line = std::max(needs[column].line, need->line);
        }
    }
    QTextTableFormat format = table.format();
    // A fixed width holds the column's content, padding and borders; the table's outer border
    // comes on top. A pixel more for each column keeps the rounding of Qt's layout from
    // wrapping a word.
    const double per_column = 2 * format.border() + format.cellSpacing() + 1;
    double words = 2 * format.border() + format.cellSpacing() + 1;
    double lines = words;
    for (Need& need : needs) {
        need.word += per_column;
        need.line += per_column;
        words += need.word;
        lines += need.line;
    }
    QVector<QTextLength> widths;
    if (lines > width) {
        // As a browser: each column its widest word, and what room is left shared out in
        // proportion to how much more each would take to stay unwrapped.
        const double room = std::max(0.0, width - words);
        for (const Need& need : needs) {
            const double share = lines > words ? (need.line - need.word) * room / (lines - words) : 0;
            widths.append(QTextLength(QTextLength::FixedLength, need.word + share));
        }
    }
    if (widths == format.columnWidthConstraints()) return;
    if (before_change) before_change();
    format.setColumnWidthConstraints(widths);
    table.setFormat(format);
}

}  // namespace

void fit_tables(QTextDocument& page, double width, const std::function<void()>& before_change) {
    const QFont page_font = page.defaultFont();
    for (QTextFrame* frame : page.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table != nullptr && table->columns() > 1)
            fit_table(*table, page_font, width, before_change);
    }
}

}  // namespace folvane::table_widths
