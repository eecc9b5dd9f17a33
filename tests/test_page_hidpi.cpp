// The page on a screen of two device pixels per pixel.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

#include "window_test_support.h"

namespace {

using namespace window_test;

class HiDpiPageTest : public WindowTest {
protected:
    // QImage::save picks the format from the name's suffix. A failed ASSERT here leaves only this
    // helper: the failure is recorded and the calling test runs on.
    void save_image(const QString& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(documents.filePath(name)));
    }

    // Asks the page's document for the image under the URL the Markdown wrote, so the answer shows
    // what stands behind that name.
    static QImage loaded_image(const folvane::MainWindow& window, const QString& name) {
        return window.viewer->document()
            ->resource(QTextDocument::ImageResource, QUrl(name))
            .value<QImage>();
    }
};

TEST_F(HiDpiPageTest, ADoubleDensitySiblingIsShownAtTheImagesOwnSize) {
    auto window = make_active_window();
    ASSERT_DOUBLE_EQ(window->viewer->viewport()->devicePixelRatioF(), 2.0)
        << "main sets QT_SCALE_FACTOR=2";
    // Each file has its own colour, so a red pixel under the name banner.png proves that the @2x
    // file was read.
    save_image(QStringLiteral("banner.png"), {120, 36}, Qt::blue);
    save_image(QStringLiteral("banner@2x.png"), {240, 72}, Qt::red);
    save_image(QStringLiteral("plain.png"), {60, 30}, Qt::green);
    window->load_file(write("hidpi.md", "![banner](banner.png)\n\n![plain](plain.png)\n"));
    QTest::qWait(20);

    const QImage banner = loaded_image(*window, QStringLiteral("banner.png"));
    EXPECT_EQ(banner.size(), QSize(240, 72));
    EXPECT_DOUBLE_EQ(banner.devicePixelRatio(), 2.0);
    EXPECT_EQ(banner.pixelColor(5, 5), QColor(Qt::red));
    QTextDocument* page = window->viewer->document();
    // 72 pixel rows at ratio 2 take 36 units of height. If the ratio were lost, the block would be
    // about 72 high, far outside the tolerance of 8.
    EXPECT_NEAR(page->documentLayout()->blockBoundingRect(page->firstBlock()).height(), 36, 8)
        << "laid out at the 1x image's size";

    const QImage plain = loaded_image(*window, QStringLiteral("plain.png"));
    EXPECT_EQ(plain.size(), QSize(60, 30)) << "no sibling: the image as it is";
    EXPECT_DOUBLE_EQ(plain.devicePixelRatio(), 1.0);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Qt reads the scale factor and the platform while QApplication is constructed, so both are
    // set before it. A platform already chosen in the environment is kept.
    qputenv("QT_SCALE_FACTOR", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
