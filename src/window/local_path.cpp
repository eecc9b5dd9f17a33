/*
 * Converts between file names as bytes and QStrings without losing bytes that aren't UTF-8.
 * Decoding turns each such byte into a lone surrogate, and encoding turns it back, so the two must
 * use the same base and range. The native path and the URL are both built from the restored bytes
 * on Unix.
 */
#include "local_path.h"

#include <QFileInfo>
#include <QUrl>
#include <optional>
#include <string_view>

#include "utf8_text.h"

namespace folvane {
namespace {

constexpr char16_t KEPT_BYTE_BASE = 0xDC00;

// Bytes below 0x80 are valid UTF-8 by themselves, so only 0x80 to 0xFF are ever kept.
bool is_kept_byte(char16_t c) {
    return c >= KEPT_BYTE_BASE + 0x80 && c <= KEPT_BYTE_BASE + 0xFF;
}

}  // namespace

QString path_from_local_bytes(QByteArrayView bytes) {
    QString path;
    std::string_view rest(bytes.data(), static_cast<std::size_t>(bytes.size()));
    while (!rest.empty()) {
        const std::optional<std::size_t> invalid = first_invalid_utf8(rest);
        const std::size_t valid = invalid.value_or(rest.size());
        path += QString::fromUtf8(rest.data(), static_cast<qsizetype>(valid));
        if (!invalid) break;
        // Byte 0xE9 becomes U+DCE9; decoding then goes on just after it.
        path +=
            QChar(static_cast<char16_t>(KEPT_BYTE_BASE + static_cast<unsigned char>(rest[valid])));
        rest.remove_prefix(valid + 1);
    }
    return path;
}

QByteArray local_bytes_of_path(const QString& path) {
    QByteArray bytes;
    qsizetype run_start = 0;
    // Runs one past the end so that the last run of ordinary text is written too.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !is_kept_byte(path.at(i).unicode())) continue;
        bytes += QStringView(path).sliced(run_start, i - run_start).toUtf8();
        if (i < path.size()) bytes += static_cast<char>(path.at(i).unicode() - KEPT_BYTE_BASE);
        run_start = i + 1;
    }
    return bytes;
}

std::filesystem::path native_path(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(local_bytes_of_path(path).toStdString());
#endif
}

QUrl url_of_local_path(const QString& path) {
#ifdef Q_OS_WIN
    return QUrl::fromLocalFile(path);
#else
    const QByteArray bytes = local_bytes_of_path(path);
    // A kept byte makes the two differ, since toUtf8() can't encode a lone surrogate.
    if (bytes == path.toUtf8()) return QUrl::fromLocalFile(path);
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes.toPercentEncoding("/"));
#endif
}

// Two spellings of one file count as one document.
bool same_document(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    // canonicalFilePath() is empty for a missing file, so two different missing files would
    // otherwise compare equal.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

}  // namespace folvane
