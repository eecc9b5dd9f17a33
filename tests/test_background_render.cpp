#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "background_render.h"

namespace {

int threads_of_this_process() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

QString write_document(const QTemporaryDir& dir, const QString& name, const QByteArray& marker) {
    QByteArray text = "# " + marker + "\n\n";
    // Long enough that a render outlasts the calls that start the next ones.
    for (int i = 0; i < 20'000; ++i) text += "A paragraph of *plain* prose, number " +
                                             QByteArray::number(i) + ", with `code`.\n\n";
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
}

// Saves in a burst: each render asked for drops the one before, and the thread of one still
// running is waited for rather than joined by another, so one large page is built at a time.
TEST(BackgroundRenders, ABurstRendersOneDocumentAtATimeAndDeliversTheLast) {
    QTemporaryDir dir;
    const std::vector<QString> paths = {write_document(dir, "first.md", "First"),
                                        write_document(dir, "second.md", "Second"),
                                        write_document(dir, "third.md", "Third")};
    const int before = threads_of_this_process();
    std::vector<std::string> delivered;
    folvane::BackgroundRenders renders;
    for (const QString& path : paths) {
        ASSERT_TRUE(renders.start(path, dir.path().toStdString(), {},
                                  [&delivered](folvane::renderer::RenderResult result) {
                                      delivered.push_back(result.toc.at(0).title);
                                  }));
    }
    int most = threads_of_this_process();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            most = std::max(most, threads_of_this_process());
            return !delivered.empty();
        },
        60'000));
    QTest::qWait(200);  // nothing else arrives
    EXPECT_LE(most - before, 1);
    EXPECT_EQ(delivered, std::vector<std::string>{"Third"});
}

// A drop also forgets a render still waiting for its turn.
TEST(BackgroundRenders, ADropForgetsTheRenderWaitingForItsTurn) {
    QTemporaryDir dir;
    const QString first = write_document(dir, "first.md", "First");
    const QString second = write_document(dir, "second.md", "Second");
    int delivered = 0;
    folvane::BackgroundRenders renders;
    const auto count = [&delivered](folvane::renderer::RenderResult) { ++delivered; };
    ASSERT_TRUE(renders.start(first, dir.path().toStdString(), {}, count));
    ASSERT_TRUE(renders.start(second, dir.path().toStdString(), {}, count));
    renders.drop();
    QTest::qWait(3000);
    EXPECT_EQ(delivered, 0);
    ASSERT_TRUE(renders.start(first, dir.path().toStdString(), {}, count));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered == 1; }, 60'000));
}

}  // namespace
