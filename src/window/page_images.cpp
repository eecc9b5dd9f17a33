#include "page_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "local_path.h"
#include "safe_file_read.h"

namespace folvane {
namespace {

// QImageReader's own bound applies to formats that don't say their size up front; the size a
// header declares is checked first, so such a picture is never started.
bool declared_size_fits(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid()) return true;
    const qint64 bytes = qint64{size.width()} * size.height() * 4;
    return bytes <= qint64{MAX_DECODED_IMAGE_MIB} * 1024 * 1024;
}

QImage decoded(QByteArray bytes) {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    if (!declared_size_fits(reader)) return {};
    return reader.read();
}

std::optional<QByteArray> data_url_payload(const QUrl& name, ImageAllowance& allowance) {
    const QByteArray encoded = name.toEncoded(QUrl::RemoveScheme);
    if (static_cast<std::uint64_t>(encoded.size()) > MAX_IMAGE_DATA_URL_BYTES) return std::nullopt;
    if (!allowance.take(static_cast<std::uint64_t>(encoded.size()))) return std::nullopt;
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0) return std::nullopt;
    const QByteArray header = encoded.left(comma);
    QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    if (header.toLower().endsWith(";base64")) payload = QByteArray::fromBase64(payload);
    return payload;
}

// The local file `name` stands for, looked up as QTextBrowser looks it up.
std::optional<QString> local_file(const QUrl& name, const QStringList& search_paths) {
    const QString scheme = name.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        // A host other than this machine is a network share, which could keep the page waiting.
        if (!name.host().isEmpty() &&
            name.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        QUrl local = name;
        local.setHost(QString());
        return local.toLocalFile();
    }
#ifdef Q_OS_WIN
    if (scheme.size() == 1) return name.toString(QUrl::PreferLocalFile);  // C:/x.png
#endif
    if (!scheme.isEmpty()) return std::nullopt;
    const QString path = name.path();
    if (path.isEmpty()) return std::nullopt;
    if (QDir::isAbsolutePath(path)) return path;
    for (const QString& folder : search_paths) {
        const QString candidate = QDir(folder).filePath(path);
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return path;
}

PageImage file_image(const QString& path, ImageAllowance& allowance) {
    const std::uint64_t limit = std::min(MAX_IMAGE_FILE_BYTES, allowance.left());
    const FileRead read = read_regular_file(native_path(path), limit);
    switch (read.outcome) {
        case FileRead::Outcome::read:
            break;
        case FileRead::Outcome::too_large:
            // Read on past the limit (a file that never ends): what was read is spent, so a
            // page of such references stops reading after the first few.
            if (read.size == 0) allowance.take(limit);
            return {};
        case FileRead::Outcome::failed:  // there, but not for us to read
            return {};
        case FileRead::Outcome::missing:
        case FileRead::Outcome::directory:
        case FileRead::Outcome::not_regular:
            return {{}, PageImage::Missing::nothing_there};
    }
    if (read.bytes.empty()) return {};
    allowance.take(read.bytes.size());
    // Decoded in place: the file is not copied.
    return {decoded(
        QByteArray::fromRawData(read.bytes.data(), static_cast<qsizetype>(read.bytes.size())))};
}

QImage transparent_pixel() {
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::transparent);
    return pixel;
}

}  // namespace

bool PageImageAllowance::keep(const QImage& image) {
    const auto bytes = static_cast<std::uint64_t>(std::max<qsizetype>(image.sizeInBytes(), 0));
    if (bytes > decoded_left) return false;
    decoded_left -= bytes;
    return true;
}

PageImage read_page_image(const QUrl& name, const QStringList& search_paths,
                          ImageAllowance& allowance) {
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        const std::optional<QByteArray> payload = data_url_payload(name, allowance);
        return payload && !payload->isEmpty() ? PageImage{decoded(*payload)} : PageImage{};
    }
    const std::optional<QString> path = local_file(name, search_paths);
    if (!path) return {{}, PageImage::Missing::nothing_there};
    return file_image(*path, allowance);
}

QImage stand_in_image(PageImage::Missing missing) {
    static const QImage nothing = transparent_pixel();
    static const QImage refused = [] {
        const QImage qt_own(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        return qt_own.isNull() ? nothing : qt_own;
    }();
    return missing == PageImage::Missing::nothing_there ? nothing : refused;
}

}  // namespace folvane
