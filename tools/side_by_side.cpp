// Puts two screenshots beside each other under a caption each, on a grey ground, so they can be
// compared at a glance. A pair taller than PART_HEIGHT pixels is cut into parts (OUTPUT-1.png,
// OUTPUT-2.png, ...), each small enough to look at whole.
//
//   side_by_side LEFT.png RIGHT.png OUTPUT.png LEFT_CAPTION RIGHT_CAPTION

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int GAP = 16;
constexpr int PART_HEIGHT = 1800;
const QColor GROUND(0x8c, 0x95, 0x9f);

QString part_name(const QString& output, int part, int parts) {
    if (parts == 1) return output;
    QString base = output;
    if (base.endsWith(QLatin1String(".png"))) base.chop(4);
    return base + QLatin1Char('-') + QString::number(part) + QLatin1String(".png");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Text is drawn into images only: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: side_by_side LEFT.png RIGHT.png OUTPUT.png LEFT_CAPTION "
                     "RIGHT_CAPTION\n");
        return 2;
    }
    const QImage images[2] = {QImage(QString::fromLocal8Bit(argv[1])),
                              QImage(QString::fromLocal8Bit(argv[2]))};
    for (int i = 0; i < 2; ++i) {
        if (images[i].isNull()) {
            std::fprintf(stderr, "side_by_side: couldn't read %s\n", argv[1 + i]);
            return 1;
        }
    }
    const QString captions[2] = {QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])};
    const QString output = QString::fromLocal8Bit(argv[3]);

    // Captions grow with the screenshots' scale, so they read alike at scale 1 and 2.
    const qreal scale = std::max(1.0, images[0].width() / 1400.0);
    QFont font;
    font.setPixelSize(static_cast<int>(16 * scale));
    font.setBold(true);
    const int caption_height = static_cast<int>(32 * scale);
    const int width = images[0].width() + images[1].width() + 3 * GAP;
    const int tallest = std::max(images[0].height(), images[1].height());
    const int parts = std::max(1, (tallest + PART_HEIGHT - 1) / PART_HEIGHT);

    for (int part = 0; part < parts; ++part) {
        const int top = part * PART_HEIGHT;
        const int slice = std::min(PART_HEIGHT, tallest - top);
        QImage sheet(width, caption_height + slice + GAP, QImage::Format_RGB32);
        sheet.fill(GROUND);
        QPainter painter(&sheet);
        painter.setFont(font);
        painter.setPen(Qt::white);
        int x = GAP;
        for (int i = 0; i < 2; ++i) {
            const QString caption =
                parts == 1 ? captions[i]
                           : QStringLiteral("%1 (%2/%3)").arg(captions[i]).arg(part + 1).arg(parts);
            painter.drawText(QRect(x, 0, images[i].width(), caption_height),
                             Qt::AlignLeft | Qt::AlignVCenter, caption);
            const int rows = std::min(slice, images[i].height() - top);
            if (rows > 0)
                painter.drawImage(QPoint(x, caption_height),
                                  images[i].copy(0, top, images[i].width(), rows));
            x += images[i].width() + GAP;
        }
        painter.end();
        const QString name = part_name(output, part + 1, parts);
        if (!sheet.save(name)) {
            std::fprintf(stderr, "side_by_side: couldn't write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("%s\n", qPrintable(name));
    }
    return 0;
}
