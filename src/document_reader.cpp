/*
 * Loads a document as UTF-8 text with \n line ends, or gives a message to show instead.
 * read_document checks the path and the size before it opens the file, then reads it whole,
 * validates the raw bytes, drops a leading byte order mark and finally rewrites the line ends in
 * place. Each failing step returns at once through failure(), so a result carries either text or
 * an error.
 */
#include "document_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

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

// The offset is that of the broken sequence's first byte, not of the byte that broke it: 41 E2 82
// 41 gives 1. Empty input is valid.
std::optional<qsizetype> first_invalid_utf8_offset(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // Well-formed sequences as tabulated by Unicode: the second byte's range depends on
        // the lead byte, every later byte is 80..BF.
        qsizetype length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            // A second byte of 80..9F would spell a character that fits in two bytes.
            low = 0xA0;
        } else if (lead == 0xED) {
            length = 3;
            // From A0 up the sequence would encode a surrogate, D800..DFFF.
            high = 0x9F;
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            length = 3;
        } else if (lead == 0xF0) {
            length = 4;
            // Below 90 the character would fit in three bytes.
            low = 0x90;
        } else if (lead == 0xF4) {
            length = 4;
            // Above 8F the value would pass U+10FFFF.
            high = 0x8F;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else {
            // A stray continuation byte, C0, C1, or F5 and up.
            return at;
        }
        // The length test must come first: it keeps this line and the loop below inside the buffer
        // when the text ends in mid-sequence.
        if (size - at < length || data[at + 1] < low || data[at + 1] > high) return at;
        for (qsizetype k = 2; k < length; ++k) {
            if ((data[at + k] & 0xC0) != 0x80) return at;
        }
        at += length;
    }
    return std::nullopt;
}

void normalize_line_endings(QByteArray& text) {
    const qsizetype first_cr = text.indexOf('\r');
    if (first_cr < 0) return;
    char* data = text.data();
    const qsizetype size = text.size();
    // out never passes in, so the text can shrink within its own buffer: a\r\nb\rc becomes
    // a\nb\nc.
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
    // Tested before reading, so that a file already too large isn't loaded into memory.
    if (info.size() > MAX_DOCUMENT_BYTES) return failure(too_large(info.size()));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return failure(file.errorString() + QLatin1Char('.'));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return failure(file.errorString() + QLatin1Char('.'));
    // The file may have grown since it was measured.
    if (bytes.size() > MAX_DOCUMENT_BYTES) return failure(too_large(bytes.size()));

    // Runs before the mark is removed, so the reported offset counts from the start of the file.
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
