#pragma once

#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

#include "find_matches.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTextBrowser;
class QUrl;

namespace folvane {
class FindMarks;
}  // namespace folvane

// Declared outside namespace folvane on purpose: Qt style sheets select a widget by its
// meta-object class name, and for a class in a namespace that name is "folvane::FindBar",
// which the window's `FindBar { ... }` rule would never match.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // `viewer` is searched, never owned; it must outlive the bar (both belong to the window).
    FindBar(QTextBrowser* viewer, QWidget* parent);

    QLineEdit* input;
    QCheckBox* match_case;
    QLabel* status;
    // "3 of 17": which match is selected and how many the page holds, beside `status`; "3 of
    // 17+" while the count goes on.
    QLabel* count;
    // Every match in view but the selected one; it belongs to the viewer.
    QPointer<folvane::FindMarks> marks;

    // The closed sections of the page shown now; a new page has none until they are set.
    void set_closed_sections(std::vector<ClosedSection> sections);

public slots:
    void open_bar();
    void close_bar();
    // With the bar hidden, these open it with the last text and search.
    void find_next();
    void find_previous();

signals:
    // A match lies in the closed section whose summary links to `link`. The receiver opens it
    // before returning, as a click on the summary would, and sets the new page's sections.
    void section_wanted(const QUrl& link);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show_bar();
    void _step(bool backward);
    // `in_place`: the selected match may be found again, grown or shrunk with the text.
    void _find(bool backward, bool in_place = false);
    void _report_miss();
    void _select(int start);
    void _clear_selection(bool to_start = false);
    void _set_cursor_in_place(const QTextCursor& cursor);
    void _on_text_changed(const QString& text);
    int _search_start(bool backward, bool in_place) const;
    int _view_edge(bool backward) const;
    void _land_on(int start);
    void _count_matches();
    void _count_all();
    void _count_on();
    void _show_matches();
    void _on_page_changed();
    void _size_count_label(std::size_t total);
    void _mark_matches();

    QTextBrowser* _viewer;
    PageMatches _matches;
    // What the marks last set cover: the matches of one count, within a band of the page (in
    // page pixels, laid out at one page height) reaching a screen beyond the view each way,
    // between two page positions.
    struct MarkedBand {
        unsigned generation = 0;
        double top = 0.0;
        double bottom = -1.0;
        double laid_out_bottom = -1.0;
        int first = 0;
        int last = -1;
    };
    MarkedBand _marked;
    // Where the last successful step left the cursor and the view, for the matches it counted.
    struct StepEnd {
        int position = -1;
        int scrolled_y = 0;
        int scrolled_x = 0;
        unsigned generation = 0;
        bool operator==(const StepEnd&) const = default;
    };
    StepEnd _stepped_to;
    std::pair<unsigned, qsizetype> _count_sized_for{0, 0};
    // Counts on, a step per turn, while a count is incomplete.
    QTimer _counting;
    bool _marks_posted = false;
};

namespace folvane {
using ::FindBar;
}  // namespace folvane
