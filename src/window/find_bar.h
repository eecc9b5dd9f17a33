#pragma once

#include <QString>
#include <QTextDocument>
#include <QWidget>

#include "find_matches.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTextBrowser;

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
    // "3 of 17": which match is selected and how many the page holds, beside `status`.
    QLabel* count;

public slots:
    void open_bar();
    void close_bar();
    void find_next();
    void find_previous();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextDocument::FindFlags _flags(bool backward) const;
    void _find(bool backward);
    void _clear_selection();
    void _on_text_changed(const QString& text);
    void _start_in_view(bool backward);
    void _count_matches();
    void _show_matches();
    void _on_page_changed();
    void _watch_page();
    void _size_count_label(std::size_t total);
    void _mark_matches();

    QTextBrowser* _viewer;
    PageMatches _matches;
    // What the marks last set cover: the matches of one count, within a band of the page (in
    // page pixels, laid out at one page height) reaching a screen beyond the view each way.
    struct MarkedBand {
        unsigned generation = 0;
        double top = 0.0;
        double bottom = -1.0;
        double laid_out_bottom = -1.0;
        bool operator==(const MarkedBand&) const = default;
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
    unsigned _count_sized_for = 0;
    bool _marks_posted = false;
    QTextDocument* _watched_page = nullptr;
    QMetaObject::Connection _page_watch;
};

namespace folvane {
using ::FindBar;
}  // namespace folvane
