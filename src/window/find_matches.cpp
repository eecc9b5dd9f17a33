#include "find_matches.h"

#include <algorithm>

namespace {

// Characters that end a block or a line in the page's raw text: the viewer's search never
// matches across them.
bool breaks_blocks(const QString& needle) {
    return needle.contains(QChar::ParagraphSeparator) || needle.contains(QChar::LineSeparator) ||
           needle.contains(QLatin1Char('\n'));
}

}  // namespace

void PageMatches::update(const QTextDocument& page, const QString& needle,
                         Qt::CaseSensitivity sensitivity) {
    const bool same_page = !_stale && _page == &page;
    if (same_page && needle == _needle && sensitivity == _sensitivity) return;
    if (!same_page) {
        // The raw text holds one character per cursor position, so an index into it is a
        // position in the page.
        _text = page.toRawText();
        _text.replace(QChar::Nbsp, QLatin1Char(' '));
        _page = &page;
        _stale = false;
    }
    _needle = needle;
    _sensitivity = sensitivity;
    _starts.clear();
    ++_generation;
    if (needle.isEmpty() || breaks_blocks(needle)) return;
    for (qsizetype at = _text.indexOf(needle, 0, sensitivity); at >= 0;
         at = _text.indexOf(needle, at + needle.size(), sensitivity))
        _starts.push_back(static_cast<int>(at));
}

void PageMatches::clear() {
    _page = nullptr;
    _text.clear();
    _needle.clear();
    _starts.clear();
    ++_generation;
    _stale = true;
}

int PageMatches::number_of(int position) const {
    const auto it = std::lower_bound(_starts.begin(), _starts.end(), position);
    if (it == _starts.end() || *it != position) return 0;
    return static_cast<int>(it - _starts.begin()) + 1;
}
