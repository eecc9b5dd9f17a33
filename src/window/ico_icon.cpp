#include "ico_icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <utility>
#include <vector>

namespace folvane {
namespace {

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
        if (image->pixmap.isNull()) {
            QImageReader reader(_path, "ico");
            if (reader.jumpToImage(image->index)) image->pixmap = QPixmap::fromImage(reader.read());
        }
        const bool fits =
            image->size.width() <= size.width() && image->size.height() <= size.height();
        if (image->pixmap.isNull() || fits) {
            return image->pixmap;
        }
        return image->pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const IcoImage* image = best_for(size);
        if (image == nullptr) return {};
        return image->size.boundedTo(size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        image.setDevicePixelRatio(ratio);
        QRect target(QPoint(), image.deviceIndependentSize().toSize());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, image);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const IcoImage& image : _images) sizes.append(image.size);
        return sizes;
    }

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

}  // namespace

QIcon lazy_ico_icon(const QString& path) {
    QImageReader reader(path, "ico");
    std::vector<IcoImage> images;
    // The sizes come from the file's directory; nothing is decoded here.
    for (int index = 0; index < reader.imageCount(); ++index) {
        if (!reader.jumpToImage(index)) break;
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) images.push_back({index, size, {}});
    }
    if (images.empty()) return QIcon(path);  // not an .ico after all: Qt's own loader
    return QIcon(new LazyIcoEngine(path, std::move(images)));
}

}  // namespace folvane
