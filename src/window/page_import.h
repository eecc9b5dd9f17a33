#pragma once

// Qt's HTML import parses the whole page into a tree before it builds the document, about a
// kilobyte per element, and on a large page that tree is most of the process's memory at its
// peak. A large page is therefore imported a part at a time, so only one part's tree exists at
// once; the document comes out the same as from a single setHtml.

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <cstddef>
#include <vector>

class QTextDocument;

namespace folvane::page_import {

// Part lengths, in UTF-16 code units. Every part after the first costs a copy into the
// document, a third to half of what importing it costs, so a page up to the first part's
// length is imported whole and the first part is long: at 7 Mi a page of 10 MB of Markdown
// peaks about 100 MB lower than in one import. The parts after it keep each parse small.
inline constexpr qsizetype FIRST_PART_CHARS = 7 * 1024 * 1024;
inline constexpr qsizetype PART_CHARS = 1024 * 1024;

struct PageCut {
    qsizetype at = 0;                 // where the part starts in the page
    qsizetype first_element_end = 0;  // just past the element it starts with, between blocks
    // A cut at a line feed between two lines of a preformatted block: the tags open there, to
    // be closed at the end of the part before and opened again before the rest.
    bool inside = false;
    QString close, reopen;
};

// Where in `page` a part can start: before a paragraph or heading at the top level of the
// body that directly follows another (only whitespace between), both holding text, or at a
// line feed in the text of a preformatted block at the top level (a pre, or a block styled
// white-space: pre) that holds only inline elements; the first cut at least
// `first_part_chars` into the page and each next one `part_chars` after the last. Closing
// tags are matched as Qt's parser matches them; after an element that stays open, markup
// nested too deep, or anything but tags, comments and text, there are no more.
std::vector<PageCut> body_cuts(QStringView page, qsizetype first_part_chars = FIRST_PART_CHARS,
                               qsizetype part_chars = PART_CHARS);

// Whether `page` is long enough for set_page to import it in parts.
bool imported_in_parts(QStringView page);

// Replaces `document`'s content with `page`, as QTextDocument::setHtml does.
void set_page(QTextDocument& document, const QString& page,
              qsizetype first_part_chars = FIRST_PART_CHARS, qsizetype part_chars = PART_CHARS);

// The same import a few parts at a time, for a caller that keeps the event loop turning
// between them; `document` ends as set_page leaves it. A page that has no cuts is one part.
class PartImport {
public:
    // `document` must outlive this; nothing is imported before the first step.
    PartImport(QTextDocument& document, QString page, qsizetype first_part_chars = FIRST_PART_CHARS,
               qsizetype part_chars = PART_CHARS);

    // Imports parts until `budget_ms` has passed, at least one; true once the page is in.
    bool step(qint64 budget_ms);
    bool done() const { return _next > _cuts.size(); }

private:
    // The page with only [from, to) of its body, `before` and `after` around it.
    QString _part(qsizetype from, qsizetype to, QStringView before = {},
                  QStringView after = {}) const;

    QTextDocument& _document;
    QString _page;
    std::vector<PageCut> _cuts;
    qsizetype _body_start = 0;
    qsizetype _body_end = 0;
    std::size_t _next = 0;  // 0: the part before the first cut; k + 1: the one at _cuts[k]
};

}  // namespace folvane::page_import
