// Printing the shown page, exporting it as a PDF, and the page's right-click menu.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>

#include "code_copy.h"
#include "main_window.h"
#include "page_printer.h"
#include "shortcut_list.h"
#include "shown_document.h"

namespace folvane {
namespace {

// Connects the print and export keys and the right-click menu to the shown page, and runs both
// kinds of output. Printing and export work from the viewer's current document and its folder, ask
// for settings or a file name first, and stop quietly if the reader cancels. With no document
// open, the name Folvane stands in for the file name.
constexpr QLatin1StringView PDF_FILTER("PDF files (*.pdf)");

}  // namespace

void MainWindow::_create_print_commands() {
    // A shortcut, not an action: the window's actions are exactly its four standard commands.
    auto* print = new QShortcut(this);
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Print);
    // Ctrl+P is used only where the platform names no print key.
    if (keys.isEmpty()) keys.append(QKeySequence(Qt::CTRL | Qt::Key_P));
    print->setKeys(keys);
    connect(print, &QShortcut::activated, this, &MainWindow::_print_page);
    auto* export_pdf = new QShortcut(this);
    export_pdf->setKeys(shortcut_list::keys_of(QStringLiteral("Export as PDF\u2026")));
    connect(export_pdf, &QShortcut::activated, this, &MainWindow::_export_pdf);

    // With this policy Qt emits the signal below instead of opening the viewer's built-in menu.
    viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(viewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = _build_page_menu(position);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise each
        // right click would leave one more child on the window.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(viewer->viewport()->mapToGlobal(position));
    });
}

// The viewer's own entries (copy, copy link location, select all), Copy Code over a code box,
// then the window's commands with their keys: history, zoom, panes, printing.
QMenu* MainWindow::_build_page_menu(const QPoint& viewport_position) {
    // The standard menu wants document coordinates: a click at height 120 with the page scrolled
    // by 900 is at 1020. Copy Code below takes the unscrolled position.
    const QPoint page_position = viewport_position + QPoint(viewer->horizontalScrollBar()->value(),
                                                            viewer->verticalScrollBar()->value());
    QMenu* menu = viewer->createStandardContextMenu(page_position);
    // The flags are passed along because setParent without them would clear the popup type and
    // embed the menu in the window.
    menu->setParent(this, menu->windowFlags());
    code_copy::add_menu_entry(*menu, *viewer, viewport_position);
    shortcut_list::add_page_menu_entries(*menu, *this);
    return menu;
}

void MainWindow::_print_page() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(_current_path ? QFileInfo(*_current_path).fileName()
                                     : QStringLiteral("Folvane"));
    if (!desktop.ask_print_settings(printer)) return;
    print_page(*viewer->document(), document_folder(_current_path), printer);
}

void MainWindow::_export_pdf() {
    QString proposed = QStringLiteral("Folvane.pdf");
    const QString base_dir = document_folder(_current_path);
    if (_current_path) {
        // completeBaseName drops only the last suffix, so "notes.v2.md" proposes "notes.v2.pdf" in
        // the document's own folder.
        proposed = QDir(base_dir).filePath(QFileInfo(*_current_path).completeBaseName() +
                                           QStringLiteral(".pdf"));
    }
    QString path =
        desktop.choose_file_to_save(QStringLiteral("Export as PDF"), proposed, PDF_FILTER);
    if (path.isEmpty()) return;
    // A typed "report" becomes "report.pdf", while a name that already has a suffix is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");

    const QString title =
        _current_path ? QFileInfo(*_current_path).fileName() : QStringLiteral("Folvane");
    QString error;
    if (!export_pdf(*viewer->document(), base_dir, path, title, error)) {
        desktop.show_critical(QStringLiteral("Folvane"),
                              QStringLiteral("Could not write PDF:\n%1\n\n%2").arg(path, error));
    }
}

}  // namespace folvane
