#include "page_import.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace folvane::page_import {
namespace {

constexpr std::array<QStringView, 14> VOID_ELEMENTS = {
    u"area",  u"base", u"br",   u"col",   u"embed",  u"hr",    u"img",
    u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr"};

constexpr std::size_t MAX_OPEN_ELEMENTS = 256;

bool is_name_char(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A block whose end and start leave nothing open at the boundary in Qt's importer.
bool is_plain_block(QStringView name) {
    if (name.compare(u"p", Qt::CaseInsensitive) == 0) return true;
    return name.size() == 2 && (name[0] == u'h' || name[0] == u'H') && name[1] >= u'1' &&
           name[1] <= u'6';
}

// Elements that stay inside the line they are on in Qt's importer: a preformatted block made
// of them and text is a run of lines, each its own block.
constexpr std::array<QStringView, 16> INLINE_ELEMENTS = {
    u"a",    u"b", u"code",  u"del",  u"em",     u"font", u"i",   u"kbd",
    u"mark", u"s", u"small", u"span", u"strong", u"sub",  u"sup", u"u"};

bool same_name(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A top-level block a part may start or end with: a plain one, or a preformatted one (a code
// block past what the page boxes), so a page of short code blocks needn't go in one part.
bool is_cut_block(QStringView name) {
    return is_plain_block(name) || same_name(name, u"pre");
}

bool is_inline(QStringView name) {
    return std::any_of(INLINE_ELEMENTS.begin(), INLINE_ELEMENTS.end(),
                       [&](QStringView element) { return same_name(name, element); });
}

// Whether the block element opened by `tag` keeps the line feeds of its text, as Qt's import
// reads the renderer's pages: a pre, or a style that says so.
bool is_preformatted(QStringView name, QStringView tag) {
    return same_name(name, u"pre") || tag.contains(u"white-space: pre") ||
           tag.contains(u"white-space:pre");
}

bool is_void(QStringView name) {
    return std::any_of(VOID_ELEMENTS.begin(), VOID_ELEMENTS.end(),
                       [&](QStringView element) { return same_name(name, element); });
}

// The end of the tag that starts at `open` (just past its '>'), skipping quoted attribute
// values; nothing when the page ends first.
std::optional<qsizetype> tag_end(QStringView page, qsizetype open) {
    QChar quote;
    for (qsizetype i = open + 1; i < page.size(); ++i) {
        const QChar c = page[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return std::nullopt;
}

struct Body {
    qsizetype start = -1, end = -1;
};

Body find_body(QStringView page) {
    const qsizetype open = page.indexOf(u"<body>");
    const qsizetype close = page.lastIndexOf(u"</body>");
    if (open < 0 || close < open) return {};
    return {open + 6, close};
}

}  // namespace

std::vector<PageCut> body_cuts(QStringView page, qsizetype first_part_chars, qsizetype part_chars) {
    std::vector<PageCut> cuts;
    if (page.size() <= first_part_chars) return cuts;
    const Body body = find_body(page);
    if (body.start < 0) return cuts;
    struct Open {
        QStringView name, tag;
    };
    std::vector<Open> open_elements;
    bool top_preformatted = false;  // the open top-level element, its lines cut apart
    // Qt merges a paragraph without text (an anchor alone) into the block after it, so a
    // boundary counts only between two plain blocks that hold text.
    bool last_top_was_plain = false;  // the element that last closed at the top level
    qsizetype last_top_end = -1;      // just past its closing tag
    qsizetype candidate = -1;         // the start of the open top-level element, if a cut
    qsizetype started_inside = -1;    // the cut before it, once it has cuts inside
    bool top_has_text = false;
    qsizetype part_start = body.start;
    qsizetype i = body.start;
    while (true) {
        const qsizetype text_start = i;
        i = page.indexOf(u'<', i);
        if (i < 0 || i >= body.end) break;
        if (!open_elements.empty() && !top_has_text &&
            !page.sliced(text_start, i - text_start).trimmed().isEmpty()) {
            top_has_text = true;
        }
        if (top_preformatted && i > text_start &&
            std::all_of(open_elements.begin() + 1, open_elements.end(),
                        [](const Open& open) { return is_inline(open.name); })) {
            // Qt makes each line of a preformatted block a block of its own: a line feed is
            // as good a cut as the end of a paragraph. Not one beside a tag or another line
            // feed: Qt drops a line feed at the start or end of a block's text.
            qsizetype from = std::max(text_start + 1,
                                      part_start + (cuts.empty() ? first_part_chars : part_chars));
            while (from + 1 < i) {
                const qsizetype found = page.sliced(from, i - 1 - from).indexOf(u'\n');
                if (found < 0) break;
                const qsizetype at = from + found;
                if (page[at - 1] == u'\n' || page[at + 1] == u'\n') {
                    from = at + 1;
                    continue;
                }
                if (candidate >= 0) {
                    // The block starts a part of its own, before those inside it; where it
                    // ends is known at its closing tag.
                    if (!top_has_text) break;
                    started_inside = static_cast<qsizetype>(cuts.size());
                    cuts.push_back({candidate, -1, false, {}, {}});
                    part_start = candidate;
                    candidate = -1;
                    from = std::max(from, part_start + part_chars);
                    continue;
                }
                PageCut cut{at, 0, true, {}, {}};
                for (auto open = open_elements.rbegin(); open != open_elements.rend(); ++open)
                    cut.close.append(u"</").append(open->name).append(u'>');
                for (const Open& open : open_elements) cut.reopen += open.tag;
                // Qt drops a line feed just after a block's opening tag.
                if (open_elements.size() == 1) cut.reopen += u'\n';
                part_start = at;
                cuts.push_back(std::move(cut));
                from = std::max(at + 1, part_start + part_chars);
            }
        }
        const QStringView rest = page.sliced(i);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = page.indexOf(u"-->", i + 4);
            if (end < 0) break;
            i = end + 3;
            continue;
        }
        const bool closing = rest.size() > 1 && rest[1] == u'/';
        const qsizetype name_start = i + (closing ? 2 : 1);
        qsizetype name_end = name_start;
        while (name_end < body.end && is_name_char(page[name_end])) ++name_end;
        if (name_end == name_start) {
            if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) break;  // not ours: stop
            ++i;  // a '<' that starts no tag is text
            continue;
        }
        const std::optional<qsizetype> end = tag_end(page, i);
        if (!end || *end > body.end) break;
        const QStringView name = page.sliced(name_start, name_end - name_start);
        if (closing) {
            // As Qt's parser: a closing tag closes the nearest open element of its name and
            // whatever is open inside it; one that closes nothing is ignored.
            const auto match =
                std::find_if(open_elements.rbegin(), open_elements.rend(),
                             [&](const Open& open) { return same_name(open.name, name); });
            if (match == open_elements.rend()) {
                i = *end;
                continue;
            }
            open_elements.erase(std::prev(match.base()), open_elements.end());
            if (open_elements.empty()) {
                top_preformatted = false;
                last_top_was_plain = is_cut_block(name) && top_has_text;
                last_top_end = *end;
                if (started_inside >= 0) {
                    cuts[static_cast<std::size_t>(started_inside)].first_element_end = *end;
                    started_inside = -1;
                }
                if (candidate >= 0 && last_top_was_plain) {
                    cuts.push_back({candidate, *end, false, {}, {}});
                    part_start = candidate;
                }
                candidate = -1;
            }
        } else if (page[*end - 2] != u'/' && !is_void(name)) {
            const QStringView tag = page.sliced(i, *end - i);
            if (open_elements.empty()) {
                top_has_text = false;
                top_preformatted = is_preformatted(name, tag);
                if (i - part_start >= (cuts.empty() ? first_part_chars : part_chars) &&
                    is_cut_block(name) && last_top_was_plain &&
                    page.sliced(last_top_end, i - last_top_end).trimmed().isEmpty()) {
                    candidate = i;
                }
            }
            // Past this depth the page isn't the renderer's shape; each closing tag would
            // search a long list, so cutting ends here.
            if (open_elements.size() == MAX_OPEN_ELEMENTS) break;
            open_elements.push_back({name, tag});
        } else if (open_elements.empty()) {
            last_top_was_plain = false;  // a void element at the top level is a block of its own
            last_top_end = *end;
        }
        i = *end;
    }
    // A block that never closed: its start is no cut Qt's import would agree with.
    if (started_inside >= 0) cuts.resize(static_cast<std::size_t>(started_inside));
    return cuts;
}

bool imported_in_parts(QStringView page) {
    return page.size() > FIRST_PART_CHARS;
}

void set_page(QTextDocument& document, const QString& page, qsizetype first_part_chars,
              qsizetype part_chars) {
    PartImport import(document, page, first_part_chars, part_chars);
    while (!import.step(std::numeric_limits<qint64>::max())) {
    }
}

PartImport::PartImport(QTextDocument& document, QString page, qsizetype first_part_chars,
                       qsizetype part_chars)
    : _document(document),
      _page(std::move(page)),
      _cuts(body_cuts(_page, first_part_chars, part_chars)) {
    if (_cuts.empty()) return;
    const Body body = find_body(_page);
    _body_start = body.start;
    _body_end = body.end;
}

QString PartImport::_part(qsizetype from, qsizetype to, QStringView before,
                          QStringView after) const {
    const QStringView head = QStringView(_page).first(_body_start);
    const QStringView tail = QStringView(_page).sliced(_body_end);
    QString html;
    html.reserve(head.size() + before.size() + (to - from) + after.size() + tail.size());
    html.append(head).append(before).append(QStringView(_page).sliced(from, to - from));
    html.append(after).append(tail);
    return html;
}

bool PartImport::step(qint64 budget_ms) {
    QElapsedTimer spent;
    spent.start();
    do {
        if (_cuts.empty()) {
            _document.setHtml(_page);
        } else if (_next == 0) {
            _document.setHtml(_part(_body_start, _cuts.front().at, {}, _cuts.front().close));
        } else {
            const std::size_t k = _next - 1;
            const PageCut& cut = _cuts[k];
            const bool last = k + 1 == _cuts.size();
            const qsizetype to = last ? _body_end : _cuts[k + 1].at;
            const QStringView after = last ? QStringView() : QStringView(_cuts[k + 1].close);
            QTextCursor end(&_document);
            end.movePosition(QTextCursor::End);
            if (cut.inside) {
                // The part starts with the line feed at the cut: its first line is empty and
                // joins the last block, and the lines after it come with the formats Qt gives
                // the lines of a block after its first. The last block gives its bottom margin
                // on to them, as in one import.
                QTextBlockFormat before = end.blockFormat();
                before.clearProperty(QTextFormat::BlockBottomMargin);
                end.setBlockFormat(before);
                end.insertFragment(QTextDocumentFragment::fromHtml(
                    _part(cut.at, to, cut.reopen, after), &_document));
            } else {
                // A fragment's first block joins the block it is inserted into, and only its text
                // comes along; the block it starts is made first, with the formats that block has
                // when its element is imported on its own.
                QTextDocument first;
                first.setUndoRedoEnabled(false);
                first.setDefaultFont(_document.defaultFont());
                first.setDefaultStyleSheet(_document.defaultStyleSheet());
                first.setDefaultTextOption(_document.defaultTextOption());
                first.setIndentWidth(_document.indentWidth());
                first.setUseDesignMetrics(_document.useDesignMetrics());
                // Of a block cut inside, only its first part.
                const bool cut_inside =
                    !last && _cuts[k + 1].inside && _cuts[k + 1].at < cut.first_element_end;
                first.setHtml(cut_inside ? _part(cut.at, _cuts[k + 1].at, {}, _cuts[k + 1].close)
                                         : _part(cut.at, cut.first_element_end));
                end.insertBlock(first.firstBlock().blockFormat(), first.firstBlock().charFormat());
                end.insertFragment(
                    QTextDocumentFragment::fromHtml(_part(cut.at, to, {}, after), &_document));
            }
        }
        ++_next;
    } while (!done() && spent.elapsed() < budget_ms);
    if (done()) _page = QString();
    return done();
}

}  // namespace folvane::page_import
