/*
 * Loads a document from disk into one byte array of UTF-8 text, or gives a sentence for the user
 * saying why it can't. The outcome of the read is settled first, then the bytes are checked as
 * UTF-8, and only then are the byte-order mark dropped and the line endings rewritten. As the
 * check comes before both edits, the offset in its message counts bytes of the file on disk.
 */
#include "document_reader.h"

#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "local_path.h"
#include "safe_file_read.h"
#include "utf8_text.h"

namespace folvane {
namespace {

constexpr QByteArrayView BYTE_ORDER_MARK("\xEF\xBB\xBF");

DocumentText failure(const QString& error) {
    return {std::nullopt, error};
}

// Both figures are rounded alike unless that would make them read the same, as for a file a
// byte over the limit: then they are given in bytes. A size of 0 means the file never said.
QString too_large(std::uint64_t size) {
    const QLocale locale = QLocale::system();
    const auto limit = static_cast<qint64>(MAX_DOCUMENT_BYTES);
    if (size == 0) {
        return QStringLiteral("The file is too large to open (the limit is %1).")
            .arg(locale.formattedDataSize(limit));
    }
    // QLocale takes a signed size, so a larger one is capped here instead of turning negative in
    // the cast.
    const auto bytes = static_cast<qint64>(std::min<std::uint64_t>(size, INT64_MAX));
    QString shown = locale.formattedDataSize(bytes);
    QString shown_limit = locale.formattedDataSize(limit);
    // A file of 33554433 bytes formats just like the limit of 33554432, so both are then spelt out
    // in bytes.
    if (shown == shown_limit) {
        shown = QStringLiteral("%1 bytes").arg(locale.toString(bytes));
        shown_limit = QStringLiteral("%1 bytes").arg(locale.toString(limit));
    }
    return QStringLiteral("The file is too large to open (%1; the limit is %2).")
        .arg(shown, shown_limit);
}

}  // namespace

std::optional<qsizetype> first_invalid_utf8_offset(QByteArrayView bytes) {
    const auto offset = first_invalid_utf8(std::string_view(bytes.data(), bytes.size()));
    if (!offset) return std::nullopt;
    return static_cast<qsizetype>(*offset);
}

void normalize_line_endings(QByteArray& text) {
    const qsizetype first_cr = text.indexOf('\r');
    // Text without a CR leaves before data() is called, which would copy an array that is shared.
    if (first_cr < 0) return;
    char* data = text.data();
    const qsizetype size = text.size();
    // Writing in the same buffer is possible because `out` never passes `in`: each turn writes one
    // byte and consumes one or two. "a\r\nb\rc" becomes "a\nb\nc", 6 bytes down to 5.
    qsizetype out = first_cr;
    for (qsizetype in = first_cr; in < size; ++in) {
        if (data[in] == '\r') {
            data[out++] = '\n';
            // The CR has already been written as LF, so the LF of its pair is skipped; the bound
            // comes first for a CR that ends the text.
            if (in + 1 < size && data[in + 1] == '\n') ++in;
        } else {
            data[out++] = data[in];
        }
    }
    text.truncate(out);
}

DocumentText read_document(const QString& path) {
    FileRead read = read_regular_file(native_path(path), MAX_DOCUMENT_BYTES);
    switch (read.outcome) {
        case FileRead::Outcome::read:
            break;
        case FileRead::Outcome::missing:
            return failure(QStringLiteral("The file does not exist."));
        case FileRead::Outcome::directory:
            return failure(QStringLiteral("This is a folder, not a file."));
        case FileRead::Outcome::not_regular:
            return failure(
                QStringLiteral("This is not a regular file (it may be a pipe or a device)."));
        case FileRead::Outcome::too_large:
            return failure(too_large(read.size));
        case FileRead::Outcome::failed:
            return failure(QString::fromStdString(read.reason) + QLatin1Char('.'));
    }
    QByteArray bytes(read.bytes.data(), static_cast<qsizetype>(read.bytes.size()));
    // Frees the first copy now, so the steps below don't hold the document in memory twice.
    std::string().swap(read.bytes);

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
