// The page's images through the window: whatever a reference names, the page is shown, no read
// waits on a pipe or runs on into an endless file, and what one page reads and keeps is bounded.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image_allowance.h"
#include "page_images.h"
#include "window_test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using window_test::WindowTest;

constexpr std::uint64_t MIB = 1024 * 1024;

// Ends the program when a case outlives its time: a read that waits on a pipe never returns,
// so no assertion after it could report the fault.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit)
        : thread_([this, what = std::move(what), limit] {
              std::unique_lock lock(mutex_);
              if (!woken_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "%s: still running after %lld s\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::thread thread_;
};

// What the process has read through read() and its kin so far (Linux's rchar).
std::optional<std::uint64_t> bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// The process's resident memory now (Linux).
std::optional<std::uint64_t> resident_bytes() {
#ifdef _WIN32
    return std::nullopt;
#else
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    if (!(statm >> pages >> resident)) return std::nullopt;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
#endif
}

QByteArray png(QSize size, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real picture followed by `size` bytes in all, the rest a hole of zeros: as costly to read
// as any file of that size, quick to make.
QString padded_picture(const QString& path, std::uint64_t size) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(png({8, 8}));
    EXPECT_TRUE(file.resize(static_cast<qint64>(size)));
    return path;
}

struct PageImage {
    QString name;
    QVariant resource;
};

// Every image on the page, with what the page was given for it: asked for as layout asks.
std::vector<PageImage> page_images(QTextDocument& document) {
    std::vector<PageImage> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) continue;
            const QString name = format.toImageFormat().name();
            images.push_back({name, document.resource(QTextDocument::ImageResource, QUrl(name))});
        }
    }
    return images;
}

QImage image_of(const QVariant& resource) {
    if (resource.typeId() == QMetaType::QPixmap) return resource.value<QPixmap>().toImage();
    return resource.value<QImage>();
}

using Missing = folvane::PageImage::Missing;

bool is_stand_in(const QVariant& resource, Missing missing) {
    return image_of(resource) == folvane::stand_in_image(missing);
}

bool is_stand_in(const QVariant& resource) {
    return is_stand_in(resource, Missing::refused) || is_stand_in(resource, Missing::nothing_there);
}

bool is_picture(const QVariant& resource) {
    return !image_of(resource).isNull() && !is_stand_in(resource);
}

int count_pictures(const std::vector<PageImage>& images) {
    int count = 0;
    for (const PageImage& image : images) count += is_picture(image.resource) ? 1 : 0;
    return count;
}

enum class Shown { picture, label, stand_in };

struct Target {
    QString source;  // as written in the document
    QString path;    // the file, for a file: URL of it; empty for a data: URL
};

struct ImageCase {
    const char* name;
    std::function<Target(const QDir& dir)> make;
    Shown shown;
};

Target file_target(const QString& path) {
    return {path, path};
}

#ifndef _WIN32
Target link_to(const QDir& dir, const char* name, const char* target) {
    const QString link = dir.filePath(QString::fromLatin1(name));
    EXPECT_EQ(::symlink(target, QFile::encodeName(link).constData()), 0);
    return file_target(link);
}
#endif

QString data_url(const QByteArray& bytes) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A PNG whose header declares 30,000 x 30,000 pixels: 3.6 GB decoded, from a few bytes.
QByteArray oversized_png_header() {
    QByteArray bytes = png({1, 1});
    // Width and height sit right after the signature (8), the chunk length (4) and "IHDR" (4).
    const auto put = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    put(16, 30000);
    put(20, 30000);
    // The header's checksum covers "IHDR" and its 13 bytes of data.
    quint32 crc = 0xFFFFFFFFU;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<quint8>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    put(29, ~crc);
    return bytes;
}

class PageImagesTest : public WindowTest {};

const ImageCase IMAGE_CASES[] = {
    {"a picture",
     [](const QDir& dir) {
         QFile file(dir.filePath("picture.png"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(png({40, 20}));
         return file_target(file.fileName());
     },
     Shown::picture},
    {"an empty file",
     [](const QDir& dir) {
         QFile file(dir.filePath("empty.png"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         return file_target(file.fileName());
     },
     Shown::label},
    {"a 2 GB sparse file",
     [](const QDir& dir) {
         return file_target(padded_picture(dir.filePath("sparse.png"), 2048 * MIB));
     },
     Shown::label},
#ifndef _WIN32
    {"a named pipe with no writer",
     [](const QDir& dir) {
         const QString path = dir.filePath("pipe.png");
         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return file_target(path);
     },
     Shown::label},
    {"dev zero", [](const QDir&) { return file_target("/dev/zero"); }, Shown::label},
    {"dev null", [](const QDir&) { return file_target("/dev/null"); }, Shown::label},
    {"an endless kernel file", [](const QDir&) { return file_target("/proc/self/pagemap"); },
     Shown::label},
    {"a link to a device", [](const QDir& dir) { return link_to(dir, "dev.png", "/dev/zero"); },
     Shown::label},
    {"a dangling link", [](const QDir& dir) { return link_to(dir, "gone.png", "nowhere.png"); },
     Shown::label},
#endif
    {"a folder",
     [](const QDir& dir) {
         EXPECT_TRUE(dir.mkpath("folder.png"));
         return file_target(dir.filePath("folder.png"));
     },
     Shown::label},
    {"a missing file", [](const QDir& dir) { return file_target(dir.filePath("missing.png")); },
     Shown::label},
    {"bytes that are no picture",
     [](const QDir& dir) {
         QFile file(dir.filePath("text.png"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("just some text\n");
         return file_target(file.fileName());
     },
     Shown::stand_in},
    {"a picture that decodes past the bound",
     [](const QDir& dir) {
         QFile file(dir.filePath("bomb.png"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(oversized_png_header());
         return file_target(file.fileName());
     },
     Shown::stand_in},
    {"a data URL",
     [](const QDir&) {
         return Target{data_url(png({30, 10})), {}};
     },
     Shown::picture},
    {"a data URL past its bound",
     [](const QDir&) {
         // A real picture, padded past the bound with bytes a decoder never reaches.
         QByteArray bytes = png({30, 10});
         bytes.append(QByteArray(static_cast<qsizetype>(folvane::MAX_IMAGE_DATA_URL_BYTES), 0));
         return Target{data_url(bytes), {}};
     },
     Shown::label},
};

// Each kind of file as a Markdown image, an <img> block or one inside a paragraph, by its path
// and, for a file, by a file: URL: the page
// shows a picture, the image's label, or Qt's missing-picture stand-in, and a direct request
// to the viewer is refused just as promptly, however the file changed since the page was made.
TEST_F(PageImagesTest, EveryKindOfFileAnImageCanName) {
    const QDir dir(documents.path());
    auto window = make_window(true);
    for (const ImageCase& c : IMAGE_CASES) {
        SCOPED_TRACE(c.name);
        const Watchdog watchdog(c.name, std::chrono::seconds(30));
        const Target target = c.make(dir);
        QStringList sources{target.source};
        if (!target.path.isEmpty())
            sources << QUrl::fromLocalFile(target.path).toString(QUrl::FullyEncoded);
        for (const QString& source : sources) {
            for (const char* form :
                 {"![the picture](%1)\n", "<img src=\"%1\" alt=\"the picture\">\n",
                  "Before <img alt=\"the picture\" src=\"%1\"> after.\n"}) {
                SCOPED_TRACE(std::string(form) + " " + source.left(80).toStdString());
                const QString markdown = QString::fromLatin1(form).arg(source);
                const std::optional<std::uint64_t> read_before = bytes_read_so_far();
                window->load_file(write("page.md", markdown.toUtf8()));
                ASSERT_TRUE(desktop.critical.isEmpty());
                const std::vector<PageImage> images = page_images(*window->viewer->document());
                window->viewer->viewport()->grab();  // painted, as on screen
                const std::optional<std::uint64_t> read_after = bytes_read_so_far();
                if (read_before && read_after) {
                    EXPECT_LT(*read_after - *read_before, 8 * MIB) << "bytes read for the page";
                }
                switch (c.shown) {
                    case Shown::picture:
                        ASSERT_EQ(images.size(), 1U);
                        EXPECT_TRUE(is_picture(images[0].resource));
                        break;
                    case Shown::label:
                        EXPECT_TRUE(images.empty());
                        EXPECT_TRUE(window->viewer->document()->toRawText().contains(
                            QStringLiteral("\u00a0the picture\u00a0")));
                        break;
                    case Shown::stand_in:
                        ASSERT_EQ(images.size(), 1U);
                        EXPECT_TRUE(is_stand_in(images[0].resource, Missing::refused));
                        break;
                }
            }
        }
        if (c.shown == Shown::picture) continue;
        // The viewer refuses on its own, whatever the page says.
        const QUrl url =
            target.path.isEmpty() ? QUrl(target.source) : QUrl::fromLocalFile(target.path);
        const std::optional<std::uint64_t> read_before = bytes_read_so_far();
        EXPECT_TRUE(is_stand_in(window->viewer->loadResource(QTextDocument::ImageResource, url)));
        const std::optional<std::uint64_t> read_after = bytes_read_so_far();
        if (read_before && read_after) {
            EXPECT_LE(*read_after - *read_before, folvane::MAX_IMAGE_FILE_BYTES + MIB);
        }
    }
}

#ifndef _WIN32
// Raw HTML names pictures in other ways too (a background in a style, a table's background),
// which the renderer leaves alone: they go through the viewer's bounds like any image.
TEST_F(PageImagesTest, BackgroundPicturesAreBoundedToo) {
    const QString pipe = documents.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto window = make_window(true);
    const Watchdog watchdog("background pictures", std::chrono::seconds(30));
    const std::optional<std::uint64_t> before = bytes_read_so_far();
    window->load_file(
        write("backgrounds.md",
              QStringLiteral("<div style=\"background-image: url(%1)\">In a block.</div>\n\n"
                             "<table background=\"/proc/self/pagemap\"><tr>"
                             "<td background=\"/dev/zero\">In a cell.</td></tr></table>\n")
                  .arg(pipe)
                  .toUtf8()));
    window->viewer->viewport()->grab();
    const std::optional<std::uint64_t> after = bytes_read_so_far();
    ASSERT_TRUE(desktop.critical.isEmpty());
    EXPECT_TRUE(window->viewer->toPlainText().contains(QStringLiteral("In a cell.")));
    if (before && after) {
        EXPECT_LE(*after - *before, folvane::MAX_IMAGE_FILE_BYTES + 8 * MIB);
    }
}
#endif

// Whether a background brush paints any pixel of a picture.
bool paints_a_picture(const QBrush& brush) {
    const QImage texture = brush.textureImage();
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            if (texture.pixelColor(x, y).alpha() > 0) return true;
    return false;
}

// A background naming a file that isn't there shows nothing, as it always did: no stand-in
// tiled behind the text.
TEST_F(PageImagesTest, AMissingBackgroundPaintsNothing) {
    auto window = make_window(true);
    window->load_file(
        write("missing.md",
              "<div style=\"background-image: url(gone.png)\">In a block.</div>\n\n"
              "<table><tr><td background=\"gone.png\">In a cell.</td></tr></table>\n"));
    ASSERT_TRUE(desktop.critical.isEmpty());
    QTextDocument& page = *window->viewer->document();
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        std::vector<QBrush> brushes{block.blockFormat().background(),
                                    block.charFormat().background()};
        for (auto it = block.begin(); !it.atEnd(); ++it)
            brushes.push_back(it.fragment().charFormat().background());
        if (auto* table = qobject_cast<QTextTable*>(page.frameAt(block.position())))
            brushes.push_back(table->cellAt(block.position()).format().background());
        for (const QBrush& brush : brushes)
            EXPECT_FALSE(paints_a_picture(brush)) << block.text().toStdString();
    }
}

// The same picture referenced twenty times is read once; twenty different sources of a large
// picture stop at what one page may read, in the page and in the viewer alike; a new page has
// its own allowance.
TEST_F(PageImagesTest, WhatOnePageReadsIsBounded) {
    const QDir dir(documents.path());
    const std::uint64_t large = 30 * MIB;
    padded_picture(dir.filePath("large.png"), large);
    padded_picture(dir.filePath("sparse.png"), 2048 * MIB);
    const std::uint64_t fits = folvane::MAX_PAGE_IMAGE_BYTES / large;
    auto window = make_window(true);
    const auto reading = [&](const std::function<void()>& step) {
        const std::optional<std::uint64_t> before = bytes_read_so_far();
        step();
        const std::optional<std::uint64_t> after = bytes_read_so_far();
        return before && after ? *after - *before : 0;
    };
    const Watchdog watchdog("page allowance", std::chrono::seconds(120));

    QByteArray same;
    QByteArray distinct;
    QString tags;
    for (int i = 0; i < 20; ++i) {
        same += "![large](large.png)\n\n";
        distinct += "![large](large.png?" + QByteArray::number(i) + ")\n\n";
        tags += QStringLiteral("<img src=\"large.png?%1\"><img src=\"sparse.png?%1\">").arg(i);
    }

    std::vector<PageImage> images;
    std::uint64_t read = reading([&] {
        window->load_file(write("same.md", same));
        images = page_images(*window->viewer->document());
    });
    EXPECT_EQ(count_pictures(images), 20);
    EXPECT_LT(read, 2 * large) << "read once";

    read = reading([&] {
        window->load_file(write("distinct.md", distinct));
        images = page_images(*window->viewer->document());
    });
    EXPECT_EQ(count_pictures(images), static_cast<int>(fits));
    EXPECT_EQ(window->viewer->document()->toRawText().count(QStringLiteral("\u00a0large\u00a0")),
              20 - static_cast<int>(fits));
    EXPECT_LE(read, folvane::MAX_PAGE_IMAGE_BYTES + 4 * MIB);

    // Reloaded, and then a smaller page (built in a document of its own): each is a new page.
    window->load_file(write("distinct.md", distinct));
    EXPECT_EQ(count_pictures(page_images(*window->viewer->document())), static_cast<int>(fits));
    window->load_file(write("one.md", "![large](large.png?one)\n"));
    EXPECT_EQ(count_pictures(page_images(*window->viewer->document())), 1);

    // The viewer on its own, given a page the renderer never saw.
    window->viewer->setSearchPaths({dir.path()});
    read = reading([&] {
        window->viewer->setHtml(tags);
        images = page_images(*window->viewer->document());
        window->viewer->viewport()->grab();
    });
    EXPECT_EQ(images.size(), 40U);
    EXPECT_EQ(count_pictures(images), static_cast<int>(fits));
    EXPECT_LE(read, folvane::MAX_PAGE_IMAGE_BYTES + 4 * MIB);
}

// Pictures small on disk may be large decoded: what one page keeps of them is bounded too.
TEST_F(PageImagesTest, WhatOnePageKeepsDecodedIsBounded) {
    // 400 x 60,000 pixels: 96 MB decoded, narrower than the text column, so kept as it is.
    write("tall.png", png({400, 60000}));
    QByteArray markdown;
    for (int i = 0; i < 12; ++i) markdown += "![tall](tall.png?" + QByteArray::number(i) + ")\n\n";
    auto window = make_window(true);
    const Watchdog watchdog("decoded allowance", std::chrono::seconds(120));
    const std::optional<std::uint64_t> before = resident_bytes();
    window->load_file(write("tall.md", markdown));
    const std::vector<PageImage> images = page_images(*window->viewer->document());
    const std::optional<std::uint64_t> after = resident_bytes();

    ASSERT_EQ(images.size(), 12U);
    std::uint64_t kept = 0;
    for (const PageImage& image : images) {
        if (is_picture(image.resource))
            kept += static_cast<std::uint64_t>(image_of(image.resource).sizeInBytes());
    }
    EXPECT_GT(kept, 0U);
    EXPECT_LE(kept, folvane::MAX_PAGE_DECODED_IMAGE_BYTES);
    if (before && after) {
        EXPECT_LT(*after - std::min(*after, *before),
                  folvane::MAX_PAGE_DECODED_IMAGE_BYTES + 128 * MIB);
    }
}

}  // namespace
