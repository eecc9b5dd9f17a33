#include "find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>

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
    layout->addWidget(close);

    connect(input, &QLineEdit::returnPressed, this, &FindBar::find_next);
    connect(input, &QLineEdit::textChanged, this, &FindBar::_on_text_changed);
    connect(match_case, &QCheckBox::stateChanged, this, &FindBar::find_next);
    connect(previous, &QPushButton::clicked, this, &FindBar::find_previous);
    connect(next, &QPushButton::clicked, this, &FindBar::find_next);
    connect(close, &QToolButton::clicked, this, &FindBar::close_bar);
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
        return;
    }
    const QTextDocument::FindFlags flags = _flags(backward);
    if (_viewer->find(text, flags)) {
        status->clear();
        return;
    }
    // Wrap silently: restart from the far end; when this search fails too, the cursor is
    // left there with nothing selected.
    QTextCursor cursor = _viewer->textCursor();
    // Begun at the far end with nothing selected, the search has already seen the whole page;
    // on a large page a second pass would double the cost of every miss.
    const bool searched_all =
        !cursor.hasSelection() && (backward ? cursor.atEnd() : cursor.atStart());
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    _viewer->setTextCursor(cursor);
    const bool found = !searched_all && _viewer->find(text, flags);
    status->setText(found ? QString() : QStringLiteral("No matches"));
}

void FindBar::_clear_selection() {
    QTextCursor cursor = _viewer->textCursor();
    cursor.clearSelection();
    _viewer->setTextCursor(cursor);
}

void FindBar::_on_text_changed(const QString& text) {
    if (!text.isEmpty()) {
        _find(false);
        return;
    }
    _clear_selection();
    status->clear();
}
