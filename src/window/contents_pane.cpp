#include "contents_pane.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <unordered_map>

#include "page_position.h"

namespace folvane {
namespace {

// A heading becomes the section being read once it passes this share of the view's height.
constexpr int READING_LINE_DIVISOR = 8;
// A pane narrower than this (nearly shut) comes back at the width it had before.
constexpr int MIN_REMEMBERED_WIDTH = 40;

bool is_choose_key(const QKeyEvent& event) {
    if (event.modifiers() & ~Qt::KeypadModifier) return false;
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
           event.key() == Qt::Key_Space;
}

// Where in the view a heading has to be to start the section being read. Over the last screen
// of scrolling it moves down to the bottom of the view, so that the headings of short sections
// at the end, which can never rise that far, become current in turn, the last at the very end.
// Only on a page laid out to its end: before that the scroll range is an estimate.
int reading_line(const QTextBrowser& viewer) {
    const int height = viewer.viewport()->height();
    const int top_line = height / READING_LINE_DIVISOR;
    const QScrollBar* bar = viewer.verticalScrollBar();
    const QTextLayout* last = viewer.document()->lastBlock().layout();
    const int ramp = std::min(height, bar->maximum() - bar->minimum());
    if (ramp <= 0 || last == nullptr || last->lineCount() == 0) return top_line;
    const int into_ramp = bar->value() - (bar->maximum() - ramp);
    if (into_ramp <= 0) return top_line;
    // The bottom pixel row of the view, at the very end.
    const qint64 travel = static_cast<qint64>(height - 1 - top_line) * into_ramp / ramp;
    return top_line + static_cast<int>(travel);
}

}  // namespace

ContentsTree::ContentsTree(QWidget* parent) : QTreeWidget(parent) {}

void ContentsTree::reach_anchor(const QString& anchor) {
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == anchor) {
            emit row_reached(*it);
            return;
        }
    }
}

void ContentsTree::keyPressEvent(QKeyEvent* event) {
    if (is_choose_key(*event)) {
        if (QTreeWidgetItem* item = currentItem()) emit row_chosen(item);
        event->accept();
        return;
    }
    const QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* after = currentItem();
    if (after != nullptr && after != before) emit row_chosen(after);
}

bool ContentsTree::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        const int wanted = itemDelegateForIndex(index)->sizeHint(option, index).width();
        // Cut off by the column or, when the column is wider, by the pane's edge.
        const int shown = option.rect.intersected(viewport()->rect()).width();
        if (wanted > shown) {
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(),
                               viewport(), option.rect);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

ContentsFollower::ContentsFollower(ContentsTree* tree, QTextBrowser* viewer)
    : QObject(tree), _tree(tree), _viewer(viewer) {
    // Queued: while the scroll bar announces its value the viewer's hit test isn't yet in step
    // with it, and a burst of scrolling needs only one look.
    connect(_viewer->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ContentsFollower::_follow_soon);
    connect(_viewer, &QTextBrowser::textChanged, this, &ContentsFollower::_headings_changed);
    QAbstractItemModel* rows = _tree->model();
    connect(rows, &QAbstractItemModel::modelReset, this, &ContentsFollower::_headings_changed);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &ContentsFollower::_headings_changed);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &ContentsFollower::_headings_changed);
    connect(_tree, &QTreeWidget::itemClicked, this, &ContentsFollower::_keep_chosen);
    connect(_tree, &ContentsTree::row_chosen, this, &ContentsFollower::_keep_chosen);
    connect(_tree, &ContentsTree::row_reached, this, &ContentsFollower::_keep_chosen);
}

void ContentsFollower::_headings_changed() {
    _stale = true;
    _follow_soon();
}

// Once the page and its rows are both in place: a new page and its tree come one after the
// other, and each row arrives with a signal of its own.
void ContentsFollower::_follow_soon() {
    if (_follow_posted) return;
    _follow_posted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _follow_posted = false;
            _follow();
        },
        Qt::QueuedConnection);
}

// The scroll that the chosen row caused may show another section at the top (the heading
// sits near the page's end, or a short section follows it); the choice wins over it.
void ContentsFollower::_keep_chosen(QTreeWidgetItem* item) {
    const QPersistentModelIndex chosen(_tree->indexFromItem(item));
    QMetaObject::invokeMethod(
        this,
        [this, chosen] {
            QTreeWidgetItem* row = _tree->itemFromIndex(chosen);
            if (row == nullptr) return;
            _tree->setCurrentItem(row);
            _tree->scrollToItem(row);
        },
        Qt::QueuedConnection);
}

QTreeWidgetItem* ContentsFollower::section_in_view() {
    if (_stale) {
        _stale = false;
        _headings.clear();
        std::unordered_map<QString, QPersistentModelIndex> rows;
        for (QTreeWidgetItemIterator it(_tree); *it; ++it) {
            const QString anchor = (*it)->data(0, Qt::UserRole).toString();
            if (!anchor.isEmpty()) rows.try_emplace(anchor, _tree->indexFromItem(*it));
        }
        const auto add = [&](const QTextCharFormat& format, int position) {
            if (!format.isAnchor()) return;
            if (!_headings.empty() && _headings.back().first == position) return;
            for (const QString& name : format.anchorNames()) {
                const auto row = rows.find(name);
                if (row != rows.end()) _headings.emplace_back(position, row->second);
            }
        };
        // Only heading blocks carry the rows' anchors; the walk skips the rest of the page.
        const QTextDocument* page = _viewer->document();
        for (QTextBlock block = page->begin(); block.isValid() && !rows.empty();
             block = block.next()) {
            if (block.blockFormat().headingLevel() <= 0) continue;
            add(block.charFormat(), block.position());
            for (auto it = block.begin(); !it.atEnd(); ++it)
                add(it.fragment().charFormat(), block.position());
        }
        std::stable_sort(_headings.begin(), _headings.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    if (_headings.empty()) return nullptr;
    const int position = first_position_on_line(*_viewer, reading_line(*_viewer));
    const auto after =
        std::upper_bound(_headings.begin(), _headings.end(), position,
                         [](int at, const auto& heading) { return at < heading.first; });
    if (after == _headings.begin()) return nullptr;
    return _tree->itemFromIndex(std::prev(after)->second);
}

void ContentsFollower::_follow() {
    QTreeWidgetItem* section = section_in_view();
    if (section == _tree->currentItem()) return;
    if (section == nullptr) {
        _tree->setCurrentItem(nullptr);
        _tree->clearSelection();
        return;
    }
    _tree->setCurrentItem(section);
    _tree->scrollToItem(section);
}

PaneToggle::PaneToggle(QSplitter* splitter, int index, int default_width)
    : QObject(splitter), _splitter(splitter), _index(index), _width(default_width) {
    // The width a drag starts from is the one to come back to after a drag that shuts it.
    for (int handle = 1; handle < _splitter->count(); ++handle)
        _splitter->handle(handle)->installEventFilter(this);
}

bool PaneToggle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const int width = _splitter->sizes().value(_index);
        if (width >= MIN_REMEMBERED_WIDTH) _width = width;
    }
    return QObject::eventFilter(watched, event);
}

void PaneToggle::toggle() {
    QList<int> sizes = _splitter->sizes();
    int total = 0;
    for (int size : sizes) total += size;
    QWidget* pane = _splitter->widget(_index);
    const bool shown = pane->isVisible() && sizes.value(_index) > 0;
    const int neighbour = _index == 0 ? 1 : _index - 1;
    if (shown) {
        _width = sizes[_index];
        // The focus mustn't stay in a pane no one can see.
        if (pane->isAncestorOf(QApplication::focusWidget()))
            _splitter->widget(neighbour)->setFocus();
        sizes[neighbour] += sizes[_index];
        sizes[_index] = 0;
    } else {
        pane->show();
        const int width = std::min(_width, total / 2);
        sizes[_index] = width;
        sizes[neighbour] = std::max(0, sizes[neighbour] - width);
    }
    _splitter->setSizes(sizes);
}

void add_contents_behaviour(QWidget* window, ContentsTree* tree, QTextBrowser* viewer,
                            QSplitter* splitter, int pane_width) {
    new ContentsFollower(tree, viewer);
    auto* toggle = new PaneToggle(splitter, splitter->indexOf(tree->parentWidget()), pane_width);
    auto* shortcut = new QShortcut(CONTENTS_TOGGLE_KEY, window);
    QObject::connect(shortcut, &QShortcut::activated, toggle, &PaneToggle::toggle);
}

}  // namespace folvane
