/*
 * Compares the icon made by lazy_ico_icon with the one Qt's own loader makes from the same file.
 * The shipped icon serves for sizes and pixels; small files built byte by byte in a temporary
 * folder show how the directory is read and what happens when there is none.
 */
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

// Goes through UTF-8 because QString::fromStdString expects it, so a folder with non-ASCII letters
// still works.
QString shipped_icon() {
    return QString::fromStdString(
        folvane::path_to_utf8(folvane::assets::asset_path("Folvane.ico")));
}

// Both icons are brought to one pixel format, so that comparing the images compares their pixels.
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
    // Stops the test if the shipped icon gains or loses a size; this number must then change with
    // it.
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

// The sizes are read from the file's directory alone, as Qt's .ico reader gives them.
TEST(LazyIcoIcon, SizesComeFromTheDirectory) {
    // An entry has 16 bytes, with width and height first. The rest stays zero and no image data
    // follows, so the sizes can come from nowhere else.
    const auto entry = [](unsigned char width, unsigned char height) {
        QByteArray bytes(16, '\0');
        bytes[0] = static_cast<char>(width);
        bytes[1] = static_cast<char>(height);
        return bytes;
    };
    // Six bytes, with type and count as little-endian pairs: header(1, 2) gives 0 0 1 0 2 0. The
    // explicit length is needed because a plain "\0\0" would end at its first zero.
    const auto header = [](char type, char count) {
        return QByteArray("\0\0", 2) + type + '\0' + count + '\0';
    };
    struct Case {
        const char* name;
        QByteArray file;
        QList<QSize> sizes;
    };
    const Case cases[] = {
        {"zero stands for 256",
         header(1, 2) + entry(0, 0) + entry(48, 0),
         {QSize(256, 256), QSize(48, 256)}},
        {"a cursor file is read alike", header(2, 1) + entry(32, 32), {QSize(32, 32)}},
        {"a directory cut short offers the entries it holds",
         header(1, 3) + entry(16, 16) + entry(24, 24) + QByteArray(5, '\0'),
         {QSize(16, 16), QSize(24, 24)}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("icon.ico"));
        // All cases share one path, so Truncate clears the longer file of the case before.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        EXPECT_EQ(folvane::lazy_ico_icon(path).availableSizes(), c.sizes);
    }
}

TEST(LazyIcoIcon, AFileThatIsNoIconGoesToQtsLoader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Folvane.ico"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an icon at all");
    file.close();
    // With no icon to be found in the text, the result is a null pixmap and not a crash.
    EXPECT_TRUE(folvane::lazy_ico_icon(path).pixmap(QSize(32, 32)).isNull());
}

}  // namespace
