// Printing and PDF export, read back with poppler's pdftotext and pdfinfo.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdlib>

#include "config.h"
#include "page_look.h"
#include "page_theme.h"
#include "window_test_support.h"

namespace {

using folvane::MainWindow;
using namespace window_test;

// The link and picture paths are relative to the document's folder. The picture file is created
// just by the export test that looks for it; the other tests use this text without it.
constexpr auto DOCUMENT =
    "# Printed heading\n\n"
    "Body text with an [outside link](https://example.org/page) and a "
    "[local link](other.md#part).\n\n"
    "![a picture](pictures/dot.png)\n";

class PrintTest : public WindowTest {
protected:
    // The base set-up comes first, since TearDown runs even for a skipped test. GTEST_SKIP returns
    // from SetUp at the first tool that is missing, and GoogleTest then leaves out the test body.
    void SetUp() override {
        WindowTest::SetUp();
        for (const char* tool : {"pdftotext", "pdfinfo", "pdfimages", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " (poppler-utils, scripts/install-deps) reads PDFs back";
        }
    }

    // Runs a tool to its end and returns its standard output. Failure to start, more than 30
    // seconds or a non-zero exit code fails the test without stopping it, so the caller still gets
    // whatever was printed. Arguments go as a list, with no shell and no quoting.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The "-" makes pdftotext write to standard output, where `run` collects it, instead of to a
    // file.
    static QString pdf_text(const QString& pdf) { return run("pdftotext", {pdf, "-"}); }

    // The page's entries of the viewer's right-click menu, opened as the user opens it.
    static QMenu* open_page_menu(MainWindow& window) {
        QWidget* viewport = window.viewer->viewport();
        const QPoint at(40, 40);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // `sendEvent` delivers the event before it returns, so the menu is already up when the
        // active popup is asked for. With no popup, or one that is no QMenu, the result is null
        // and callers must check it.
        QCoreApplication::sendEvent(viewport, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Finds an entry by its visible name. Mnemonic marks and the shortcut after a tab are dropped,
    // so "&Print\tCtrl+P" would match "Print". Gives null if there is no such entry.
    static QAction* entry(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text().remove('&').section('\t', 0, 0) == text) return action;
        return nullptr;
    }
};

TEST_F(PrintTest, ExportWritesAPdfWithTheTextMarginsAndWorkingLinks) {
    const QString document = write("notes.md", DOCUMENT);
    write("other.md", "# Other\n");
    QDir().mkpath(documents.filePath("pictures"));
    QImage dot(24, 24, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(documents.filePath("pictures/dot.png")));
    auto window = make_active_window();
    window->load_file(document);
    // The fake save dialog answers with this path. The export is expected to add ".pdf" itself,
    // which the path read back below relies on.
    desktop.file_to_save = documents.filePath("out/notes-printed");  // no suffix typed
    QDir().mkpath(documents.filePath("out"));

    QMenu* menu = open_page_menu(*window);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(entry(*menu, QStringLiteral("Print\u2026")), nullptr);
    QAction* export_entry = entry(*menu, QStringLiteral("Export as PDF\u2026"));
    ASSERT_NE(export_entry, nullptr);
    EXPECT_NE(entry(*menu, QStringLiteral("Select All")), nullptr);  // the viewer's own stay
    export_entry->trigger();
    menu->close();

    ASSERT_EQ(desktop.save_dialog_calls.size(), 1);
    // The recorded call joins title, suggested path and filter with "|". The suggestion is the
    // document's own name and folder with the suffix changed to .pdf.
    EXPECT_EQ(desktop.save_dialog_calls.first(),
              "Export as PDF|" + documents.filePath("notes.pdf") + "|PDF files (*.pdf)");
    const QString pdf = desktop.file_to_save + ".pdf";
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    EXPECT_TRUE(desktop.critical.isEmpty());

    const QString text = pdf_text(pdf);
    EXPECT_TRUE(text.contains("Printed heading")) << text.toStdString();
    EXPECT_TRUE(text.contains("Body text with an outside link")) << text.toStdString();
    const QString info = run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+notes.md"))) << info.toStdString();
    // The `\b` keeps a count such as 12 from matching as 1.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    // The picture the viewer found beside the document is on the page too.
    const QStringList images = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(images.size(), 3) << images.join('\n').toStdString();  // two header lines

    // Margins: no word closer than a centimetre (28 pt) to the page's left or top edge.
    const QString boxes = run("pdftotext", {"-bbox", pdf, "-"});
    // pdftotext measures these boxes in points from the page's top left corner, so xMin and yMin
    // are the distances to the left and top edges.
    const QRegularExpression word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"");
    int words = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
        const auto match = it.next();
        EXPECT_GT(match.captured(1).toDouble(), 28.0);
        EXPECT_GT(match.captured(2).toDouble(), 28.0);
    }
    // If the pattern matched nothing, the loop above would check no word and pass, so a number of
    // words is required as well.
    EXPECT_GT(words, 5);

    // Link annotations: the outside address as written, the local file made absolute.
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The link addresses are searched for in the raw bytes, which works as long as the PDF writer
    // leaves annotation objects uncompressed.
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("/URI (https://example.org/page)"));
    // The same encoding as in a file URL, so a folder name with spaces or other special characters
    // still compares equal. The fragment is added after it, as it must survive the change to an
    // absolute address.
    const QByteArray local = QUrl::fromLocalFile(documents.filePath("other.md")).toEncoded();
    EXPECT_TRUE(bytes.contains("/URI (" + local + "#part)")) << local.toStdString();

    // Text of no colour of its own prints in the page's text colour, as on screen, not black
    // (Qt's page numbers at the foot of the page are black).
    const QString raster = documents.filePath("out/raster");
    // With -singlefile the picture is named exactly `raster` plus ".png", without a page number,
    // so it can be loaded by name.
    run("pdftoppm", {"-r", "150", "-png", "-singlefile", pdf, raster});
    const QImage printed(raster + ".png");
    ASSERT_FALSE(printed.isNull());
    int black = 0;
    int page_text = 0;
    // Just the upper half is scanned, which leaves out the black page number at the foot.
    for (int y = 0; y < printed.height() / 2; ++y) {
        for (int x = 0; x < printed.width(); ++x) {
            const QColor pixel = printed.pixelColor(x, y);
            // Exact matches count fully covered pixels. Smoothed edges are blends of text colour
            // and white paper, so they add to neither count.
            black += pixel == QColor(Qt::black);
            page_text += pixel == folvane::page_look::PAGE_TEXT;
        }
    }
    EXPECT_EQ(black, 0);
    EXPECT_GT(page_text, 1000);
}

TEST_F(PrintTest, ADarkPagePrintsInItsLightColours) {
    // Stored before the window is made, so the window opens with the dark page.
    folvane::config::set_page_theme("dark");
    const QString document =
        write("dark.md",
              "# Heading\n\nText and a [link](https://example.org).\n\n"
              "```cpp\nint answer = 42; // WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n```\n");
    auto window = make_active_window();
    window->load_file(document);
    // Without a dark screen to start from, the light print below would prove nothing, hence an
    // ASSERT.
    ASSERT_EQ(window->viewer->viewport()->grab().toImage().pixelColor(5, 5),
              folvane::page_theme::DARK_PAGE)
        << "the screen shows the dark page";
    // This name already ends in .pdf, and the file must appear under just that name, with no
    // second suffix.
    desktop.file_to_save = documents.filePath("dark.pdf");
    QMenu* menu = open_page_menu(*window);
    ASSERT_NE(menu, nullptr);
    entry(*menu, QStringLiteral("Export as PDF\u2026"))->trigger();
    menu->close();
    ASSERT_TRUE(QFileInfo(desktop.file_to_save).isFile());

    const QString raster = documents.filePath("dark-raster");
    run("pdftoppm", {"-r", "100", "-png", "-singlefile", desktop.file_to_save, raster});
    const QImage printed(raster + ".png");
    ASSERT_FALSE(printed.isNull());
    int dark_ground = 0;
    int light_code_box = 0;
    int page_text = 0;
    for (int y = 0; y < printed.height(); ++y) {
        for (int x = 0; x < printed.width(); ++x) {
            const QColor pixel = printed.pixelColor(x, y);
            // Both dark grounds are looked for over the whole page; a single such pixel fails the
            // test.
            dark_ground += pixel == folvane::page_theme::DARK_PAGE ||
                           pixel == folvane::page_theme::DARK_CODE_BOX;
            light_code_box += pixel == QColor(0xf6, 0xf8, 0xfa);
            page_text += pixel == folvane::page_look::PAGE_TEXT;
        }
    }
    EXPECT_EQ(dark_ground, 0);
    // Absence of dark is not enough, as a blank page would pass too. The light code box and the
    // light text colour must also be there; the bar for text is low because this page holds few
    // plain words and is rastered at 100 dpi.
    EXPECT_GT(light_code_box, 1000);
    EXPECT_GT(page_text, 50);
    // Exporting must leave the viewer's own page dark, whatever it does to get light colours on
    // paper.
    EXPECT_EQ(window->viewer->viewport()->grab().toImage().pixelColor(5, 5),
              folvane::page_theme::DARK_PAGE)
        << "and the screen still does";
}

TEST_F(PrintTest, CtrlPOpensThePrintDialogAndPrintsThePage) {
    // Qt shortcuts fire in the active window, so Ctrl+P needs a window made active, not just
    // shown.
    auto window = make_active_window();
    window->load_file(write("notes.md", DOCUMENT));
    const QString pdf = documents.filePath("printer.pdf");

    // No `accept_print` is set yet, so the fake print dialog counts the call and acts as
    // cancelled.
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);  // cancelled
    EXPECT_EQ(desktop.print_dialogs, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // Stands in for the user's choices in the dialog. The document name has to be on the printer
    // by then, before the dialog is answered. Sending the output to a PDF file lets the result be
    // read back without a real printer.
    desktop.accept_print = [&](QPrinter& printer) {
        EXPECT_EQ(printer.docName(), "notes.md");
        printer.setOutputFormat(QPrinter::PdfFormat);  // a printer that writes a file
        printer.setOutputFileName(pdf);
    };
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(desktop.print_dialogs, 2);
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    EXPECT_TRUE(pdf_text(pdf).contains("Printed heading"));
}

TEST_F(PrintTest, AnUnwritableTargetIsReportedAndCancellingWritesNothing) {
    auto window = make_active_window();
    window->load_file(write("notes.md", DOCUMENT));
    // One open menu serves both attempts: `trigger` runs the action without closing the menu, so
    // `export_entry` stays usable until `close`.
    QMenu* menu = open_page_menu(*window);
    ASSERT_NE(menu, nullptr);
    QAction* export_entry = entry(*menu, QStringLiteral("Export as PDF\u2026"));
    ASSERT_NE(export_entry, nullptr);

    // An empty path is what Qt's file dialogs return on cancel, and it must end the export without
    // a message.
    desktop.file_to_save.clear();  // cancelled
    export_entry->trigger();
    EXPECT_TRUE(desktop.critical.isEmpty());

    // This folder is not created, so the file cannot be opened for writing.
    desktop.file_to_save = documents.filePath("missing-folder/notes.pdf");
    export_entry->trigger();
    menu->close();
    // Exactly one message also confirms that the cancelled attempt added none.
    ASSERT_EQ(desktop.critical.size(), 1);
    // Just the heading and the path are compared; the reason that follows the blank line is left
    // open.
    EXPECT_TRUE(desktop.critical.first().text.startsWith("Could not write PDF:\n" +
                                                         desktop.file_to_save + "\n\n"))
        << desktop.critical.first().text.toStdString();
}

}  // namespace
