#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include "assets.h"
#include "ico_icon.h"
#include "utf8_path.h"

namespace {

QString shipped_icon() {
    return QString::fromStdString(
        folvane::path_to_utf8(folvane::assets::asset_path("Folvane.ico")));
}

QImage image_of(const QIcon& icon, int side) {
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(LazyIcoIcon, OffersEverySizeAndDrawsThemAsQtsOwnLoaderDoes) {
    const QString path = shipped_icon();
    ASSERT_TRUE(QFile::exists(path));
    const QIcon eager(path);
    const QIcon lazy = folvane::lazy_ico_icon(path);
    ASSERT_FALSE(lazy.isNull());
    EXPECT_EQ(lazy.availableSizes(), eager.availableSizes());
    ASSERT_EQ(lazy.availableSizes().size(), 7);

    for (const QSize& size : eager.availableSizes()) {
        SCOPED_TRACE(size.width());
        const QImage image = image_of(lazy, size.width());
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image, image_of(eager, size.width()));
    }
    // Between sizes the next larger image is scaled down; beyond the largest nothing is
    // scaled up.
    EXPECT_EQ(lazy.pixmap(QSize(20, 20)).size(), QSize(20, 20));
    EXPECT_EQ(lazy.actualSize(QSize(20, 20)), QSize(20, 20));
    EXPECT_EQ(lazy.pixmap(QSize(512, 512)).size(), QSize(256, 256));
}

TEST(LazyIcoIcon, AFileThatIsNoIconGoesToQtsLoader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Folvane.ico"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an icon at all");
    file.close();
    EXPECT_TRUE(folvane::lazy_ico_icon(path).pixmap(QSize(32, 32)).isNull());
}

}  // namespace
