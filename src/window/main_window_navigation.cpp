// Following links between documents, back and forward through them, live reload and zoom.

#include <QFileInfo>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "renderer.h"
#include "document_watcher.h"
#include "link_hover.h"
#include "link_target.h"
#include "local_path.h"
#include "main_window.h"
#include "page_look.h"
#include "pointer_navigation.h"
#include "qstring_utf8.h"
#include "shortcut_list.h"
#include "shown_document.h"
#include "shown_name.h"

namespace folvane {

// Moves the reader between and within documents: link clicks, history keys and pointer gestures
// end in a scroll or in load_file, and a file watcher refreshes the page in place. While a
// document is being entered, ShownDocument calls back into _record_navigation, which updates the
// history and the watcher. _history_step tells that callback whether the load is a step through
// the history, and _documents_shown tells a link click whether its load succeeded. The setup must
// run after the window's look is applied and before the first load, since _record_navigation uses
// the watcher made here.
void MainWindow::_create_navigation() {
    // QShortcut rather than QAction: the window's actions are exactly its four standard commands.
    const auto add_shortcut = [this](const QList<QKeySequence>& keys, auto&& handler) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        connect(shortcut, &QShortcut::activated, this, std::forward<decltype(handler)>(handler));
    };
    const auto keys_of = [](const char* command) {
        return shortcut_list::keys_of(QString::fromUtf8(command));
    };
    add_shortcut(keys_of("Back"), [this] { _go_through_history(-1); });
    add_shortcut(keys_of("Forward"), [this] { _go_through_history(1); });
    // The base size is read through the window at each call, so these handlers can be made before
    // it is measured below.
    const auto zoom_by = [this](double points) {
        page_look::zoom_by(*viewer, _base_page_point_size, points);
    };
    add_shortcut(keys_of("Zoom In"), [zoom_by] { zoom_by(page_look::ZOOM_STEP_POINTS); });
    add_shortcut(keys_of("Zoom Out"), [zoom_by] { zoom_by(-page_look::ZOOM_STEP_POINTS); });
    add_shortcut(keys_of("Actual Size"),
                 [this] { page_look::reset_zoom(*viewer, _base_page_point_size); });

    auto* pointer = new PointerNavigation(
        this, viewer->viewport(), [this](int steps) { _go_through_history(steps); },
        zoom_by);
    // Mouse events over a scroll area arrive at its viewport, so the filter goes on both viewports
    // as well as on the window itself.
    viewer->viewport()->installEventFilter(pointer);
    toc_tree->viewport()->installEventFilter(pointer);
    installEventFilter(pointer);

    // Given a function rather than a folder, because the folder changes with the shown document.
    new LinkHoverLabel(viewer, [this] { return document_folder(_current_path); });

    // A style sheet's font takes effect on polishing, which Qt otherwise leaves until the widget
    // is shown. Without this the base size could be the unstyled one, and Actual Size would return
    // to it.
    viewer->ensurePolished();
    _base_page_point_size = page_look::point_size(viewer->font());

    _watcher = new DocumentWatcher(this);
    connect(_watcher, &DocumentWatcher::changed, this, [this] { _document->reload_in_place(); });
    // The page stays, for reading on; only the title tells that the file is gone.
    connect(_watcher, &DocumentWatcher::gone, this, [this] {
        if (_current_path) _document->show_title(*_current_path, true);
    });
}

// Also receives the find bar's section_wanted, so a match in a closed details block opens it by
// the same route as a click.
void MainWindow::_on_anchor_clicked(const QUrl& url) {
    if (url.scheme() ==
        QLatin1String(renderer::DETAILS_LINK_SCHEME.data(), renderer::DETAILS_LINK_SCHEME.size())) {
        bool is_number = false;
        const int number = url.path().toInt(&is_number);
        // A path of "3" toggles block 3; one that isn't a number does nothing, and neither is
        // classified as an ordinary link.
        if (is_number) _document->toggle_details(number);
        return;
    }
    const LinkTarget target = classify_link(url, document_folder(_current_path));
    switch (target.kind) {
        case LinkKind::same_page: {
            // A jump within the page is a step in the history, so Back returns from it.
            const int leaving = viewer->verticalScrollBar()->value();
            // The offset is read before scrolling and pushed only if the page moved. Going from
            // 400 to 1900 stores 400 for Back; a missing fragment, or one already in place, adds
            // no step.
            _scroll_to_fragment(url);
            if (_current_path && viewer->verticalScrollBar()->value() != leaving)
                _history.push(_current_path->toStdString(), leaving);
            break;
        }
        case LinkKind::external:
            desktop.open_url(url);
            break;
        case LinkKind::markdown_document: {
            // load_file returns nothing, so the counter shows whether the document was entered.
            // After a failed load the old page is still there and must not be scrolled to the new
            // link's fragment.
            const std::uint64_t shown_before = _documents_shown;
            load_file(target.local_path);
            if (_documents_shown != shown_before && url.hasFragment()) _scroll_to_fragment(url);
            break;
        }
        case LinkKind::local_file:
        case LinkKind::program: {
            QString error;
            std::error_code missing;
            // Checked before the kind, so a missing program is reported as missing. The overload
            // with an error code returns false on failure instead of throwing.
            if (!std::filesystem::exists(native_path(target.local_path), missing)) {
                error = QStringLiteral("The file does not exist.");
            } else if (target.kind == LinkKind::program) {
                error = QStringLiteral("It is a program, and Folvane doesn't start programs.");
            } else if (!desktop.open_url(url_of_local_path(target.local_path))) {
                error = QStringLiteral("No application could be started to open it.");
            }
            if (!error.isEmpty()) {
                desktop.show_critical(QStringLiteral("Folvane"),
                                      QStringLiteral("Could not open file:\n%1\n\n%2")
                                          .arg(shown_name(target.local_path), error));
            }
            break;
        }
        case LinkKind::ignored:
            break;
    }
}

// Runs while the old page is still up, so the scroll bar and _current_path describe what is being
// left. A history step moves the position, another document pushes an entry, and a reload of the
// same one leaves the history alone.
void MainWindow::_record_navigation(const QString& path) {
    const double leaving = viewer->verticalScrollBar()->value();
    if (_history_step) {
        _history.move(*_history_step, leaving);
    } else if (!_current_path || !same_document(*_current_path, path)) {
        _history.push(path.toStdString(), leaving);
    }
    ++_documents_shown;
    _watcher->watch(path);
}

void MainWindow::_go_through_history(int steps) {
    const std::optional<NavigationHistory::Entry> target = _history.peek(steps);
    if (!target) return;
    // A step within the shown document only scrolls: reading it again would lose nothing but
    // time, which on a large document is seconds.
    if (_current_path && same_document(*_current_path, from_utf8(target->path))) {
        // The target is a copy, so storing the offset being left can't alter it.
        _history.move(steps, viewer->verticalScrollBar()->value());
        viewer->verticalScrollBar()->setValue(static_cast<int>(target->scroll_y));
        return;
    }
    // Marks the load as a step, so that _record_navigation moves instead of pushing a new entry.
    // It is cleared even when the load fails, or the next ordinary link would count as a step.
    _history_step = steps;
    load_file(from_utf8(target->path), target->scroll_y);
    _history_step.reset();
}

}  // namespace folvane
