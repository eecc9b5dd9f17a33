/*
 * Counts and locates a text's matches in a page and in its closed sections, working on a flat copy
 * of the page's text in which an index is also a page position. A new count resets all results,
 * places each closed section at the end of its summary line and counts the sections in full; the
 * page's own text is then scanned in steps or in one go. The text splits at one counted-to
 * position: matches before it sit in a sorted list that lookups binary-search, while the part
 * after it is searched directly when a step or a range needs it. Numbering merges the page's
 * matches with the sections' running totals.
 */
#include "find_matches.h"

#include <QHash>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Characters that end a block or a line in the page's raw text: the viewer's search never
// matches across them.
bool breaks_blocks(const QString& needle) {
    return needle.contains(QChar::ParagraphSeparator) || needle.contains(QChar::LineSeparator) ||
           needle.contains(QLatin1Char('\n'));
}

// The raw text holds one character per cursor position, so an index into it is a position in
// the page.
QString searchable_text(const QTextDocument& page) {
    // The raw text keeps block and line separators as single characters, and the replacement below
    // swaps one character for one, so positions stay valid.
    QString text = page.toRawText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

template <class Found>
void find_all(const QString& text, const QString& needle, Qt::CaseSensitivity sensitivity,
              Found&& found) {
    // Resumes behind the whole match, so "aa" in "aaaa" is found at 0 and 2, not at 1. An empty
    // needle would never advance; `begin` returns before any search for one.
    for (qsizetype at = text.indexOf(needle, 0, sensitivity); at >= 0;
         at = text.indexOf(needle, at + needle.size(), sensitivity))
        found(at);
}

}  // namespace

void PageMatches::update(const QTextDocument& page, const QString& needle,
                         Qt::CaseSensitivity sensitivity) {
    begin(page, needle, sensitivity);
    // The largest value means "to the end"; a count that `begin` left running, because nothing had
    // changed, is finished here too.
    count_more(std::numeric_limits<qsizetype>::max());
}

void PageMatches::begin(const QTextDocument& page, const QString& needle,
                        Qt::CaseSensitivity sensitivity) {
    // The address alone isn't enough, since a document can get new content in place; `_stale`
    // covers that case.
    const bool same_page = !_stale && _page == &page;
    if (same_page && needle == _needle && sensitivity == _sensitivity) return;
    if (!same_page) {
        _text = searchable_text(page);
        _page = &page;
        _stale = false;
        // Summary line positions depend on the page and not on the needle, so they are found once
        // per page, and before `_count_hidden` uses them.
        _find_summary_lines(page);
    }
    _needle = needle;
    _sensitivity = sensitivity;
    _starts.clear();
    _hidden.clear();
    _hidden_total = 0;
    ++_generation;
    _counted_to = -1;
    // Returns with `_counted_to` at -1: such a needle has a complete count of no matches, and the
    // searches that rely on a needle of at least one character aren't reached.
    if (needle.isEmpty() || breaks_blocks(needle)) return;
    _counted_to = 0;
    _count_hidden(sensitivity);
}

bool PageMatches::count_more(qsizetype characters) {
    if (complete()) return true;
    // Compared by subtraction, because adding the largest qsizetype to `_counted_to` would
    // overflow.
    const qsizetype end =
        characters >= _text.size() - _counted_to ? _text.size() : _counted_to + characters;
    // The matches that start before `end`; the last of them may reach past it.
    const QStringView scanned =
        QStringView(_text).left(std::min(_text.size(), end + _needle.size() - 1));
    qsizetype next = end;
    for (qsizetype at = scanned.indexOf(_needle, _counted_to, _sensitivity); at >= 0;
         at = scanned.indexOf(_needle, next, _sensitivity)) {
        _starts.push_back(static_cast<int>(at));
        next = at + _needle.size();
    }
    // A match may reach past `end`, and the next step must not start inside it. With a needle of 3
    // and `end` at 4, a match at 3 moves the count on to 6.
    _counted_to = std::max(end, next);
    if (_counted_to >= _text.size()) _counted_to = -1;
    return complete();
}

void PageMatches::set_closed_sections(std::vector<ClosedSection> sections) {
    _sections.clear();
    _sections.reserve(sections.size());
    for (ClosedSection& section : sections) _sections.push_back({std::move(section), {}, -1});
    // Makes the next `begin` read the page again, even for the same document and needle, and look
    // up where these sections lie.
    _stale = true;
}

// A summary line is a paragraph that starts with its link, so only each block's first
// fragment is looked at.
void PageMatches::_find_summary_lines(const QTextDocument& page) {
    if (_sections.empty()) return;
    QHash<QString, Section*> by_link;
    for (Section& section : _sections) {
        section.after = -1;
        // The pointers stay valid because `_sections` isn't resized while the hash is in use. Of
        // sections sharing a link, the last one inserted is the one found.
        by_link.insert(section.given.link, &section);
    }
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const QTextBlock::iterator first = block.begin();
        if (first.atEnd()) continue;
        const QTextCharFormat format = first.fragment().charFormat();
        if (!format.isAnchor()) continue;
        if (Section* section = by_link.value(format.anchorHref())) {
            // A block's length includes its separator, so a block at 10 of length 6 gives 15, the
            // cursor position at the end of its text.
            section->after = block.position() + block.length() - 1;
        }
    }
}

void PageMatches::_count_hidden(Qt::CaseSensitivity sensitivity) {
    for (std::size_t index = 0; index < _sections.size(); ++index) {
        Section& section = _sections[index];
        if (section.after < 0) continue;
        // Importing the HTML is the costly part, so the text is kept for later needles until the
        // sections are set anew.
        if (!section.text) {
            // On the page a block follows the section, and Qt keeps the whitespace before a
            // block at the end of bare text, where a text ending in a space can match.
            QTextDocument body;
            body.setHtml(section.given.body_html + QStringLiteral("\n<p></p>"));
            section.text = searchable_text(body);
        }
        std::size_t count = 0;
        find_all(*section.text, _needle, sensitivity, [&count](qsizetype) { ++count; });
        if (count > 0) _hidden.push_back({section.after, count, 0, index});
    }
    // The lookups binary-search by `after`, and the running totals below need page order as well:
    // counts of 2 and 3 get `before` values of 0 and 2, with a total of 5.
    std::sort(_hidden.begin(), _hidden.end(),
              [](const HiddenMatches& a, const HiddenMatches& b) { return a.after < b.after; });
    for (HiddenMatches& group : _hidden) {
        group.before = _hidden_total;
        _hidden_total += group.count;
    }
}

void PageMatches::clear() {
    _counted_to = -1;
    _page = nullptr;
    _text.clear();
    _needle.clear();
    _starts.clear();
    _hidden.clear();
    _hidden_total = 0;
    ++_generation;
    _stale = true;
}

std::size_t PageMatches::_hidden_before(int position) const {
    const auto after =
        std::lower_bound(_hidden.begin(), _hidden.end(), position,
                         [](const HiddenMatches& group, int at) { return group.after < at; });
    // The first group not before `position` already holds the sum of all groups ahead of it.
    return after == _hidden.end() ? _hidden_total : after->before;
}

int PageMatches::number_of(int position) const {
    const auto it = std::lower_bound(_starts.begin(), _starts.end(), position);
    if (it == _starts.end() || *it != position) return 0;
    // With page matches at 5 and 40 and a section of 3 matches placed at 20, the match at 40 is
    // number 1 + 1 + 3 = 5.
    return static_cast<int>(it - _starts.begin() + 1 + _hidden_before(position));
}

std::size_t PageMatches::matches_before(int position) const {
    const auto page_before = std::lower_bound(_starts.begin(), _starts.end(), position);
    return static_cast<std::size_t>(page_before - _starts.begin()) + _hidden_before(position);
}

// The inverse of `number_of`. With page matches at 5 and 40 and 3 hidden ones at 20, numbers 2 to
// 4 give the section's link, and 5 gives index 5 - 1 - 3 = 1, the match at 40.
PageMatches::Match PageMatches::match(std::size_t number) const {
    std::size_t hidden_before = 0;
    for (const HiddenMatches& group : _hidden) {
        const auto page_before = static_cast<std::size_t>(
            std::lower_bound(_starts.begin(), _starts.end(), group.after) - _starts.begin());
        if (number <= page_before + group.before) break;
        if (number <= page_before + group.before + group.count)
            return {-1, _sections[group.section].given.link};
        hidden_before = group.before + group.count;
    }
    const std::size_t index = number - 1 - hidden_before;
    // For number 0 the subtraction above wraps round, so it is tested by itself; a number past the
    // counted matches gives an empty match.
    if (number == 0 || index >= _starts.size()) return {};
    return {_starts[index], {}};
}

// The first and the last uncounted match that start from `begin` to before `end`.
qsizetype PageMatches::_first_uncounted(qsizetype begin, qsizetype end) const {
    if (complete()) return -1;
    // Callers may pass a start in the counted part; those matches are already in `_starts`.
    begin = std::max(begin, _counted_to);
    if (begin >= end) return -1;
    const QStringView searched =
        QStringView(_text).left(std::min(_text.size(), end + _needle.size() - 1));
    return searched.indexOf(_needle, begin, _sensitivity);
}

qsizetype PageMatches::_last_uncounted(qsizetype begin, qsizetype end) const {
    if (complete()) return -1;
    begin = std::max(begin, _counted_to);
    if (begin >= end) return -1;
    const qsizetype length = std::min(_text.size(), end + _needle.size() - 1) - begin;
    const qsizetype at = QStringView(_text).mid(begin, length).lastIndexOf(_needle, _sensitivity);
    // The index found is relative to the cut-out view, so `begin` is added back.
    return at < 0 ? -1 : begin + at;
}

const PageMatches::HiddenMatches* PageMatches::_hidden_at_or_after(int position) const {
    const auto after =
        std::lower_bound(_hidden.begin(), _hidden.end(), position,
                         [](const HiddenMatches& group, int at) { return group.after < at; });
    return after == _hidden.end() ? nullptr : &*after;
}

const PageMatches::HiddenMatches* PageMatches::_hidden_before_position(int position) const {
    const auto after =
        std::lower_bound(_hidden.begin(), _hidden.end(), position,
                         [](const HiddenMatches& group, int at) { return group.after < at; });
    // A group exactly at `position` isn't before it; a forward step takes that one through
    // `_hidden_at_or_after`.
    return after == _hidden.begin() ? nullptr : &*(after - 1);
}

PageMatches::Match PageMatches::step_from(int position, bool backward) {
    const auto section = [this](const HiddenMatches& group) {
        return Match{-1, _sections[group.section].given.link};
    };
    const auto page_after = std::lower_bound(_starts.begin(), _starts.end(), position);
    const qsizetype end = _text.size();
    // Each search of the uncounted text takes the part the one before it left: a text the page
    // doesn't hold costs one pass over it.
    if (backward) {
        // Uncounted text lies behind every counted match, so going backward a match there is the
        // nearer one and is looked for first; going forward, the counted matches come first.
        qsizetype page = _last_uncounted(0, position);
        if (page < 0 && page_after != _starts.begin()) page = *(page_after - 1);
        const HiddenMatches* hidden = _hidden_before_position(position);
        // The later of the two is nearer going backward. A `page` of -1 loses to any section.
        if (hidden != nullptr && hidden->after > page) return section(*hidden);
        if (page >= 0) return {static_cast<int>(page), {}};
        // Wrapped round the page's end.
        page = _last_uncounted(position, end);
        if (page < 0 && !_starts.empty()) page = _starts.back();
        hidden = _hidden.empty() ? nullptr : &_hidden.back();
        if (hidden != nullptr && hidden->after > page) return section(*hidden);
        if (page >= 0) return {static_cast<int>(page), {}};
    } else {
        qsizetype page =
            page_after != _starts.end() ? *page_after : _first_uncounted(position, end);
        const HiddenMatches* hidden = _hidden_at_or_after(position);
        if (hidden != nullptr && (page < 0 || hidden->after < page)) return section(*hidden);
        if (page >= 0) return {static_cast<int>(page), {}};
        // Wrapped round the page's start.
        page = !_starts.empty() ? _starts.front() : _first_uncounted(0, position);
        hidden = _hidden.empty() ? nullptr : &_hidden.front();
        if (hidden != nullptr && (page < 0 || hidden->after < page)) return section(*hidden);
        if (page >= 0) return {static_cast<int>(page), {}};
    }
    // All the text not yet counted was searched and holds nothing.
    _counted_to = -1;
    return {};
}

std::vector<int> PageMatches::starts_between(int first, int last) const {
    std::vector<int> found;
    for (auto it = std::lower_bound(_starts.begin(), _starts.end(), first);
         it != _starts.end() && *it <= last; ++it)
        found.push_back(*it);
    // An empty needle also returns here, as its count is always complete, so the loop below always
    // advances.
    if (complete() || last < _counted_to) return found;
    // `last` is included, so the view leaves room for a match starting right there: with `last` at
    // 10 and a needle of 3 it holds 13 characters.
    const QStringView searched =
        QStringView(_text).left(std::min(_text.size(), qsizetype{last} + _needle.size()));
    for (qsizetype at =
             searched.indexOf(_needle, std::max(qsizetype{first}, _counted_to), _sensitivity);
         at >= 0; at = searched.indexOf(_needle, at + _needle.size(), _sensitivity))
        found.push_back(static_cast<int>(at));
    return found;
}
