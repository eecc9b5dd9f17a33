#pragma once

// The document on screen: reading it, rendering it, showing its page, Contents and title,
// restoring the reader's place and reading it again. Every way a document comes on screen
// goes through show(): an open, F5, history, start-up and live reload alike.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "renderer.h"

class FindBar;
class QLabel;
class QTextBrowser;
class QTextDocument;
class QTimer;
class QTreeWidgetItem;
class QWidget;

namespace folvane {

class BackgroundRenders;
class ContentsTree;
class StagedReload;
namespace page_theme {
class Follower;
}

// The folder links, images and dialogs of the document at `path` start from; empty for none.
QString document_folder(const std::optional<QString>& path);

class ShownDocument {
public:
    enum class Way {
        // Load, F5, history, start-up: the place is the caller's, and the document is entered
        // into the recent files.
        open,
        // Live reload and a details block toggled: the same document read again at the same
        // place, with the same Contents row current; a failed read leaves the page as it is.
        in_place,
    };

    // `current_path` and `pending_scroll_y` are the window's; the document shown keeps them.
    ShownDocument(QWidget& window, QTextBrowser& viewer, ContentsTree& contents, QLabel& title,
                  FindBar& find_bar, page_theme::Follower& theme,
                  std::optional<QString>& current_path, std::optional<double>& pending_scroll_y);
    ~ShownDocument();

    // Told of each document an open is about to show, while the one before is still current.
    std::function<void(const QString& path)> entering;

    // Reads, renders and shows the document at `path`; `scroll_y` is the place an open
    // restores. The reader's reason when the document could not be read: nothing changed then.
    // In place, a large document is read and rendered on another thread and its page imported
    // over several turns of the event loop, while the one shown stays in use; it is swapped in
    // where the reader is then, and any later show drops it. A failed read then says nothing.
    std::optional<QString> show(const QString& path, std::optional<double> scroll_y, Way way);
    // The current document read again in place; nothing without one.
    void reload_in_place();
    // Opens or closes the page's details block `number`, keeping the reading position.
    void toggle_details(int number);

    // Takes the page out of `result`, which keeps its contents.
    void display(renderer::RenderResult& result, const QString& base_dir);
    void show_welcome();
    void populate_toc(const std::vector<renderer::TocEntry>& toc);
    static QTreeWidgetItem* make_toc_item(const renderer::TocEntry& entry);
    // The file name in the app bar and the window title; `gone` marks a file no longer on disk.
    void show_title(const QString& path, bool gone);

private:
    // The top of a long document shown and painted at once, while the rest renders.
    void _show_first_screen(std::string_view text, const QString& base_dir);
    // Paints the window as it stands, before work that keeps the event loop waiting.
    void _paint_now();
    void _apply_pending_scroll();
    // The Contents row made current again after the page is rebuilt.
    void _select_toc_row(const QString& anchor);
    // What follows a new page on screen: its closed sections, column, colours and offset.
    void _page_shown(const renderer::RenderResult& result, std::unique_ptr<QTextDocument> previous);
    // One turn of a staged reload's import; at its end the page is shown.
    void _import_staged_reload();
    // An in-place show whose document was rendered on another thread.
    void _rendered_in_place(const QString& path, const QString& base_dir,
                            renderer::RenderResult result);
    // The page of an in-place show, at the reader's place and Contents row as they are now.
    void _show_in_place(renderer::RenderResult& result, const QString& base_dir);
    // Any render or import of a document that a newer show replaces.
    void _drop_pending();

    QWidget& _window;
    QTextBrowser& _viewer;
    ContentsTree& _contents;
    QLabel& _title;
    FindBar& _find_bar;
    page_theme::Follower& _theme;
    std::optional<QString>& _current_path;
    std::optional<double>& _pending_scroll_y;
    std::vector<int> _toggled_details;  // of the current document, as the renderer numbers them
    bool _first_screen_shown = false;   // the page shown is a long document's first screen
    std::unique_ptr<StagedReload> _staged_reload;  // a reload still being imported
    std::unique_ptr<BackgroundRenders> _renders;   // in-place shows being rendered
    QTimer* _reload_steps = nullptr;               // the viewer's child
};

}  // namespace folvane
