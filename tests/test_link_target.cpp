/*
 * Runs tables of literal inputs through the link classifier and the path conversions and compares
 * each result with the row's expected value. A link goes in as an href plus the folder of the
 * current document and comes back as a kind and a local path; the path is empty for the kinds that
 * name no local file. Paths are converted both from bytes to text and back, so one row covers a
 * round trip. No window is made and no file is written, and the rows share no state.
 */
#include <gtest/gtest.h>


#include "link_target.h"
#include "local_path.h"
#include "window_test_support.h"

namespace {

using folvane::LinkKind;
using namespace window_test;

// --- Link classification -------------------------------------------------------------------

TEST(LinkClassification, SortsLinksByHowTheyAreFollowed) {
    // Nothing here creates this folder or the files in it, so the expected kinds follow from the
    // names alone.
    const QString base = QDir::cleanPath(QDir::temp().filePath(QStringLiteral("docs")));
    // Cleaning resolves ".." and drops a trailing slash, so "../other/notes.markdown" is expected
    // beside the base folder rather than below it.
    const auto in_base = [&](const char* name) {
        return QDir::cleanPath(base + QLatin1Char('/') + QString::fromUtf8(name));
    };
    // An empty base_dir stands for a page without a document: "#top" is still followed there,
    // while "guide.md" has nothing to be relative to and is ignored.
    const struct {
        const char* name;
        const char* href;
        QString base_dir;
        LinkKind kind;
        QString path;
    } cases[] = {
        {"relative document", "guide.md", base, LinkKind::markdown_document, in_base("guide.md")},
        {"with fragment", "guide.md#install", base, LinkKind::markdown_document,
         in_base("guide.md")},
        {"up and into a folder", "../other/notes.markdown", base, LinkKind::markdown_document,
         in_base("../other/notes.markdown")},
        {"percent-encoded name", "My%20Notes%20%C3%BC.MD", base, LinkKind::markdown_document,
         in_base("My Notes \xC3\xBC.MD")},
        {"every listed suffix: .txt", "read.TXT", base, LinkKind::markdown_document,
         in_base("read.TXT")},
        {"every listed suffix: .mkd", "a.mkd", base, LinkKind::markdown_document, in_base("a.mkd")},
        {"every listed suffix: .mdown", "a.mdown", base, LinkKind::markdown_document,
         in_base("a.mdown")},
        {"file URL", "file:///srv/notes/x.md", base, LinkKind::markdown_document,
         QStringLiteral("/srv/notes/x.md")},
        {"absolute path", "/srv/notes/x.md", base, LinkKind::markdown_document,
         QStringLiteral("/srv/notes/x.md")},
        {"same page", "#top", base, LinkKind::same_page, {}},
        {"same page on the welcome page", "#top", {}, LinkKind::same_page, {}},
        {"image", "img/cat.png", base, LinkKind::local_file, in_base("img/cat.png")},
        {"PDF by file URL", "file:///srv/a.pdf", base, LinkKind::local_file,
         QStringLiteral("/srv/a.pdf")},
        {"suffix inside the name only", "archive.md.zip", base, LinkKind::local_file,
         in_base("archive.md.zip")},
        {"hidden name has no suffix", ".md", base, LinkKind::local_file, in_base(".md")},
        {"folder", "sub/", base, LinkKind::local_file, in_base("sub")},
        {"Windows program", "setup.EXE", base, LinkKind::program, in_base("setup.EXE")},
        {"script host", "run.vbs", base, LinkKind::program, in_base("run.vbs")},
        {"desktop launcher", "file:///srv/x.desktop", base, LinkKind::program,
         QStringLiteral("/srv/x.desktop")},
        {"https", "https://example.org/a.md", base, LinkKind::external, {}},
        {"http in capitals", "HTTP://example.org", base, LinkKind::external, {}},
        {"mailto", "mailto:someone@example.org", base, LinkKind::external, {}},
        {"other scheme", "ftp://example.org/a.md", base, LinkKind::ignored, {}},
        {"network-path reference", "//host/share/a.md", base, LinkKind::ignored, {}},
        {"empty", "", base, LinkKind::ignored, {}},
        {"relative without a document", "guide.md", {}, LinkKind::ignored, {}},
    };
    for (const auto& row : cases) {
        // The href passes through QUrl first, so "My%20Notes%20%C3%BC.MD" has to come out with
        // real spaces and a decoded letter.
        const folvane::LinkTarget target =
            folvane::classify_link(QUrl(QString::fromUtf8(row.href)), row.base_dir);
        EXPECT_EQ(target.kind, row.kind) << row.name;
        EXPECT_EQ(target.local_path, row.path) << row.name;
    }
}

// A byte that isn't part of valid UTF-8 is held as the lone surrogate 0xDC00 plus the byte, so
// 0xE9 becomes 0xDCE9. Valid UTF-8 never decodes to a lone surrogate, which keeps the way back
// unambiguous.
TEST(LocalPath, EveryNameKeepsItsBytesThroughTheWindowsPaths) {
    // The overlong form C0 AF must stay two escaped bytes: decoded as a slash, it would add a
    // separator the file name never had.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;  // the path as the window holds it
    } cases[] = {
        {"ascii", "/srv/a.md", QStringLiteral("/srv/a.md")},
        {"utf8", "/srv/caf\xc3\xa9.md", QStringLiteral("/srv/caf\u00e9.md")},
        {"latin1_byte", "/srv/caf\xe9.md", QStringLiteral("/srv/caf") + QChar(0xDCE9) + ".md"},
        {"cut_sequence", "/srv/\xe2\x82", QStringLiteral("/srv/") + QChar(0xDCE2) + QChar(0xDC82)},
        {"overlong_slash", "/srv/\xc0\xaf",
         QStringLiteral("/srv/") + QChar(0xDCC0) + QChar(0xDCAF)},
        {"encoded_surrogate", "\xed\xa0\x80",
         QString() + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80)},
        {"emoji", "/\xf0\x9f\x98\x80", QStringLiteral("/\U0001F600")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(folvane::path_from_local_bytes(row.bytes), row.text);
        EXPECT_EQ(folvane::local_bytes_of_path(row.text), row.bytes);
        // Compared with a std::string, so this needs a platform whose native paths are made of
        // char.
        EXPECT_EQ(folvane::native_path(row.text).native(), row.bytes.toStdString());
    }
}

}  // namespace
