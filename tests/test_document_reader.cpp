/*
 * Checks how a document file becomes text: the size limit, named pipes, the byte-order mark, line
 * endings and UTF-8 validation. Most tests write a file, pass it to read_document and look at
 * either the text or the error that comes back. The pipe test needs fork and signals, so it is
 * built only off Windows. The validation test calls the offset finder directly on byte strings and
 * compares its verdict with Qt's own decoder.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringDecoder>

#include "document_reader.h"
#include "window_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#endif

namespace {

using namespace window_test;

// --- Reading -------------------------------------------------------------------------------

TEST_F(WindowTest, TooLargeFileGivesItsSizeApartFromTheLimit) {
    // Captures the two figures from the end of the message, the file's size first and the limit
    // second.
    const QRegularExpression figures(QStringLiteral("\\((.+); the limit is (.+)\\)\\.$"));
    // One byte over the limit is the hard case, since rounding both figures the same way would
    // make them read alike. Both list elements must have the same type for the loop to compile,
    // hence the LL.
    for (const qint64 size : {folvane::MAX_DOCUMENT_BYTES + 1, 200LL * 1024 * 1024}) {
        const QString path = write("big.md", "");
        // Growing the empty file sets its size without the test having to write that much data.
        ASSERT_TRUE(QFile(path).resize(size));
        const QString error = folvane::read_document(path).error;
        const QRegularExpressionMatch match = figures.match(error);
        ASSERT_TRUE(match.hasMatch()) << error.toStdString();
        EXPECT_NE(match.captured(1), match.captured(2)) << error.toStdString();
    }
}

#if !defined(_WIN32)
// Another program keeps replacing the document, sometimes by a named pipe that nobody writes:
// a read that opened the pipe would wait for ever, so the reads run in a child that is killed
// if it does not finish in time.
TEST_F(WindowTest, ReadingNeverWaitsOnAPipeRenamedIntoPlace) {
    const QString path = write("doc.md", "# Doc\n");
    const QByteArray target = QFile::encodeName(path);
    const QByteArray staged = QFile::encodeName(documents.filePath("staged"));
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500) folvane::read_document(path);
        // Leaves at once, without running the exit handlers and static destructors the child
        // inherited from the test program.
        std::_Exit(0);
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool finished = false;
    // Even rounds put a pipe at the path and odd rounds a regular file. The rename frees the
    // staged name for the next round. The loop ends when the child has been reaped or after 15 s,
    // ten times as long as the child means to read.
    for (int round = 0; !finished && clock.elapsed() < 15000; ++round) {
        if (round % 2 == 0) {
            ::mkfifo(staged.constData(), 0600);
        } else {
            // The file is closed at the end of this block, so its text is written out before the
            // rename puts it in place.
            QFile file(QFile::decodeName(staged));
            if (file.open(QIODevice::WriteOnly)) file.write("# Doc\n");
        }
        ::rename(staged.constData(), target.constData());
        // With WNOHANG the call returns 0 while the child still runs, so the replacing goes on.
        finished = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!finished) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(finished) << "a read was still waiting on a pipe after 15 s";
    // A child that crashed also counts as finished, so its exit status is checked separately.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

TEST_F(WindowTest, ReadingDropsTheByteOrderMarkAndUnifiesLineEndings) {
    // In the mixed case "a\r\r\nb" has a lone CR and then a CR LF, which gives two line ends. Its
    // literal is split after \xBF because the letter a would otherwise be read as another hex
    // digit.
    const struct {
        const char* name;
        QByteArray file;
        QByteArray text;
    } cases[] = {
        {"byte-order mark dropped", "\xEF\xBB\xBF# A\n", "# A\n"},
        {"only a leading mark is dropped", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb\r", "a\nb\n"},
        {"mixed, CR CR LF is two line ends",
         "\xEF\xBB\xBF"
         "a\r\r\nb\n\rc",
         "a\n\nb\n\nc"},
        {"empty file", "", ""},
    };
    for (const auto& row : cases) {
        const folvane::DocumentText read = folvane::read_document(write("doc.md", row.file));
        // An empty file must give an empty text, not a missing one; a missing value means the read
        // failed.
        ASSERT_TRUE(read.utf8.has_value()) << row.name << ": " << read.error.toStdString();
        EXPECT_EQ(*read.utf8, row.text) << row.name;
    }
}

TEST(Utf8Validation, FindsTheFirstIllFormedSequenceAsQtDoes) {
    const struct {
        const char* name;
        QByteArray bytes;
        // Where the ill-formed sequence starts, or nullopt for valid text. For "abc\xE2\x82" that
        // is 3, the lead byte, not 5, where the missing byte was due.
        std::optional<qsizetype> offset;
    } cases[] = {
        {"ASCII", "plain text", std::nullopt},
        {"two, three and four byte forms", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
        {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"Latin-1 byte", "caf\xE9!", 3},
        {"lone continuation byte", "ab\x80", 2},
        {"overlong slash", "\xC0\xAF", 0},
        {"overlong three-byte form", "x\xE0\x80\xAF", 1},
        {"UTF-16 surrogate", "ok \xED\xA0\x80", 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"sequence cut short by the end", "abc\xE2\x82", 3},
        {"sequence cut short by ASCII", "\xE2\x82x", 0},
        {"invalid lead byte F8", "\xF8\x88\x80\x80\x80", 0},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(folvane::first_invalid_utf8_offset(row.bytes), row.offset) << row.name;
        // Qt's strict decoder must agree on whether the text is UTF-8 at all.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens in this conversion to QString, so hasError() means something only
        // after it. Being stateless, the decoder counts a sequence cut off at the end as an error
        // instead of waiting for more bytes.
        const QString decoded = decoder.decode(row.bytes);
        EXPECT_EQ(decoder.hasError(), row.offset.has_value()) << row.name;
    }
}

}  // namespace
