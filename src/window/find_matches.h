#pragma once

#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <Qt>
#include <cstddef>
#include <optional>
#include <vector>

// A closed section of the page: a line that is a link to `link`, whose text, once the section
// is opened, is followed by what `body_html` shows.
struct ClosedSection {
    QString link;
    QString body_html;
};

// Every place a text occurs in a page, found the way QTextDocument::find finds them (within
// one block, non-breaking spaces read as spaces), kept until the page, the text or the case
// rule changes. Counting scans the page's text once; QTextDocument::find would build a cursor
// and walk the block list for each match. The matches in the page's closed sections count too,
// each section's in its place: after its summary line.
//
// A count may go in steps, from the page's start on: millions of matches take longer than one
// turn of the event loop. Until it is complete, starts() and total() hold what it has so far,
// and step_from() reaches the matches beyond by searching the text.
class PageMatches {
public:
    // Recounts when `page`, `needle` or `sensitivity` differ from the last call, or when the
    // page was marked changed.
    void update(const QTextDocument& page, const QString& needle, Qt::CaseSensitivity sensitivity);
    // The same, but a new count only begins: the closed sections are counted, the page not yet.
    void begin(const QTextDocument& page, const QString& needle, Qt::CaseSensitivity sensitivity);
    // Counts on over about `characters` more of the page's text; true once the count is complete.
    bool count_more(qsizetype characters);
    bool complete() const { return _counted_to < 0; }
    // Every match of the page starting before this is in starts(); once complete, all are.
    qsizetype counted_to() const { return complete() ? _text.size() : _counted_to; }
    // A new page was set, in place or as a new document: it has no closed sections until they
    // are set.
    void page_changed() { set_closed_sections({}); }
    // The page's closed sections, in page order.
    void set_closed_sections(std::vector<ClosedSection> sections);
    // Forgets the text and the counts; the closed sections stay, they belong to the page.
    void clear();

    // Start positions of the matches in the page, ascending; matches don't overlap, as stepping
    // with the viewer's search visits them.
    const std::vector<int>& starts() const { return _starts; }
    int length() const { return static_cast<int>(_needle.size()); }
    // The page's matches and those in its closed sections.
    std::size_t total() const { return _starts.size() + _hidden_total; }
    // Changes whenever the matches are counted afresh.
    unsigned generation() const { return _generation; }
    // The 1-based number of the page match that starts at `position`, or 0 when none does.
    int number_of(int position) const;
    // How many matches come before `position`, those of closed sections whose summary line
    // ends before it included.
    std::size_t matches_before(int position) const;

    // Match `number` (1-based, at most total()): where it starts in the page, or the link of
    // the closed section that holds it.
    struct Match {
        int start = -1;
        QString section_link;
    };
    Match match(std::size_t number) const;

    // Where a step from `position` lands, also while counting: forward the first match at or
    // after it, backward the last before it, wrapping round the page's ends; a closed
    // section's matches stand at the end of its summary line. None when the page holds none,
    // which completes the count.
    Match step_from(int position, bool backward);
    // The page's matches starting from `first` to `last`, the uncounted ones among them found
    // by searching the text.
    std::vector<int> starts_between(int first, int last) const;

private:
    struct Section {
        ClosedSection given;
        std::optional<QString> text;  // imported from the HTML when first searched
        int after = -1;  // the end of the summary line's block in the page; -1: not there
    };
    // The matches of one closed section, in the place its text takes once open.
    struct HiddenMatches {
        int after = 0;
        std::size_t count = 0;
        std::size_t before = 0;  // of all the sections' matches, those in sections before it
        std::size_t section = 0;
    };
    void _find_summary_lines(const QTextDocument& page);
    qsizetype _first_uncounted(qsizetype begin, qsizetype end) const;
    qsizetype _last_uncounted(qsizetype begin, qsizetype end) const;
    const HiddenMatches* _hidden_at_or_after(int position) const;
    const HiddenMatches* _hidden_before_position(int position) const;
    void _count_hidden(Qt::CaseSensitivity sensitivity);
    std::size_t _hidden_before(int position) const;

    QPointer<const QTextDocument> _page;
    QString _text;  // the page's text with non-breaking spaces as spaces
    QString _needle;
    Qt::CaseSensitivity _sensitivity = Qt::CaseInsensitive;
    bool _stale = true;
    qsizetype _counted_to = -1;  // -1: complete
    std::vector<int> _starts;
    std::vector<Section> _sections;
    std::vector<HiddenMatches> _hidden;  // only sections that hold matches, in page order
    std::size_t _hidden_total = 0;
    unsigned _generation = 0;
};
