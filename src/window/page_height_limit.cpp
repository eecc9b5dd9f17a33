#include "page_height_limit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <algorithm>

#include "page_position.h"

namespace folvane::page_height_limit {
namespace {

double active_limit = SAFE_PAGE_HEIGHT;

// Enough of a page to tell how tall its text runs, laid out within a few milliseconds.
constexpr int SAMPLE_CHARS = 32 * 1024;

// The last block laid out, or an invalid block.
QTextBlock last_laid_out(const QTextDocument& page) {
    const int blocks = blocks_laid_out(page);
    return blocks == 0 ? QTextBlock() : page.findBlockByNumber(blocks - 1);
}

struct Sample {
    double height = 0;  // of the part laid out, margins included
    double share = 0;   // of the page's characters in that part
    double text_width = 0;
    double pixel_size = 0;
};

std::optional<Sample> sample(QTextDocument& page) {
    const QTextFrameFormat format = page.rootFrame()->frameFormat();
    const double width = page.pageSize().width() - format.leftMargin() - format.rightMargin();
    const int characters = page.characterCount();
    if (width <= 0 || characters <= 0) return std::nullopt;
    QAbstractTextDocumentLayout* const layout = page.documentLayout();
    QTextBlock last = last_laid_out(page);
    if (!last.isValid()) {
        layout->blockBoundingRect(page.findBlock(std::min(SAMPLE_CHARS, characters - 1)));
        last = last_laid_out(page);
        if (!last.isValid()) return std::nullopt;
    }
    // A laid-out block's rectangle costs no layout.
    const double bottom = layout->blockBoundingRect(last).bottom() + format.bottomMargin();
    const int through = last.position() + last.length();
    return Sample{bottom, std::min(1.0, static_cast<double>(through) / characters), width,
                  static_cast<double>(QFontInfo(page.defaultFont()).pixelSize())};
}

// The page's height at its present width and font, laid out or not.
double whole_height(const Sample& part) {
    return part.share > 0 ? part.height / part.share : part.height;
}

}  // namespace

double limit() {
    return active_limit;
}

void set_limit(double height) {
    active_limit = height;
}

std::optional<double> estimated_height(QTextDocument& page, double text_width, double pixel_size) {
    const std::optional<Sample> part = sample(page);
    if (!part || text_width <= 0 || part->pixel_size <= 0) return std::nullopt;
    const double scale = pixel_size / part->pixel_size;
    return whole_height(*part) * scale * scale * part->text_width / text_width;
}

double narrowest_width(QTextDocument& page, double pixel_size) {
    const std::optional<Sample> part = sample(page);
    if (!part || part->pixel_size <= 0) return 0;
    const double scale = pixel_size / part->pixel_size;
    return whole_height(*part) * scale * scale * part->text_width / active_limit;
}

}  // namespace folvane::page_height_limit
