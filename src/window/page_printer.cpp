#include "page_printer.h"

#include <QFile>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <utility>
#include <vector>

#include "link_target.h"
#include "page_look.h"
#include "page_theme.h"

namespace folvane {
namespace {

// `copy` is a clone of `page`. It has none of the images the viewer found along its search
// paths, so it is handed those. And a PDF viewer resolves a relative link against the PDF's
// own folder, which needn't be the document's; an absolute file URL opens the same file from
// anywhere. A dark page goes back to its light colours. Text of no colour of its own takes the
// viewer's palette on screen, but prints black, so it is given the page's text colour.
void prepare_copy(const QTextDocument& page, QTextDocument& copy, const QString& base_dir) {
    // Paper is white whatever the screen shows.
    page_theme::colour_page(copy, false);
    std::vector<std::pair<QTextCursor, QString>> links;
    std::vector<QTextCursor> uncoloured;
    const auto select = [&copy](const QTextFragment& fragment) {
        QTextCursor cursor(&copy);
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        return cursor;
    };
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                uncoloured.push_back(select(fragment));
            if (fragment.charFormat().isImageFormat()) {
                const QUrl name(fragment.charFormat().toImageFormat().name());
                copy.addResource(QTextDocument::ImageResource, name,
                                 page.resource(QTextDocument::ImageResource, name));
            }
            const QString href = fragment.charFormat().anchorHref();
            if (href.isEmpty()) continue;
            const QUrl url(href);
            if (!url.isRelative() || url.path().isEmpty()) continue;
            const LinkTarget target = classify_link(url, base_dir);
            if (target.kind != LinkKind::markdown_document && target.kind != LinkKind::local_file)
                continue;
            QUrl absolute = QUrl::fromLocalFile(target.local_path);
            if (url.hasFragment()) absolute.setFragment(url.fragment(QUrl::FullyEncoded));
            links.emplace_back(select(fragment), absolute.toString(QUrl::FullyEncoded));
        }
    }
    // Rewritten after the walk: changing a fragment's format while iterating may merge it
    // with its neighbours.
    for (auto& [cursor, href] : links) {
        QTextCharFormat format;
        format.setAnchorHref(href);
        cursor.mergeCharFormat(format);
    }
    QTextCharFormat page_text;
    page_text.setForeground(page_look::PAGE_TEXT);
    for (QTextCursor& cursor : uncoloured) cursor.mergeCharFormat(page_text);
}

}  // namespace

void print_page(const QTextDocument& page, const QString& base_dir, QPagedPaintDevice& printer) {
    const std::unique_ptr<QTextDocument> copy(page.clone());
    prepare_copy(page, *copy, base_dir);
    copy->print(&printer);
}

bool export_pdf(const QTextDocument& page, const QString& base_dir, const QString& path,
                const QString& title, QString& error) {
    // QPrinter says nothing when it can't open its output; ask the file first.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        error = probe.errorString();
        return false;
    }
    probe.close();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("Folvane"));
    print_page(page, base_dir, printer);
    if (QFile(path).size() == 0) {
        error = QStringLiteral("Nothing could be written.");
        return false;
    }
    return true;
}

}  // namespace folvane
