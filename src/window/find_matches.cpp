#include "find_matches.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCharFormat>
#include <algorithm>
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
    QString text = page.toRawText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

template <class Found>
void find_all(const QString& text, const QString& needle, Qt::CaseSensitivity sensitivity,
              Found&& found) {
    for (qsizetype at = text.indexOf(needle, 0, sensitivity); at >= 0;
         at = text.indexOf(needle, at + needle.size(), sensitivity))
        found(at);
}

}  // namespace

void PageMatches::update(const QTextDocument& page, const QString& needle,
                         Qt::CaseSensitivity sensitivity) {
    const bool same_page = !_stale && _page == &page;
    if (same_page && needle == _needle && sensitivity == _sensitivity) return;
    if (!same_page) {
        _text = searchable_text(page);
        _page = &page;
        _stale = false;
        _find_summary_lines(page);
    }
    _needle = needle;
    _sensitivity = sensitivity;
    _starts.clear();
    _hidden.clear();
    _hidden_total = 0;
    ++_generation;
    if (needle.isEmpty() || breaks_blocks(needle)) return;
    find_all(_text, needle, sensitivity,
             [this](qsizetype at) { _starts.push_back(static_cast<int>(at)); });
    _count_hidden(sensitivity);
}

void PageMatches::set_closed_sections(std::vector<ClosedSection> sections) {
    _sections.clear();
    _sections.reserve(sections.size());
    for (ClosedSection& section : sections) _sections.push_back({std::move(section), {}, -1});
    _stale = true;
}

// A summary line is a paragraph that starts with its link, so only each block's first
// fragment is looked at.
void PageMatches::_find_summary_lines(const QTextDocument& page) {
    if (_sections.empty()) return;
    QHash<QString, Section*> by_link;
    for (Section& section : _sections) {
        section.after = -1;
        by_link.insert(section.given.link, &section);
    }
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const QTextBlock::iterator first = block.begin();
        if (first.atEnd()) continue;
        const QTextCharFormat format = first.fragment().charFormat();
        if (!format.isAnchor()) continue;
        if (Section* section = by_link.value(format.anchorHref())) {
            section->after = block.position() + block.length() - 1;
        }
    }
}

void PageMatches::_count_hidden(Qt::CaseSensitivity sensitivity) {
    for (std::size_t index = 0; index < _sections.size(); ++index) {
        Section& section = _sections[index];
        if (section.after < 0) continue;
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
    std::sort(_hidden.begin(), _hidden.end(),
              [](const HiddenMatches& a, const HiddenMatches& b) { return a.after < b.after; });
    for (HiddenMatches& group : _hidden) {
        group.before = _hidden_total;
        _hidden_total += group.count;
    }
}

void PageMatches::clear() {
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
    return after == _hidden.end() ? _hidden_total : after->before;
}

int PageMatches::number_of(int position) const {
    const auto it = std::lower_bound(_starts.begin(), _starts.end(), position);
    if (it == _starts.end() || *it != position) return 0;
    return static_cast<int>(it - _starts.begin() + 1 + _hidden_before(position));
}

std::size_t PageMatches::matches_before(int position) const {
    const auto page_before = std::lower_bound(_starts.begin(), _starts.end(), position);
    return static_cast<std::size_t>(page_before - _starts.begin()) + _hidden_before(position);
}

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
    if (number == 0 || index >= _starts.size()) return {};
    return {_starts[index], {}};
}
