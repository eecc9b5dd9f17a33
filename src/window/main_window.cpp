#include "main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "code_copy.h"
#include "config.h"
#include "contents_pane.h"
#include "keyboard_focus.h"
#include "link_target.h"
#include "page_look.h"
#include "page_position.h"
#include "page_theme.h"
#include "page_view.h"
#include "qstring_utf8.h"
#include "shortcut_list.h"
#include "shown_document.h"
#include "shown_name.h"
#include "window_look.h"
#include "window_view.h"

namespace folvane {

MainWindow::~MainWindow() = default;

MainWindow::MainWindow() : desktop(default_desktop_hooks(this)) {
    setWindowTitle(QStringLiteral("Folvane"));
    resize(1200, 800);
    setAcceptDrops(true);

    auto* contents = new ContentsTree(this);
    toc_tree = contents;
    toc_tree->setObjectName(QStringLiteral("tocTree"));
    toc_tree->setHeaderHidden(true);
    window_look::shape_contents_rows(*toc_tree);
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
    // Made with the rest of the window, so the window's look reaches it.
    new code_copy::CopyButton(viewer);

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

    window_look::apply(*this, false);
    _theme =
        new page_theme::Follower(this, viewer, page_theme::choice_from(config::get_page_theme()));
    _document = std::make_unique<ShownDocument>(*this, *viewer, *contents, *title_label, *find_bar,
                                                *_theme, _current_path, _pending_scroll_y);
    _document->entering = [this](const QString& path) { _record_navigation(path); };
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
    auto* pane = new window_look::Pane(this, Qt::RightEdge);
    pane->setObjectName(QStringLiteral("tocPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("CONTENTS"), pane);
    header->setObjectName(QStringLiteral("tocHeader"));
    window_look::shape_contents_header(*header);
    auto* divider = new QFrame(pane);
    divider->setObjectName(QStringLiteral("tocDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);

    layout->addWidget(header);
    layout->addWidget(divider);
    auto* tree_inset = new QVBoxLayout;
    tree_inset->setContentsMargins(window_look::TREE_INSET, window_look::TREE_INSET,
                                   window_look::TREE_INSET, window_look::TREE_INSET);
    tree_inset->addWidget(toc_tree);
    layout->addLayout(tree_inset, 1);
    return pane;
}

void MainWindow::load_file(const QString& path, std::optional<double> scroll_y) {
    const std::optional<QString> error = _document->show(path, scroll_y, ShownDocument::Way::open);
    if (error) {
        desktop.show_critical(
            QStringLiteral("Folvane"),
            QStringLiteral("Could not open file:\n%1\n\n%2").arg(shown_name(path), *error));
    }
}

void MainWindow::_show_welcome() {
    _document->show_welcome();
}

void MainWindow::_reload_current() {
    if (!_current_path) return;
    const QString path = *_current_path;
    // As a browser's reload: the reader stays where they were (the end, if the text got shorter).
    load_file(path, viewer->verticalScrollBar()->value());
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
        if (!name.isEmpty() && has_anchor(*viewer->document(), name)) {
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
