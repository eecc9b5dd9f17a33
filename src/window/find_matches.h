#pragma once

#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <Qt>
#include <vector>

// Every place a text occurs in a page, found the way QTextDocument::find finds them (within
// one block, non-breaking spaces read as spaces), kept until the page, the text or the case
// rule changes. Counting scans the page's text once; QTextDocument::find would build a cursor
// and walk the block list for each match.
class PageMatches {
public:
    // Recounts when `page`, `needle` or `sensitivity` differ from the last call, or when the
    // page was marked changed.
    void update(const QTextDocument& page, const QString& needle, Qt::CaseSensitivity sensitivity);
    // The page was edited in place (a new HTML set into the same document).
    void page_changed() { _stale = true; }
    void clear();

    // Start positions of the matches, ascending; matches don't overlap, as stepping with the
    // viewer's search visits them.
    const std::vector<int>& starts() const { return _starts; }
    int length() const { return static_cast<int>(_needle.size()); }
    // Changes whenever the matches are counted afresh.
    unsigned generation() const { return _generation; }
    // The 1-based number of the match that starts at `position`, or 0 when none does.
    int number_of(int position) const;

private:
    QPointer<const QTextDocument> _page;
    QString _text;  // the page's text with non-breaking spaces as spaces
    QString _needle;
    Qt::CaseSensitivity _sensitivity = Qt::CaseInsensitive;
    bool _stale = true;
    std::vector<int> _starts;
    unsigned _generation = 0;
};
