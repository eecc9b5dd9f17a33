/*
 * Builds a QIcon from an .ico file's directory and leaves the image data unread until a pixmap is
 * requested. The directory scan gives each image's index and size with a null pixmap; the engine
 * picks one by size, decodes it by that index and keeps the result in its own list. Painting takes
 * the same path as a pixmap request. Decoding opens the file again by its path, so the file has to
 * stay in place, unchanged, while the icon is in use.
 */
#include "ico_icon.h"

#include <QByteArray>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <utility>
#include <vector>

namespace folvane {
namespace {

constexpr qsizetype ICO_HEADER_BYTES = 6;
constexpr qsizetype ICO_ENTRY_BYTES = 16;

struct IcoImage {
    int index = 0;  // in the file
    QSize size;
    QPixmap pixmap;  // null until first needed
};

class LazyIcoEngine : public QIconEngine {
public:
    LazyIcoEngine(QString path, std::vector<IcoImage> images)
        : _path(std::move(path)), _images(std::move(images)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        IcoImage* image = best_for(size);
        if (image == nullptr) return {};
        // A failed decode leaves the pixmap null, so the next request for this image tries the
        // file again.
        if (image->pixmap.isNull()) {
            QImageReader reader(_path, "ico");
            if (reader.jumpToImage(image->index)) image->pixmap = QPixmap::fromImage(reader.read());
        }
        // An image within the requested size is returned as it is, never enlarged: asked for 64x64
        // with 32x32 the largest, the caller gets 32x32.
        const bool fits =
            image->size.width() <= size.width() && image->size.height() <= size.height();
        if (image->pixmap.isNull() || fits) {
            return image->pixmap;
        }
        // Only the full-size pixmap is kept; the scaled copy is made anew on each call.
        return image->pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    // Answered from the directory sizes, so asking for a size decodes nothing.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const IcoImage* image = best_for(size);
        if (image == nullptr) return {};
        return image->size.boundedTo(size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The pixmap is requested in device pixels: a 16x16 rect at ratio 1.5 asks for 24x24,
        // which covers 16x16 again once the ratio is set on it.
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        image.setDevicePixelRatio(ratio);
        QRect target(QPoint(), image.deviceIndependentSize().toSize());
        // An image smaller than the rect is centred at its own size, not stretched.
        target.moveCenter(rect.center());
        painter->drawPixmap(target, image);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const IcoImage& image : _images) sizes.append(image.size);
        return sizes;
    }

    // The copy shares the pixmaps decoded so far; after that each engine decodes for itself.
    QIconEngine* clone() const override { return new LazyIcoEngine(_path, _images); }
    QString key() const override { return QStringLiteral("folvane-lazy-ico"); }

private:
    // The smallest image that fills `size`, else the largest: scaling down keeps detail.
    IcoImage* best_for(const QSize& size) {
        IcoImage* best = nullptr;
        for (IcoImage& image : _images) {
            const bool fills =
                image.size.width() >= size.width() && image.size.height() >= size.height();
            const bool best_fills = best != nullptr && best->size.width() >= size.width() &&
                                    best->size.height() >= size.height();
            const int area = image.size.width() * image.size.height();
            const int best_area = best != nullptr ? best->size.width() * best->size.height() : 0;
            // With 16, 32 and 256 in the file and 24 requested, 16 is taken first, 32 replaces it
            // because it fills, and 256 loses to the smaller area. With 300 requested none fills,
            // so the largest area, 256, wins.
            if (best == nullptr || (fills && (!best_fills || area < best_area)) ||
                (!fills && !best_fills && area > best_area)) {
                best = &image;
            }
        }
        return best;
    }

    QString _path;
    std::vector<IcoImage> _images;
};

// The sizes as Qt's .ico reader gives them, from the file's directory alone: asking the reader
// would load Qt's image plugins at start-up, before any image is needed. A width or height of
// 0 stands for 256. Entries past the end of a short file are left out.
std::vector<IcoImage> read_directory(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = file.read(ICO_HEADER_BYTES);
    if (header.size() != ICO_HEADER_BYTES) return {};
    const auto byte = [](const QByteArray& data, qsizetype at) {
        return static_cast<unsigned char>(data[at]);
    };
    const auto word = [&](const QByteArray& data, qsizetype at) {
        // Words are little-endian: the bytes 01 00 read as 1.
        return byte(data, at) | (byte(data, at + 1) << 8);
    };
    // Qt reads cursors (type 2) with the same reader.
    const int type = word(header, 2);
    if (word(header, 0) != 0 || (type != 1 && type != 2)) return {};
    const int count = word(header, 4);
    const QByteArray entries = file.read(qint64{count} * ICO_ENTRY_BYTES);
    std::vector<IcoImage> images;
    // Bounded by the bytes actually read, not by the header's count: 40 bytes hold two whole
    // entries, and the remaining 8 are ignored.
    for (int index = 0; (index + 1) * ICO_ENTRY_BYTES <= entries.size(); ++index) {
        const qsizetype entry = qsizetype{index} * ICO_ENTRY_BYTES;
        const int width = byte(entries, entry) == 0 ? 256 : byte(entries, entry);
        const int height = byte(entries, entry + 1) == 0 ? 256 : byte(entries, entry + 1);
        images.push_back({index, QSize(width, height), {}});
    }
    return images;
}

}  // namespace

QIcon lazy_ico_icon(const QString& path) {
    std::vector<IcoImage> images = read_directory(path);
    if (images.empty()) return QIcon(path);  // not an .ico after all: Qt's own loader
    // QIcon takes ownership of the engine.
    return QIcon(new LazyIcoEngine(path, std::move(images)));
}

}  // namespace folvane
