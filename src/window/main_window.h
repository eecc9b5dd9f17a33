#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "config.h"
#include "desktop_hooks.h"
#include "find_bar.h"
#include "navigation_history.h"

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QPoint;
class QSplitter;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace folvane {

class DocumentWatcher;
class ShownDocument;
namespace page_theme {
class Follower;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Reads, renders and shows a document. On failure an error box names the path and the
    // reason, and everything shown and stored stays as it was.
    void load_file(const QString& path, std::optional<double> scroll_y = std::nullopt);

    QTreeWidget* toc_tree = nullptr;
    QTextBrowser* viewer = nullptr;
    QLabel* title_label = nullptr;
    FindBar* find_bar = nullptr;
    QToolButton* recent_btn = nullptr;
    QMenu* recent_menu = nullptr;
    QAction* reopen_action = nullptr;

    // The displayed document's path exactly as it was passed to load_file; none while the
    // welcome page shows.
    std::optional<QString> _current_path;
    // The scroll offset the next display applies, cleared once applied.
    std::optional<double> _pending_scroll_y;

    DesktopHooks desktop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Contents, links and drop (main_window.cpp); the document itself is _document's.
    void _show_welcome();
    void _on_toc_clicked(QTreeWidgetItem* item, int column);
    void _on_anchor_clicked(const QUrl& url);
    // Scrolls to the fragment's anchor and makes its Contents row current, when the page has it.
    void _scroll_to_fragment(const QUrl& url);
    std::optional<QString> _dropped_markdown_path(const QDropEvent* event) const;
    void _reload_current();
    QWidget* _build_toc_pane();

    // App bar, its menus and the shortcuts (main_window_app_bar.cpp).
    QWidget* _build_app_bar();
    QToolButton* _app_bar_button(const QString& glyph, const QString& tooltip);
    void _create_shortcuts();
    void _rebuild_recent_menu();
    void _open_dialog();
    QMenu* _build_settings_menu();
    void _report_bug();
    void _show_about();

    // Printing and PDF export, and the page's own right-click menu (main_window_print.cpp).
    void _create_print_commands();
    QMenu* _build_page_menu(const QPoint& viewport_position);
    void _print_page();
    void _export_pdf();

    // Links between documents, history, live reload and zoom (main_window_navigation.cpp).
    void _create_navigation();
    void _record_navigation(const QString& path);
    void _go_through_history(int steps);

    // The view the reader left, kept in the store (main_window_view.cpp).
    void _restore_view(const config::WindowView& view);
    void _remember_view() const;

    std::unique_ptr<ShownDocument> _document;
    NavigationHistory _history;
    std::optional<int> _history_step;  // set while a history step loads its document
    std::uint64_t _documents_shown = 0;
    DocumentWatcher* _watcher = nullptr;
    double _base_page_point_size = 0.0;
    page_theme::Follower* _theme = nullptr;
    QSplitter* _splitter = nullptr;
};

// Start-up's choice of the first document: the file named by the first argument after the
// program name when it is an existing regular file; otherwise, when the preference allows,
// the last session's document at its stored scroll offset; otherwise none (the welcome page).
void open_initial_document(MainWindow& window, const QStringList& arguments);

}  // namespace folvane
