#include "find_bar.h"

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
#include <algorithm>

#include "page_position.h"

namespace {

// Every match in view shows in this, the selected one in the viewer's selection colours. The
// text colour is set too, so the marks stay readable on a dark page.
const QColor MATCH_BACKGROUND(0xff, 0xec, 0x99);
const QColor MATCH_TEXT(0x1f, 0x23, 0x28);

QString count_text(int number, std::size_t total) {
    if (total == 0) return QString();
    if (number > 0) return QStringLiteral("%1 of %2").arg(number).arg(total);
    return total == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(total);
}

}  // namespace

FindBar::FindBar(QTextBrowser* viewer, QWidget* parent) : QWidget(parent), _viewer(viewer) {
    // A plain QWidget subclass ignores the style sheet's background and border without this.
    setAttribute(Qt::WA_StyledBackground);

    input = new QLineEdit(this);
    input->setPlaceholderText(QStringLiteral("Find in document\u2026"));
    match_case = new QCheckBox(QStringLiteral("Match case"), this);
    auto* previous = new QPushButton(QStringLiteral("Previous"), this);
    auto* next = new QPushButton(QStringLiteral("Next"), this);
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

    connect(input, &QLineEdit::returnPressed, this, &FindBar::find_next);
    connect(input, &QLineEdit::textChanged, this, &FindBar::_on_text_changed);
    connect(match_case, &QCheckBox::stateChanged, this, &FindBar::find_next);
    connect(previous, &QPushButton::clicked, this, &FindBar::find_previous);
    connect(next, &QPushButton::clicked, this, &FindBar::find_next);
    connect(close, &QToolButton::clicked, this, &FindBar::close_bar);

    // Only the matches in view are marked, so the marks follow the view.
    connect(_viewer->verticalScrollBar(), &QScrollBar::valueChanged, this, &FindBar::_show_matches);
    connect(_viewer->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &FindBar::_show_matches);
    // The range grows as Qt lays out a large page in steps.
    connect(_viewer->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FindBar::_show_matches);
    _viewer->viewport()->installEventFilter(this);
    // When the viewer is torn down its viewport goes before its page, and by then the viewer
    // can't be asked for its marks: a page destroyed after that is no concern of ours.
    connect(_viewer->viewport(), &QObject::destroyed, this, [this] { disconnect(_page_watch); });
    // Also emitted when a new page is set, in place or as a new document.
    connect(_viewer, &QTextBrowser::textChanged, this, &FindBar::_on_page_changed);
    _watch_page();
}

// Qt keeps a viewer's extra selections when its document is replaced, and touches their
// cursors the next time any are set; once that document is deleted, that crashes. So the
// marks go with their page.
void FindBar::_watch_page() {
    QTextDocument* page = _viewer->document();
    if (page == _watched_page) return;
    disconnect(_page_watch);
    _watched_page = page;
    _page_watch = connect(page, &QObject::destroyed, this, [this] {
        _watched_page = nullptr;
        if (!_viewer->extraSelections().isEmpty()) _viewer->setExtraSelections({});
        _marked = {};
    });
}

void FindBar::open_bar() {
    show();
    input->setFocus();
    input->selectAll();
    if (!input->text().isEmpty()) find_next();
}

void FindBar::close_bar() {
    _clear_selection();
    status->clear();
    hide();
    _show_matches();
    _matches.clear();
    _viewer->setFocus();
}

void FindBar::find_next() {
    _find(false);
}

void FindBar::find_previous() {
    _find(true);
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
    return QWidget::eventFilter(watched, event);
}

QTextDocument::FindFlags FindBar::_flags(bool backward) const {
    QTextDocument::FindFlags flags;
    if (match_case->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    if (backward) flags |= QTextDocument::FindBackward;
    return flags;
}

void FindBar::_find(bool backward) {
    const QString text = input->text();
    if (text.isEmpty()) {
        status->clear();
        _show_matches();
        return;
    }
    QScrollBar* vertical = _viewer->verticalScrollBar();
    QScrollBar* horizontal = _viewer->horizontalScrollBar();
    const int scrolled_y = vertical->value();
    const int scrolled_x = horizontal->value();

    _count_matches();
    const bool page_has_match = !_matches.starts().empty();
    _start_in_view(backward);
    const QTextDocument::FindFlags flags = _flags(backward);
    bool found = page_has_match && _viewer->find(text, flags);
    if (!found) {
        // Wrap silently: restart from the far end; when this search fails too, the cursor is
        // left there with nothing selected.
        QTextCursor cursor = _viewer->textCursor();
        // Begun at the far end with nothing selected, the search has already seen the whole
        // page; on a large page a second pass would double the cost of every miss.
        const bool searched_all =
            !page_has_match ||
            (!cursor.hasSelection() && (backward ? cursor.atEnd() : cursor.atStart()));
        cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        _viewer->setTextCursor(cursor);
        found = !searched_all && _viewer->find(text, flags);
        if (!found) {
            // A typo mustn't cost the reader their place.
            vertical->setValue(scrolled_y);
            horizontal->setValue(scrolled_x);
        }
    }
    status->setText(found ? QString() : QStringLiteral("No matches"));
    _stepped_to = {};
    if (found) {
        _stepped_to = {_viewer->textCursor().position(), vertical->value(), horizontal->value(),
                       _matches.generation()};
    }
    _show_matches();
}

// The viewer's cursor stays where the user last clicked while the page scrolls; a search from
// there would jump away from what the reader sees. Off screen, it starts from the view's edge.
void FindBar::_start_in_view(bool backward) {
    // Where the last step left the cursor, and the view not scrolled since: in view, as that
    // step scrolled it there. Saves laying out the cursor's line on every step.
    const QTextCursor cursor = _viewer->textCursor();
    if (_stepped_to == StepEnd{cursor.position(), _viewer->verticalScrollBar()->value(),
                               _viewer->horizontalScrollBar()->value(), _matches.generation()})
        return;
    const QRect view = _viewer->viewport()->rect();
    if (_viewer->cursorRect(cursor).intersects(view)) return;
    QTextCursor edge(_viewer->document());
    edge.setPosition(
        folvane::first_position_on_line(*_viewer, backward ? view.bottom() : view.top()));
    if (backward) edge.movePosition(QTextCursor::EndOfLine);
    // From the first (last) whole line: setting the cursor in a line the edge cuts through
    // would scroll that line into view.
    const QRect line = _viewer->cursorRect(edge);
    if (!backward && line.top() < view.top()) edge.movePosition(QTextCursor::Down);
    if (backward && line.bottom() > view.bottom()) edge.movePosition(QTextCursor::Up);
    _viewer->setTextCursor(edge);
}

void FindBar::_clear_selection() {
    QTextCursor cursor = _viewer->textCursor();
    cursor.clearSelection();
    _viewer->setTextCursor(cursor);
}

void FindBar::_on_text_changed(const QString& text) {
    if (!text.isEmpty()) {
        // The match grows in place while it still matches, instead of skipping past itself.
        QTextCursor cursor = _viewer->textCursor();
        if (cursor.hasSelection()) {
            cursor.setPosition(cursor.selectionStart());
            _viewer->setTextCursor(cursor);
        }
        _find(false);
        return;
    }
    _clear_selection();
    status->clear();
    _show_matches();
}

void FindBar::_count_matches() {
    _matches.update(*_viewer->document(), input->text(),
                    match_case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void FindBar::_on_page_changed() {
    _watch_page();
    _matches.page_changed();
    _marked = {};
    if (!isHidden() && !input->text().isEmpty()) _show_matches();
}

// Sized once per count for its widest text: a label that keeps its size doesn't make the window
// lay itself out again on every step.
void FindBar::_size_count_label(std::size_t total) {
    if (_count_sized_for == _matches.generation()) return;
    _count_sized_for = _matches.generation();
    const QString widest_number(QString::number(total).size(), QLatin1Char('8'));
    const QFontMetrics metrics = count->fontMetrics();
    const int text_width =
        total == 0 ? 0
                   : std::max(metrics.horizontalAdvance(widest_number + " of " + widest_number),
                              metrics.horizontalAdvance(widest_number + " matches"));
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
        if (_marked != MarkedBand{}) _viewer->setExtraSelections({});
        _marked = {};
        count->clear();
        return;
    }
    _count_matches();
    const std::vector<int>& starts = _matches.starts();
    const QTextCursor selected = _viewer->textCursor();
    const int current = selected.selectionEnd() - selected.selectionStart() == _matches.length()
                            ? _matches.number_of(selected.selectionStart())
                            : 0;
    _size_count_label(starts.size());
    count->setText(count_text(current, starts.size()));

    // The selected match needs no mark of its own: the viewer's selection is drawn over the
    // marks. While the view stays inside the marked band, stepping and scrolling set nothing.
    _watch_page();
    // As far as Qt has laid out the page, which the scroll range follows: asking the layout for
    // the page's size would lay out all of it at once (minutes on the largest), where Qt
    // otherwise does it in steps. A band that reached past the laid-out part is marked again as
    // the layout grows into it.
    QScrollBar* vertical = _viewer->verticalScrollBar();
    const double laid_out = vertical->maximum() + vertical->pageStep();
    const double view_top = vertical->value();
    const double view_height = _viewer->viewport()->height();
    const double band_bottom = view_top + 2 * view_height;
    if (_marked.generation == _matches.generation() &&
        _marked.laid_out_bottom == std::min(_marked.bottom, laid_out) && view_top >= _marked.top &&
        view_top + view_height <= _marked.bottom)
        return;
    _marked = {_matches.generation(), std::max(0.0, view_top - view_height), band_bottom,
               std::min(band_bottom, laid_out)};
    const int length = _matches.length();
    // The band's lines, in the viewport's coordinates (beyond it, which the hit test takes).
    const int first =
        folvane::first_position_on_line(*_viewer, static_cast<int>(_marked.top - view_top)) -
        length;
    const int last =
        folvane::position_not_before_line(*_viewer, static_cast<int>(_marked.bottom - view_top));

    QTextCharFormat pale;
    pale.setBackground(MATCH_BACKGROUND);
    pale.setForeground(MATCH_TEXT);
    QList<QTextEdit::ExtraSelection> marks;
    for (auto it = std::lower_bound(starts.begin(), starts.end(), first);
         it != starts.end() && *it <= last; ++it) {
        QTextCursor cursor(_viewer->document());
        cursor.setPosition(*it);
        cursor.setPosition(*it + length, QTextCursor::KeepAnchor);
        marks.append({cursor, pale});
    }
    _viewer->setExtraSelections(marks);
}
