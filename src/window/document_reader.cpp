#include "document_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "utf8_text.h"

namespace folvane {
namespace {

constexpr QByteArrayView BYTE_ORDER_MARK("\xEF\xBB\xBF");

DocumentText failure(const QString& error) {
    return {std::nullopt, error};
}

QString too_large(qint64 size) {
    const QLocale locale = QLocale::system();
    return QStringLiteral("The file is too large to open (%1; the limit is %2).")
        .arg(locale.formattedDataSize(size), locale.formattedDataSize(MAX_DOCUMENT_BYTES));
}

}  // namespace

std::optional<qsizetype> first_invalid_utf8_offset(QByteArrayView bytes) {
    const auto offset = first_invalid_utf8(std::string_view(bytes.data(), bytes.size()));
    if (!offset) return std::nullopt;
    return static_cast<qsizetype>(*offset);
}

void normalize_line_endings(QByteArray& text) {
    const qsizetype first_cr = text.indexOf('\r');
    if (first_cr < 0) return;
    char* data = text.data();
    const qsizetype size = text.size();
    qsizetype out = first_cr;
    for (qsizetype in = first_cr; in < size; ++in) {
        if (data[in] == '\r') {
            data[out++] = '\n';
            if (in + 1 < size && data[in + 1] == '\n') ++in;
        } else {
            data[out++] = data[in];
        }
    }
    text.truncate(out);
}

DocumentText read_document(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return failure(QStringLiteral("The file does not exist."));
    if (info.isDir()) return failure(QStringLiteral("This is a folder, not a file."));
    if (!info.isFile()) {
        return failure(
            QStringLiteral("This is not a regular file (it may be a pipe or a device)."));
    }
    if (info.size() > MAX_DOCUMENT_BYTES) return failure(too_large(info.size()));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return failure(file.errorString() + QLatin1Char('.'));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return failure(file.errorString() + QLatin1Char('.'));
    // The file may have grown since it was measured.
    if (bytes.size() > MAX_DOCUMENT_BYTES) return failure(too_large(bytes.size()));

    if (const auto offset = first_invalid_utf8_offset(bytes)) {
        return failure(
            QStringLiteral(
                "The file is not valid UTF-8 text: invalid byte sequence at byte offset %1.")
                .arg(*offset));
    }
    if (bytes.startsWith(BYTE_ORDER_MARK)) bytes.remove(0, BYTE_ORDER_MARK.size());
    normalize_line_endings(bytes);
    return {std::move(bytes), {}};
}

}  // namespace folvane
