#include "main_window.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "busy_cursor.h"
#include "config.h"
#include "contents_pane.h"
#include "document_reader.h"
#include "keyboard_focus.h"
#include "link_target.h"
#include "mail_client.h"
#include "multi_line_dialog.h"
#include "page_import.h"
#include "page_look.h"
#include "page_position.h"
#include "page_theme.h"
#include "page_view.h"
#include "shortcut_list.h"
#include "shown_name.h"
#include "window_style.h"
#include "window_view.h"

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
// How long an open waits for a window shown a moment ago to be exposed.
constexpr qint64 EXPOSE_WAIT_MS = 500;

// Offsets below one pixel show the top, as the scroll bar holds whole pixels.
bool opens_at_top(std::optional<double> scroll_y) {
    return !scroll_y || !(*scroll_y >= 1.0);
}

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

// The same walk QTextEdit::scrollToAnchor makes; that function scrolls to the top when the
// name is missing, so a link is only followed once its target is known to exist.
bool document_has_anchor(const QTextDocument& document, const QString& name) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextCharFormat block_format = block.charFormat();
        if (block_format.isAnchor() && block_format.anchorNames().contains(name)) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && format.anchorNames().contains(name)) return true;
        }
    }
    return false;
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
    auto* page = new QTextDocument(&viewer);
    page->setDocumentMargin(previous->documentMargin());
    page->setDefaultFont(previous->defaultFont());
    page->setDefaultStyleSheet(previous->defaultStyleSheet());
    page->setDefaultTextOption(previous->defaultTextOption());
    page->setIndentWidth(previous->indentWidth());
    page->setUseDesignMetrics(previous->useDesignMetrics());
    page->setUndoRedoEnabled(false);
    page_import::set_page(*page, html);
    page_look::fit_column(viewer, *page);
    // Made ours first: the viewer would delete the document it created at once.
    previous->setParent(nullptr);
    viewer.setDocument(page);
    return std::unique_ptr<QTextDocument>(previous);
}

// Deleted after the viewer has repainted: the repaint request is posted at low priority, and
// so is the deletion, behind it.
void delete_after_repaint(std::unique_ptr<QTextDocument> document, QObject* parent) {
    if (!document) return;
    QTextDocument* const doomed = document.release();
    doomed->setParent(parent);
    QCoreApplication::postEvent(doomed, new QDeferredDeleteEvent, Qt::LowEventPriority);
}

DesktopHooks default_desktop_hooks(QWidget* parent) {
    DesktopHooks hooks;
    hooks.show_critical = [parent](const QString& title, const QString& text) {
        QMessageBox::critical(parent, title, text);
    };
    hooks.show_information = [parent](const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
    };
    hooks.show_about = [parent](const QString& title, const QString& rich_text) {
        QMessageBox::about(parent, title, rich_text);
    };
    hooks.choose_file_to_open = [parent](const QString& caption, const QString& start_dir,
                                         const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, start_dir, filter);
    };
    hooks.ask_multi_line_text = [parent](const QString& title,
                                         const QString& label) -> std::optional<QString> {
        const std::unique_ptr<QInputDialog> dialog(new_multi_line_dialog(parent, title, label));
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        return dialog->textValue();
    };
    hooks.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    hooks.mail_client_available = [] { return mail_client_available(); };
    hooks.ask_print_settings = [parent](QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.choose_file_to_save = [parent](const QString& caption, const QString& proposed_path,
                                         const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, proposed_path, filter);
    };
    return hooks;
}

// Headings carry their id as a title only to keep Qt's import fast (see the renderer); as a
// tooltip it would just repeat the id. Titles written in the document still show.
class HeadingTitleFilter : public QObject {
public:
    explicit HeadingTitleFilter(QTextBrowser* viewer) : QObject(viewer), _viewer(viewer) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip && is_heading_title(static_cast<QHelpEvent*>(event))) {
            QToolTip::hideText();
            // Accepted, or the application hands it on to the viewer, which shows the title.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Qt gives the anchor to the heading's first letter only, the title to all of them.
    bool is_heading_title(const QHelpEvent* event) const {
        const QTextCursor cursor = _viewer->cursorForPosition(event->pos());
        const QString title = cursor.charFormat().toolTip();
        if (title.isEmpty()) return false;
        const QTextBlock block = cursor.block();
        const auto names = [&](const QTextCharFormat& format) {
            return format.isAnchor() && format.anchorNames().contains(title);
        };
        if (names(block.charFormat())) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (names(it.fragment().charFormat())) return true;
        }
        return false;
    }

    QTextBrowser* _viewer;
};

}  // namespace

MainWindow::MainWindow() : desktop(default_desktop_hooks(this)) {
    setWindowTitle(QStringLiteral("Folvane"));
    resize(1200, 800);
    setAcceptDrops(true);

    auto* contents = new ContentsTree(this);
    toc_tree = contents;
    toc_tree->setObjectName(QStringLiteral("tocTree"));
    toc_tree->setHeaderHidden(true);
    window_style::join_row_highlights(*toc_tree);
    connect(toc_tree, &QTreeWidget::itemClicked, this, &MainWindow::_on_toc_clicked);
    connect(contents, &ContentsTree::row_chosen, this,
            [this](QTreeWidgetItem* item) { _on_toc_clicked(item, 0); });

    viewer = new PageView(this);
    viewer->setOpenExternalLinks(true);
    // Every link goes through _on_anchor_clicked: the viewer never replaces the page itself,
    // and fragments are matched in the form the page's ids were written in.
    viewer->setOpenLinks(false);
    page_look::set_up_viewer(*viewer);
    // The Contents pane's border already separates the two; the viewer's own frame would
    // double it.
    viewer->setFrameShape(QFrame::NoFrame);
    connect(viewer, &QTextBrowser::anchorClicked, this, &MainWindow::_on_anchor_clicked);
    viewer->viewport()->installEventFilter(new HeadingTitleFilter(viewer));

    const config::WindowView view = config::load_window_view();
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    _splitter = splitter;
    splitter->addWidget(_build_toc_pane());
    splitter->addWidget(viewer);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    const int contents_width = window_view::contents_width(view);
    splitter->setSizes({contents_width, 1200 - contents_width});
    splitter->setHandleWidth(1);
    add_contents_behaviour(this, contents, viewer, splitter, contents_width);

    find_bar = new FindBar(viewer, this);
    find_bar->hide();
    // A match in a closed details block opens it, as a click on its summary does.
    connect(find_bar, &FindBar::section_wanted, this, &MainWindow::_on_anchor_clicked);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_app_bar(), 0);
    column->addWidget(find_bar, 0);
    column->addWidget(splitter, 1);
    setCentralWidget(central);

    setStyleSheet(window_style::style_sheet());
    _theme =
        new page_theme::Follower(this, viewer, page_theme::choice_from(config::get_page_theme()));
    _create_shortcuts();
    _create_navigation();
    _create_print_commands();
    shortcut_list::add_window_keys(*this);
    keyboard_focus::add_to(*this, viewer, toc_tree, findChild<QWidget*>(QStringLiteral("appBar")),
                           find_bar, [this] { return _theme->dark(); });
    page_look::keep_column_fitted(*viewer);
    _restore_view(view);
    _show_welcome();
    // So the page scrolls with PgDn, Space and the arrows from the start.
    viewer->setFocus();
}

QWidget* MainWindow::_build_toc_pane() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("tocPane"));
    pane->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("CONTENTS"), pane);
    header->setObjectName(QStringLiteral("tocHeader"));
    auto* divider = new QFrame(pane);
    divider->setObjectName(QStringLiteral("tocDivider"));
    divider->setFixedHeight(1);

    layout->addWidget(header);
    layout->addWidget(divider);
    layout->addWidget(toc_tree, 1);
    return pane;
}

std::optional<renderer::RenderResult> MainWindow::_render_file(const QString& path,
                                                               QString& error) const {
    DocumentText document = read_document(path);
    if (!document.utf8) {
        error = document.error;
        return std::nullopt;
    }
    const QByteArray& text = *document.utf8;
    return renderer::render_with_details_toggled(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
        QFileInfo(path).absolutePath().toStdString(), _toggled_details);
}

void MainWindow::load_file(const QString& path, std::optional<double> scroll_y) {
    BusyCursor busy;
    _paint_now();
    DocumentText document = read_document(path);
    if (!document.utf8) {
        busy.restore();
        desktop.show_critical(
            QStringLiteral("Folvane"),
            QStringLiteral("Could not open file:\n%1\n\n%2").arg(shown_name(path), document.error));
        return;
    }
    const QFileInfo info(path);
    const QString base_dir = info.absolutePath();

    _record_navigation(path);
    _current_path = path;
    _pending_scroll_y = scroll_y;
    _show_title(path, false);

    const std::string_view text(document.utf8->constData(),
                                static_cast<std::size_t>(document.utf8->size()));
    // The first screen is the document's top: a page opening anywhere else would show the top
    // first and then jump. The page shown before stays until the place is ready.
    if (text.size() >= FIRST_SCREEN_MIN_DOCUMENT_BYTES && opens_at_top(scroll_y))
        _show_first_screen(text, base_dir);
    renderer::RenderResult result =
        renderer::render_with_details_toggled(text, base_dir.toStdString(), _toggled_details);
    // Qt's import is the peak of the process's memory; the source needn't be part of it.
    document.utf8.reset();
    _display(result, base_dir);
    _populate_toc(result.toc);
    config::add_recent(path.toStdString());
}

void MainWindow::_show_title(const QString& path, bool gone) {
    QString name = shown_name(QFileInfo(path).fileName());
    if (gone) name += QStringLiteral(" (deleted)");
    title_label->setText(name);
    title_label->setToolTip(shown_name(path));
    // Qt reads "[*]" in a window title as the unsaved-changes mark; "[*][*]" shows one "[*]".
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(name + QStringLiteral(" \u2014 Folvane"));
}

void MainWindow::_show_first_screen(std::string_view text, const QString& base_dir) {
    const std::optional<std::size_t> length = renderer::first_screen_length(text);
    if (!length) return;
    renderer::RenderResult first_screen = renderer::render_with_details_toggled(
        text.substr(0, *length), base_dir.toStdString(), _toggled_details);
    viewer->setSearchPaths(base_dir.isEmpty() ? QStringList() : QStringList{base_dir});
    std::unique_ptr<QTextDocument> previous = show_page(*viewer, from_utf8(first_screen.html));
    page_look::fit_column(*viewer);
    _theme->page_shown();
    _populate_toc(first_screen.toc);
    _first_screen_shown = true;
    repaint();
    // The page shown before may be large: gone before the whole document is imported.
    previous.reset();
}

void MainWindow::_paint_now() {
    if (!isVisible() || isMinimized()) return;
    // Just shown (at start-up): until the window system exposes the window it stays black for
    // the whole open. Only events that aren't user input are handled while waiting for it.
    if (QWindow* const handle = windowHandle(); handle != nullptr && !handle->isExposed()) {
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
    viewer->viewport()->update();
    repaint();
}

void MainWindow::_display(renderer::RenderResult& result, const QString& base_dir) {
    viewer->setSearchPaths(base_dir.isEmpty() ? QStringList() : QStringList{base_dir});
    const QString page = from_utf8(result.html);
    // Qt's import of a large page is the peak of the process's memory; the UTF-8 copy of the
    // page needn't be part of it.
    std::string().swap(result.html);
    // Over a first screen the whole page is built apart, which Qt imports a little faster than
    // into the document it has just laid out and painted; the first screen is small, so it
    // goes at once.
    const bool over_first_screen = std::exchange(_first_screen_shown, false);
    std::unique_ptr<QTextDocument> previous = show_page(*viewer, page, over_first_screen);
    find_bar->set_closed_sections(closed_sections(result.closed_details));
    if (over_first_screen) previous.reset();
    delete_after_repaint(std::move(previous), viewer);
    page_look::fit_column(*viewer);
    _theme->page_shown();
    _apply_pending_scroll();
}

void MainWindow::_apply_pending_scroll() {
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
        lay_out_down_to(*viewer->document(), whole + viewer->viewport()->height());
    QAbstractTextDocumentLayout* layout = viewer->document()->documentLayout();
    emit layout->documentSizeChanged(QSizeF(viewer->document()->textWidth(), laid_out));

    QScrollBar* bar = viewer->verticalScrollBar();
    bar->setValue(static_cast<int>(std::clamp(whole, static_cast<double>(bar->minimum()),
                                              static_cast<double>(bar->maximum()))));
}

void MainWindow::_show_welcome() {
    viewer->setHtml(from_utf8(renderer::render_markdown(WELCOME_TEXT, "").html));
    page_look::fit_column(*viewer);
    _theme->page_shown();
}

void MainWindow::_reload_current() {
    if (!_current_path) return;
    const QString path = *_current_path;
    // As a browser's reload: the reader stays where they were (the end, if the text got shorter).
    load_file(path, viewer->verticalScrollBar()->value());
}

void MainWindow::_populate_toc(const std::vector<renderer::TocEntry>& toc) {
    toc_tree->clear();
    for (const renderer::TocEntry& entry : toc) toc_tree->addTopLevelItem(_make_toc_item(entry));
    toc_tree->expandAll();
}

QTreeWidgetItem* MainWindow::_make_toc_item(const renderer::TocEntry& entry) {
    auto* item = new QTreeWidgetItem(QStringList{from_utf8(entry.title)});
    item->setData(0, Qt::UserRole, from_utf8(entry.anchor_id));
    for (const renderer::TocEntry& child : entry.children) item->addChild(_make_toc_item(child));
    return item;
}

void MainWindow::_on_toc_clicked(QTreeWidgetItem* item, int /*column*/) {
    const QString anchor = item->data(0, Qt::UserRole).toString();
    if (anchor.isEmpty()) return;
    viewer->scrollToAnchor(anchor);
}

void MainWindow::_scroll_to_fragment(const QUrl& url) {
    // QUrl hands the fragment over decoded, but ids written by the converter may hold the
    // percent-encoded form (footnote labels with non-ASCII letters), so try both.
    for (const QString& name :
         {url.fragment(QUrl::FullyDecoded), url.fragment(QUrl::FullyEncoded)}) {
        if (!name.isEmpty() && document_has_anchor(*viewer->document(), name)) {
            viewer->scrollToAnchor(name);
            // Near the page's end, or over a short section, the section at the reading line
            // would be another one.
            static_cast<ContentsTree*>(toc_tree)->reach_anchor(name);
            return;
        }
    }
}

std::optional<QString> MainWindow::_dropped_markdown_path(const QDropEvent* event) const {
    const QMimeData* mime = event->mimeData();
    if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (has_markdown_suffix(path)) return path;
    }
    return std::nullopt;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (_dropped_markdown_path(event)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = _dropped_markdown_path(event);
    if (!path) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    load_file(*path);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && find_bar->isVisible()) {
        find_bar->close_bar();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    _remember_view();
    if (_current_path) {
        config::save_last_session(_current_path->toStdString(),
                                  static_cast<double>(viewer->verticalScrollBar()->value()));
    }
    QMainWindow::closeEvent(event);
}

void open_initial_document(MainWindow& window, const QStringList& arguments) {
    // "--" ends the options, as for any command; the name after it may start with a dash.
    const qsizetype first = arguments.size() > 1 && arguments.at(1) == QLatin1String("--") ? 2 : 1;
    if (arguments.size() > first) {
        const QFileInfo given(arguments.at(first));
        if (given.isFile()) {
            window.load_file(arguments.at(first));
            return;
        }
        // Start-up goes on as if there were no argument, but whoever typed it hears why.
        const char* why = !given.exists() ? "The file does not exist."
                          : given.isDir() ? "This is a folder, not a file."
                                          : "This is not a regular file.";
        std::fprintf(stderr, "Folvane: could not open %s: %s\n",
                     shown_name(arguments.at(first)).toLocal8Bit().constData(), why);
        std::fflush(stderr);
    }
    if (!config::get_reopen_on_startup()) return;
    if (const auto session = config::load_last_session()) {
        window.load_file(from_utf8(session->first), session->second);
    }
}

}  // namespace folvane
