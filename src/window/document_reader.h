#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <filesystem>
#include <optional>

namespace folvane {

// Larger documents are refused up front instead of risking the process being killed for lack
// of memory: Qt's rich-text engine holds about 120 MB per megabyte of Markdown (a 10 MB
// document peaked at 1.25 GB) and takes seconds per megabyte to build and lay out the page.
inline constexpr qint64 MAX_DOCUMENT_BYTES = 32LL * 1024 * 1024;

struct DocumentText {
    std::optional<QByteArray> utf8;  // valid UTF-8, LF line endings, no byte-order mark
    QString error;                   // a sentence for the user when `utf8` is empty
};

// Reads a whole regular file as strict UTF-8. Directories, pipes and devices are refused, even
// when renamed into place while the file is opened, so nothing can block the caller; no more
// than the limit is read, whatever size the file claims.
DocumentText read_document(const QString& path);

// The offset of the first byte of the first ill-formed UTF-8 sequence, or nothing when the
// bytes are well-formed (surrogates, overlong forms and values above U+10FFFF are ill-formed).
std::optional<qsizetype> first_invalid_utf8_offset(QByteArrayView bytes);

// Turns CR LF and lone CR into LF in place.
void normalize_line_endings(QByteArray& text);

}  // namespace folvane
