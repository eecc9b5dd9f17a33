#include "find_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <utility>

#include "find_marks.h"
#include "page_position.h"
#include "shortcut_list.h"

namespace {

// How much of the page's text one turn of the event loop counts: a few tens of milliseconds
// when nearly every character is a match.
constexpr qsizetype COUNT_STEP_CHARACTERS = 1 << 20;

// While the count goes on, "+" says the total is what it has found so far.
QString count_text(int number, std::size_t total, bool complete) {
    if (total == 0) return QString();
    const QString so_far = complete ? QString() : QStringLiteral("+");
    if (number > 0) return QStringLiteral("%1 of %2%3").arg(number).arg(total).arg(so_far);
    if (total == 1 && complete) return QStringLiteral("1 match");
    return QStringLiteral("%1%2 matches").arg(total).arg(so_far);
}

}  // namespace

FindBar::FindBar(QTextBrowser* viewer, QWidget* parent)
    : QWidget(parent), marks(new folvane::FindMarks(viewer)), _viewer(viewer) {
    // A plain QWidget subclass ignores the style sheet's background and border without this.
    setAttribute(Qt::WA_StyledBackground);

    input = new QLineEdit(this);
    input->setPlaceholderText(QStringLiteral("Find in document\u2026"));
    match_case = new QCheckBox(QStringLiteral("Match case"), this);
    auto* previous = new QPushButton(QStringLiteral("Previous"), this);
    auto* next = new QPushButton(QStringLiteral("Next"), this);
    previous->setToolTip(folvane::shortcut_list::tooltip_text(QStringLiteral("Find Previous")));
    next->setToolTip(folvane::shortcut_list::tooltip_text(QStringLiteral("Find Next")));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("findStatus"));
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("findCount"));
    // Set on every step: plain text spares the rich-text guess each time.
    count->setTextFormat(Qt::PlainText);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close (Esc)"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    layout->addWidget(input, 1);
    layout->addWidget(match_case);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(status);
    layout->addWidget(count);
    layout->addWidget(close);

    // Return steps on, Shift+Return back; the line edit's returnPressed can't tell them apart.
    input->installEventFilter(this);
    connect(input, &QLineEdit::textChanged, this, &FindBar::_on_text_changed);
    connect(match_case, &QCheckBox::stateChanged, this, &FindBar::find_next);
    connect(previous, &QPushButton::clicked, this, &FindBar::find_previous);
    connect(next, &QPushButton::clicked, this, &FindBar::find_next);
    connect(close, &QToolButton::clicked, this, &FindBar::close_bar);
    _counting.setSingleShot(true);
    _counting.setInterval(0);
    connect(&_counting, &QTimer::timeout, this, &FindBar::_count_on);

    // Only the matches in view are marked, so the marks follow the view.
    connect(_viewer->verticalScrollBar(), &QScrollBar::valueChanged, this, &FindBar::_show_matches);
    connect(_viewer->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &FindBar::_show_matches);
    // The range grows as Qt lays out a large page in steps.
    connect(_viewer->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FindBar::_show_matches);
    _viewer->viewport()->installEventFilter(this);
    // Also emitted when a new page is set, in place or as a new document.
    connect(_viewer, &QTextBrowser::textChanged, this, &FindBar::_on_page_changed);
}

void FindBar::open_bar() {
    _show_bar();
    _find(false);
}

void FindBar::close_bar() {
    _counting.stop();
    _clear_selection();
    status->clear();
    hide();
    _show_matches();
    _matches.clear();
    _viewer->setFocus();
}

void FindBar::find_next() {
    _step(false);
}

void FindBar::find_previous() {
    _step(true);
}

void FindBar::set_closed_sections(std::vector<ClosedSection> sections) {
    _matches.set_closed_sections(std::move(sections));
    _marked = {};
    if (!isHidden() && !input->text().isEmpty()) _show_matches();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_bar();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the viewer is torn down its viewport still sends events, and the
    // viewer can no longer be asked for it.
    if (event->type() == QEvent::Resize && watched == _viewer->viewport()) {
        _marked = {};  // the lines wrap anew
        _show_matches();
    }
    if (event->type() == QEvent::KeyPress && watched == input) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            _find(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::_show_bar() {
    show();
    input->setFocus();
    input->selectAll();
}

void FindBar::_step(bool backward) {
    if (isHidden()) _show_bar();
    _find(backward);
}

// Steps over the counted matches rather than with the viewer's search: the count then names
// the match selected, a match in a closed section is reached like any other, and the view
// scrolls once, to where the match shows with the lines before it.
void FindBar::_find(bool backward, bool in_place) {
    if (input->text().isEmpty()) {
        status->clear();
        _show_matches();
        return;
    }
    _count_matches();
    // Before the count is complete a step searches the text beyond it. A closed section's
    // matches are reached by their numbers, which need the count up to there.
    if (!_matches.complete()) {
        const PageMatches::Match next =
            _matches.step_from(_search_start(backward, in_place), backward);
        if (next.start >= 0) {
            _land_on(next.start);
            return;
        }
        if (next.section_link.isEmpty()) {
            _report_miss();
            return;
        }
        _count_all();
    }
    std::size_t total = _matches.total();
    if (total == 0) {
        _report_miss();
        return;
    }
    // Matches are numbered from 1 in page order; past either end the search wraps silently.
    const std::size_t before = _matches.matches_before(_search_start(backward, in_place));
    std::size_t number = backward ? (before == 0 ? total : before) : before % total + 1;
    PageMatches::Match match = _matches.match(number);
    // Opening a section keeps every match's number, so the same number then names the match in
    // the opened section, or the closed section nested in it that holds it.
    while (match.start < 0 && !match.section_link.isEmpty()) {
        const QString link = match.section_link;
        emit section_wanted(QUrl(link));
        _count_all();
        total = _matches.total();
        if (total == 0) break;
        match = _matches.match(std::min(number, total));
        if (match.section_link == link) break;  // it stayed closed
    }
    if (match.start < 0) {
        _report_miss();
        return;
    }
    _land_on(match.start);
}

void FindBar::_land_on(int start) {
    status->clear();
    _select(start);
    _stepped_to = {_viewer->textCursor().position(), _viewer->verticalScrollBar()->value(),
                   _viewer->horizontalScrollBar()->value(), _matches.generation()};
    _show_matches();
}

// A typo mustn't cost the reader their place: nothing scrolls, and the next search starts
// from what is on screen.
void FindBar::_report_miss() {
    status->setText(QStringLiteral("No matches"));
    _clear_selection(true);
    _stepped_to = {};
    _show_matches();
}

// A match wholly in view is selected where it is; any other lands a third down the view, with
// the lines before it above. setTextCursor alone would put it on the view's last line.
void FindBar::_select(int start) {
    QTextCursor match(_viewer->document());
    match.setPosition(start);
    const QRect first_line = _viewer->cursorRect(match);
    match.setPosition(start + _matches.length(), QTextCursor::KeepAnchor);
    const QRect last_line = _viewer->cursorRect(match);
    const QRect view = _viewer->viewport()->rect();
    if (first_line.top() < view.top() || last_line.bottom() > view.bottom()) {
        QScrollBar* vertical = _viewer->verticalScrollBar();
        const int target = vertical->value() + first_line.top() - view.height() / 3;
        // On a large page Qt lays out in steps, and the scroll range follows from a timer: the
        // page is laid out a screen past the target and the range set from it at once.
        if (target > vertical->maximum()) {
            QTextDocument* const page = _viewer->document();
            const double laid_out = folvane::lay_out_down_to(*page, target + view.height());
            emit page->documentLayout()->documentSizeChanged(QSizeF(page->textWidth(), laid_out));
        }
        vertical->setValue(target);
    }
    _viewer->setTextCursor(match);
}

// The viewer's cursor stays where the user last clicked while the page scrolls; a search from
// there would jump away from what the reader sees. Off screen, it starts from the view's edge.
int FindBar::_search_start(bool backward, bool in_place) const {
    const QTextCursor cursor = _viewer->textCursor();
    const int from = backward || in_place ? cursor.selectionStart() : cursor.selectionEnd();
    // Where the last step left the cursor, and the view not scrolled since: in view, as that
    // step scrolled it there. Saves laying out the cursor's line on every step.
    if (_stepped_to == StepEnd{cursor.position(), _viewer->verticalScrollBar()->value(),
                               _viewer->horizontalScrollBar()->value(), _matches.generation()})
        return from;
    if (_viewer->cursorRect(cursor).intersects(_viewer->viewport()->rect())) return from;
    return _view_edge(backward);
}

// The start of the first whole line in view, or the end of the last.
int FindBar::_view_edge(bool backward) const {
    const QRect view = _viewer->viewport()->rect();
    QTextCursor edge(_viewer->document());
    edge.setPosition(
        folvane::first_position_on_line(*_viewer, backward ? view.bottom() : view.top()));
    if (backward) edge.movePosition(QTextCursor::EndOfLine);
    const QRect line = _viewer->cursorRect(edge);
    if (!backward && line.top() < view.top()) edge.movePosition(QTextCursor::Down);
    if (backward && line.bottom() > view.bottom()) edge.movePosition(QTextCursor::Up);
    return edge.position();
}

// Drops the selection without scrolling. `to_start`: the cursor goes back to where the match
// began, so that the text typed back finds that match again.
void FindBar::_clear_selection(bool to_start) {
    QTextCursor cursor = _viewer->textCursor();
    if (!cursor.hasSelection()) return;
    cursor.setPosition(to_start ? cursor.selectionStart() : cursor.position());
    const QRect view = _viewer->viewport()->rect();
    const QRect line = _viewer->cursorRect(cursor);
    // A cursor off screen moves into the view: set where it is, Qt would scroll to it.
    if (line.top() < view.top() || line.bottom() > view.bottom())
        cursor.setPosition(_view_edge(false));
    _set_cursor_in_place(cursor);
}

// setTextCursor scrolls the cursor into view; the callers' cursors are in view already, and
// this keeps the page still where Qt's idea of "in view" differs by a pixel.
void FindBar::_set_cursor_in_place(const QTextCursor& cursor) {
    QScrollBar* vertical = _viewer->verticalScrollBar();
    QScrollBar* horizontal = _viewer->horizontalScrollBar();
    const int scrolled_y = vertical->value();
    const int scrolled_x = horizontal->value();
    _viewer->setTextCursor(cursor);
    vertical->setValue(scrolled_y);
    horizontal->setValue(scrolled_x);
}

void FindBar::_on_text_changed(const QString& text) {
    if (!text.isEmpty()) {
        // The match grows in place while it still matches, instead of skipping past itself.
        _find(false, true);
        return;
    }
    _clear_selection();
    status->clear();
    _show_matches();
}

// Begins a count when the page, the text or the case rule changed, with its first step: most
// pages are counted whole at once. A longer count goes on over later turns.
void FindBar::_count_matches() {
    const unsigned counted = _matches.generation();
    _matches.begin(*_viewer->document(), input->text(),
                   match_case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (_matches.generation() != counted) _matches.count_more(COUNT_STEP_CHARACTERS);
    if (!_matches.complete() && !_counting.isActive()) _counting.start();
}

void FindBar::_count_all() {
    _count_matches();
    _matches.count_more(std::numeric_limits<qsizetype>::max());
}

void FindBar::_count_on() {
    if (isHidden() || input->text().isEmpty()) return;
    _count_matches();
    if (!_matches.count_more(COUNT_STEP_CHARACTERS)) _counting.start();
    _show_matches();
}

void FindBar::_on_page_changed() {
    _matches.page_changed();
    _marked = {};
    if (marks) marks->clear();
    if (!isHidden() && !input->text().isEmpty()) _show_matches();
}

// Sized once per count for its widest text: a label that keeps its size doesn't make the window
// lay itself out again on every step.
void FindBar::_size_count_label(std::size_t total) {
    const std::pair sized_for{_matches.generation(),
                              total == 0 ? 0 : QString::number(total).size()};
    if (_count_sized_for == sized_for) return;
    _count_sized_for = sized_for;
    const QString widest_number(sized_for.second, QLatin1Char('8'));
    const QFontMetrics metrics = count->fontMetrics();
    const int text_width =
        total == 0
            ? 0
            : std::max(metrics.horizontalAdvance(widest_number + " of " + widest_number + "+"),
                       metrics.horizontalAdvance(widest_number + "+ matches"));
    const QMargins margins = count->contentsMargins();
    count->setFixedSize(text_width + margins.left() + margins.right() + 2 * count->margin(),
                        metrics.height() + margins.top() + margins.bottom() + 2 * count->margin());
}

// Once per turn of the event loop, before the repaint (posted at low priority): a held Return
// steps many times between two paints, and marking and counting cost as much as a step's
// search.
void FindBar::_show_matches() {
    // Taking the marks away costs nothing and mustn't wait.
    if (isHidden() || input->text().isEmpty()) {
        _mark_matches();
        return;
    }
    if (_marks_posted) return;
    _marks_posted = true;
    QMetaObject::invokeMethod(this, &FindBar::_mark_matches, Qt::QueuedConnection);
}

void FindBar::_mark_matches() {
    _marks_posted = false;
    const bool showing = !isHidden() && !input->text().isEmpty();
    if (!showing) {
        if (marks) marks->clear();
        _marked = {};
        count->clear();
        return;
    }
    _count_matches();
    const QTextCursor selected = _viewer->textCursor();
    const int selected_start =
        selected.selectionEnd() - selected.selectionStart() == _matches.length()
            ? selected.selectionStart()
            : -1;
    // Past what is counted so far the selected match has no number yet.
    const int current = selected_start >= 0 && selected_start < _matches.counted_to()
                            ? _matches.number_of(selected_start)
                            : 0;
    _size_count_label(_matches.total());
    count->setText(count_text(current, _matches.total(), _matches.complete()));

    // The selected match has no mark: it shows in the viewer's selection colours. While the
    // view stays inside the marked band, stepping and scrolling set only that.
    if (!marks) return;
    // As far as Qt has laid out the page, which the scroll range follows: asking the layout for
    // the page's size would lay out all of it at once (minutes on the largest), where Qt
    // otherwise does it in steps. A band that reached past the laid-out part is marked again as
    // the layout grows into it.
    QScrollBar* vertical = _viewer->verticalScrollBar();
    const double laid_out = vertical->maximum() + vertical->pageStep();
    const double view_top = vertical->value();
    const double view_height = _viewer->viewport()->height();
    const double band_bottom = view_top + 2 * view_height;
    const int length = _matches.length();
    // The band's matches beyond the count are searched for, so its progress changes nothing.
    if (_marked.generation != _matches.generation() ||
        _marked.laid_out_bottom != std::min(_marked.bottom, laid_out) || view_top < _marked.top ||
        view_top + view_height > _marked.bottom) {
        _marked = {_matches.generation(), std::max(0.0, view_top - view_height), band_bottom,
                   std::min(band_bottom, laid_out)};
        // The band's lines, in the viewport's coordinates (beyond it, which the hit test takes).
        _marked.first =
            folvane::first_position_on_line(*_viewer, static_cast<int>(_marked.top - view_top)) -
            length;
        _marked.last = folvane::position_not_before_line(
            *_viewer, static_cast<int>(_marked.bottom - view_top));
        marks->set_marks(_matches.starts_between(_marked.first, _marked.last), length);
    }
    marks->set_unmarked(selected_start);
}
