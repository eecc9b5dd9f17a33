#include "shown_document.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "background_render.h"
#include "busy_cursor.h"
#include "config.h"
#include "contents_pane.h"
#include "document_reader.h"
#include "find_bar.h"
#include "local_path.h"
#include "page_import.h"
#include "page_look.h"
#include "page_position.h"
#include "page_theme.h"
#include "qstring_utf8.h"
#include "shown_name.h"
#include "staged_relayout.h"
#include "staged_reload.h"

namespace folvane {
namespace {

constexpr std::string_view WELCOME_TEXT =
    "# Folvane\n"
    "\n"
    "A read-only Markdown viewer.\n"
    "\n"
    "- **Open** a file with `Ctrl+O`, or drag a `.md` file onto this window\n"
    "- Navigate using the **Contents** panel on the left\n"
    "- **Search** with `Ctrl+F`\n";

// Smaller documents render and import in one go about as fast as their first screen would.
constexpr std::size_t FIRST_SCREEN_MIN_DOCUMENT_BYTES = 200 * 1024;
// A smaller document read again in place renders in a few tens of milliseconds: its page
// changes in the turn that asked, as a details block toggled by a click should.
constexpr qint64 BACKGROUND_RENDER_MIN_BYTES = 256 * 1024;
// How long an open waits for a window shown a moment ago to be exposed.
constexpr qint64 EXPOSE_WAIT_MS = 500;

// Offsets below one pixel show the top, as the scroll bar holds whole pixels.
bool opens_at_top(std::optional<double> scroll_y) {
    return !scroll_y || !(*scroll_y >= 1.0);
}

// What find needs of the page's closed details blocks: the link of each one's summary line and
// what opening it shows.
std::vector<ClosedSection> closed_sections(const std::vector<renderer::ClosedDetails>& closed) {
    std::vector<ClosedSection> sections;
    sections.reserve(closed.size());
    const QString scheme = from_utf8(renderer::DETAILS_LINK_SCHEME);
    for (const renderer::ClosedDetails& block : closed) {
        sections.push_back({scheme + QLatin1Char(':') + QString::number(block.number),
                            from_utf8(block.body_html)});
    }
    return sections;
}

// Shows `page`, a document of the viewer's built apart, and hands back the one shown before.
std::unique_ptr<QTextDocument> swap_in(QTextBrowser& viewer, QTextDocument* page) {
    QTextDocument* const previous = viewer.document();
    page_look::fit_column(viewer, *page);
    // Made ours first: the viewer would delete the document it created at once.
    previous->setParent(nullptr);
    viewer.setDocument(page);
    return std::unique_ptr<QTextDocument>(previous);
}

// setHtml tears the old page down before it builds the new one, and tearing down a large page
// takes a good part of a second: going from a 10 MB document to a small one would pay that
// before the small one shows. So a page smaller than the one shown is built in a document of
// its own and swapped in, and the previous document is handed back to the caller to delete
// once the new page is on screen. A larger page goes through setHtml, so two large pages
// never have to fit in memory at once; one large enough to be imported in parts is built
// apart too, after the page shown is cleared.
std::unique_ptr<QTextDocument> show_page(QTextBrowser& viewer, const QString& html,
                                         bool own_document = false) {
    QTextDocument* const previous = viewer.document();
    const bool larger = previous->characterCount() <= html.size();
    const bool in_parts = page_import::imported_in_parts(html);
    if (!own_document && larger && !in_parts) {
        viewer.setHtml(html);
        return nullptr;
    }
    if (larger && in_parts) previous->clear();
    QTextDocument* const page = page_look::new_page(viewer);
    page_import::set_page(*page, html);
    return swap_in(viewer, page);
}

// Deleted after the viewer has repainted: the repaint request is posted at low priority, and
// so is the deletion, behind it.
void delete_after_repaint(std::unique_ptr<QTextDocument> document, QObject* parent) {
    if (!document) return;
    QTextDocument* const doomed = document.release();
    doomed->setParent(parent);
    QCoreApplication::postEvent(doomed, new QDeferredDeleteEvent, Qt::LowEventPriority);
}

// Relative image and link targets resolve against the document's folder; an empty folder
// (the welcome page) gives none.
void point_search_paths_at(QTextBrowser& viewer, const QString& base_dir) {
    viewer.setSearchPaths(base_dir.isEmpty() ? QStringList() : QStringList{base_dir});
}

}  // namespace

QString document_folder(const std::optional<QString>& path) {
    return path ? QFileInfo(*path).absolutePath() : QString();
}

ShownDocument::ShownDocument(QWidget& window, QTextBrowser& viewer, ContentsTree& contents,
                             QLabel& title, FindBar& find_bar, page_theme::Follower& theme,
                             std::optional<QString>& current_path,
                             std::optional<double>& pending_scroll_y)
    : _window(window),
      _viewer(viewer),
      _contents(contents),
      _title(title),
      _find_bar(find_bar),
      _theme(theme),
      _current_path(current_path),
      _pending_scroll_y(pending_scroll_y),
      _renders(std::make_unique<BackgroundRenders>()) {}

// Its page is the viewer's child: deleted here, before the window deletes the viewer. A render
// still running is left to finish alone.
ShownDocument::~ShownDocument() = default;

std::optional<QString> ShownDocument::show(const QString& path, std::optional<double> scroll_y,
                                           Way way) {
    const bool open = way == Way::open;
    // A reload still being rendered or imported would bring back a document older than this.
    _drop_pending();
    if (open) StagedRelayout::of(_viewer).cancel();
    if (!open && QFileInfo(path).size() >= BACKGROUND_RENDER_MIN_BYTES) {
        const QString base_dir = document_folder(path);
        const bool started =
            _renders->start(path, base_dir.toStdString(), _toggled_details,
                            [this, path, base_dir](renderer::RenderResult result) {
                                _rendered_in_place(path, base_dir, std::move(result));
                            });
        if (started) return std::nullopt;
    }
    BusyCursor busy;
    if (open) _paint_now();
    DocumentText document = read_document(path);
    if (!document.utf8) return document.error;
    const QString base_dir = document_folder(path);

    if (open) {
        if (!_current_path || !same_document(*_current_path, path)) _toggled_details.clear();
        if (entering) entering(path);
        _current_path = path;
    }
    if (open) _pending_scroll_y = scroll_y;
    // Read again in place, so it is on disk, whatever the title said while it was gone.
    show_title(path, false);

    const std::string_view text(document.utf8->constData(),
                                static_cast<std::size_t>(document.utf8->size()));
    // The first screen is the document's top: a page opening anywhere else would show the top
    // first and then jump. The page shown before stays until the place is ready.
    if (open && text.size() >= FIRST_SCREEN_MIN_DOCUMENT_BYTES && opens_at_top(scroll_y))
        _show_first_screen(text, base_dir);
    renderer::RenderResult result =
        renderer::render_with_details_toggled(text, base_dir.toStdString(), _toggled_details);
    // Qt's import is the peak of the process's memory; the source needn't be part of it.
    document.utf8.reset();
    if (!open) {
        _show_in_place(result, base_dir);
        return std::nullopt;
    }
    display(result, base_dir);
    populate_toc(result.toc);
    config::add_recent(path.toStdString());
    return std::nullopt;
}

void ShownDocument::_rendered_in_place(const QString& path, const QString& base_dir,
                                       renderer::RenderResult result) {
    // It was read, but may have gone while it rendered.
    show_title(path, !QFileInfo::exists(path));
    _show_in_place(result, base_dir);
}

void ShownDocument::_show_in_place(renderer::RenderResult& result, const QString& base_dir) {
    if (StagedReload::wanted(result)) {
        // The place and Contents row are taken at the swap, as the reader has them then.
        _pending_scroll_y.reset();
        point_search_paths_at(_viewer, base_dir);
        _staged_reload = std::make_unique<StagedReload>(_viewer, std::move(result));
        if (_reload_steps == nullptr) {
            _reload_steps = new QTimer(&_viewer);
            _reload_steps->setInterval(0);
            QObject::connect(_reload_steps, &QTimer::timeout, &_viewer,
                             [this] { _import_staged_reload(); });
        }
        _reload_steps->start();
        return;
    }
    const QTreeWidgetItem* const selected = _contents.currentItem();
    const QString selected_anchor =
        selected != nullptr ? selected->data(0, Qt::UserRole).toString() : QString();
    // The blocks above a toggled summary don't change, so the same offset keeps it where it
    // was; a shorter text ends at its end.
    _pending_scroll_y = _viewer.verticalScrollBar()->value();
    display(result, base_dir);
    populate_toc(result.toc);
    if (!selected_anchor.isEmpty()) _select_toc_row(selected_anchor);
}

void ShownDocument::_drop_pending() {
    _renders->drop();
    _staged_reload.reset();
}

void ShownDocument::reload_in_place() {
    // Nothing is reported: an editor may be half-way through a save, and the next change of
    // the file tries again.
    if (_current_path) show(*_current_path, std::nullopt, Way::in_place);
}

void ShownDocument::toggle_details(int number) {
    const auto found = std::find(_toggled_details.begin(), _toggled_details.end(), number);
    if (found != _toggled_details.end()) {
        _toggled_details.erase(found);
    } else {
        _toggled_details.push_back(number);
    }
    reload_in_place();
}

void ShownDocument::show_title(const QString& path, bool gone) {
    QString name = shown_name(QFileInfo(path).fileName());
    if (gone) name += QStringLiteral(" (deleted)");
    _title.setText(name);
    _title.setToolTip(shown_name(path));
    // Qt reads "[*]" in a window title as the unsaved-changes mark; "[*][*]" shows one "[*]".
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    _window.setWindowTitle(name + QStringLiteral(" \u2014 Folvane"));
}

void ShownDocument::_show_first_screen(std::string_view text, const QString& base_dir) {
    const std::optional<std::size_t> length = renderer::first_screen_length(text);
    if (!length) return;
    renderer::RenderResult first_screen = renderer::render_with_details_toggled(
        text.substr(0, *length), base_dir.toStdString(), _toggled_details);
    point_search_paths_at(_viewer, base_dir);
    std::unique_ptr<QTextDocument> previous = show_page(_viewer, from_utf8(first_screen.html));
    page_look::fit_column(_viewer);
    _theme.page_shown();
    populate_toc(first_screen.toc);
    _first_screen_shown = true;
    _window.repaint();
    // The page shown before may be large: gone before the whole document is imported.
    previous.reset();
}

void ShownDocument::_paint_now() {
    if (!_window.isVisible() || _window.isMinimized()) return;
    // Just shown (at start-up): until the window system exposes the window it stays black for
    // the whole open. Only events that aren't user input are handled while waiting for it.
    if (QWindow* const handle = _window.windowHandle(); handle != nullptr && !handle->isExposed()) {
        QTimer wake;  // wakes the wait below now and then to look at the clock
        wake.start(10);
        QElapsedTimer waited;
        waited.start();
        while (!handle->isExposed() && waited.elapsed() < EXPOSE_WAIT_MS) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
        }
    }
    // A repaint of the window leaves children that have nothing new alone; the page at least
    // is painted again, in case a dialog or menu was over it.
    _viewer.viewport()->update();
    _window.repaint();
}

void ShownDocument::display(renderer::RenderResult& result, const QString& base_dir) {
    point_search_paths_at(_viewer, base_dir);
    const QString page = from_utf8(result.html);
    // Qt's import of a large page is the peak of the process's memory; the UTF-8 copy of the
    // page needn't be part of it.
    std::string().swap(result.html);
    // Over a first screen the whole page is built apart, which Qt imports a little faster than
    // into the document it has just laid out and painted; the first screen is small, so it
    // goes at once.
    const bool over_first_screen = std::exchange(_first_screen_shown, false);
    std::unique_ptr<QTextDocument> previous = show_page(_viewer, page, over_first_screen);
    if (over_first_screen) previous.reset();
    _page_shown(result, std::move(previous));
}

void ShownDocument::_import_staged_reload() {
    if (!_staged_reload) {
        _reload_steps->stop();
        return;
    }
    if (!_staged_reload->step()) return;
    _reload_steps->stop();
    const std::unique_ptr<StagedReload> done = std::move(_staged_reload);
    const QTreeWidgetItem* const selected = _contents.currentItem();
    const QString selected_anchor =
        selected != nullptr ? selected->data(0, Qt::UserRole).toString() : QString();
    // Qt lays the new page out from its top: far down, down to the reader's offset is seconds
    // of work, spread over several turns under a picture of the page shown.
    const int offset = _viewer.verticalScrollBar()->value();
    StagedRelayout& relayout = StagedRelayout::of(_viewer);
    const bool held = relayout.hold_for_new_page();
    if (!held) _pending_scroll_y = offset;
    _page_shown(done->result(), swap_in(_viewer, done->release_page()));
    if (held) relayout.show_new_page_at(offset);
    populate_toc(done->result().toc);
    if (!selected_anchor.isEmpty()) _select_toc_row(selected_anchor);
}

void ShownDocument::_page_shown(const renderer::RenderResult& result,
                                std::unique_ptr<QTextDocument> previous) {
    _find_bar.set_closed_sections(closed_sections(result.closed_details));
    delete_after_repaint(std::move(previous), &_viewer);
    page_look::fit_column(_viewer);
    _theme.page_shown();
    _apply_pending_scroll();
}

void ShownDocument::_apply_pending_scroll() {
    if (!_pending_scroll_y) return;
    const double offset = *_pending_scroll_y;
    _pending_scroll_y.reset();

    // A long page is laid out lazily after setHtml, in steps, and until that finishes the scroll
    // bar's range is an estimate from what is laid out so far, announced from a zero timer. Lay
    // the page out down to the offset's screen and have the range estimated again, so it reaches
    // the offset before the offset is applied. Not the whole page: on a large one that takes
    // seconds, and a live reload restores the offset every time the file changes.
    const double whole = std::isnan(offset) ? 0.0 : std::trunc(offset);
    const double laid_out =
        lay_out_down_to(*_viewer.document(), whole + _viewer.viewport()->height());
    QAbstractTextDocumentLayout* layout = _viewer.document()->documentLayout();
    emit layout->documentSizeChanged(QSizeF(_viewer.document()->textWidth(), laid_out));

    QScrollBar* bar = _viewer.verticalScrollBar();
    bar->setValue(static_cast<int>(std::clamp(whole, static_cast<double>(bar->minimum()),
                                              static_cast<double>(bar->maximum()))));
}

void ShownDocument::show_welcome() {
    _drop_pending();
    _viewer.setHtml(from_utf8(renderer::render_markdown(WELCOME_TEXT, "").html));
    page_look::fit_column(_viewer);
    _theme.page_shown();
}

void ShownDocument::populate_toc(const std::vector<renderer::TocEntry>& toc) {
    _contents.clear();
    for (const renderer::TocEntry& entry : toc) _contents.addTopLevelItem(make_toc_item(entry));
    _contents.expandAll();
}

QTreeWidgetItem* ShownDocument::make_toc_item(const renderer::TocEntry& entry) {
    auto* item = new QTreeWidgetItem(QStringList{from_utf8(entry.title)});
    item->setData(0, Qt::UserRole, from_utf8(entry.anchor_id));
    for (const renderer::TocEntry& child : entry.children) item->addChild(make_toc_item(child));
    return item;
}

void ShownDocument::_select_toc_row(const QString& anchor) {
    for (QTreeWidgetItemIterator it(&_contents); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == anchor) {
            _contents.setCurrentItem(*it);
            return;
        }
    }
}

}  // namespace folvane
