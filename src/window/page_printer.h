#pragma once

// The shown page on paper or in a PDF: laid out afresh for the page size, with its style and
// page margins, without the window around it.

#include <QString>

class QPagedPaintDevice;
class QTextDocument;

namespace folvane {

// Lays `page` out on `printer`'s pages and paints it there. Links to local files are made
// absolute against `base_dir`, the folder of the shown document, so they still open from a
// PDF kept somewhere else.
void print_page(const QTextDocument& page, const QString& base_dir, QPagedPaintDevice& printer);

// Writes `page` as a PDF to `path`. False, with `error` set, when the file can't be written.
bool export_pdf(const QTextDocument& page, const QString& base_dir, const QString& path,
                const QString& title, QString& error);

}  // namespace folvane
