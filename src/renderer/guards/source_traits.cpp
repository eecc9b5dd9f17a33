#include "source_traits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FOLVANE_SCAN_SSE2 1
#endif

#include "emoji.h"
#include "guard_text.h"
#include "parse_estimate.h"
#include "raw_html_bounds.h"
#include "render_guards.h"

namespace folvane::renderer {
namespace {

using namespace guards;

// What each byte may mean to the traits; most bytes only lengthen a word. A marked
// word byte is one the parse estimate counts.
enum class ByteKind : unsigned char {
    word,
    marked_word,
    space,
    line_end,
    delimiter,
    tag_open,
    non_ascii,
    autolink  // a word byte that may start an autolink
};

constexpr std::array<ByteKind, 256> BYTE_KINDS = [] {
    std::array<ByteKind, 256> kinds{};
    kinds[' '] = kinds['\t'] = ByteKind::space;
    kinds['\n'] = kinds['\r'] = ByteKind::line_end;
    kinds[']'] = kinds['!'] = kinds['`'] = kinds['&'] = kinds['\\'] = ByteKind::marked_word;
    kinds['*'] = kinds['_'] = kinds['~'] = kinds['['] = ByteKind::delimiter;
    kinds['<'] = ByteKind::tag_open;
    for (size_t byte = 0x80; byte < 0x100; ++byte) kinds[byte] = ByteKind::non_ascii;
    for (const char c : std::string_view(".:@"))
        if (may_start_autolink(c)) kinds[static_cast<unsigned char>(c)] = ByteKind::autolink;
    return kinds;
}();

// The bytes the input guards' inline bounds start from: code spans, image openers,
// footnote labels.
constexpr std::array<bool, 256> GUARD_MARKS = [] {
    std::array<bool, 256> marks{};
    marks['`'] = marks['!'] = marks['['] = true;
    return marks;
}();

// Which of BLOCK bytes (bit k: the byte at `bytes + k`) are spaces, and which are of the kinds
// taken one at a time: all but word bytes and spaces.
constexpr size_t BLOCK = 32;
struct BlockKinds {
    std::uint32_t spaces = 0;
    std::uint32_t others = 0;
};

BlockKinds block_kinds(const unsigned char* bytes, size_t count) {
#ifdef FOLVANE_SCAN_SSE2
    if (count == BLOCK) {
        // Two halves of 16 bytes, each value compared with both at once.
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
        const auto bits = [](__m128i low_mask, __m128i high_mask) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(low_mask)) |
                   static_cast<std::uint32_t>(_mm_movemask_epi8(high_mask)) << 16;
        };
        __m128i low_mask;
        __m128i high_mask;
        const auto add = [&](char value) {
            const __m128i wanted = _mm_set1_epi8(value);
            low_mask = _mm_or_si128(low_mask, _mm_cmpeq_epi8(low, wanted));
            high_mask = _mm_or_si128(high_mask, _mm_cmpeq_epi8(high, wanted));
        };
        const auto any_of = [&](auto... values) {
            low_mask = _mm_setzero_si128();
            high_mask = _mm_setzero_si128();
            (add(values), ...);
            return bits(low_mask, high_mask);
        };
        // Bytes past ASCII have their high bit set.
        return {any_of(' ', '\t'), any_of('\n', '\r', ']', '!', '`', '&', '\\', '*', '_', '~', '[',
                                          '<', '.', ':', '@') |
                                       bits(low, high)};
    }
#endif
    BlockKinds kinds;
    for (size_t k = 0; k < count; ++k) {
        const ByteKind kind = BYTE_KINDS[bytes[k]];
        if (kind == ByteKind::space) {
            kinds.spaces |= std::uint32_t{1} << k;
        } else if (kind != ByteKind::word) {
            kinds.others |= std::uint32_t{1} << k;
        }
    }
    return kinds;
}

struct SourceScan {
    SourceTraits traits;
    size_t parse_estimate = 0;  // of the whole text
    SourceLines lines;
};

// One pass over the source, a block of bytes at a time: this runs on every document, so it
// costs little more than reading the text.
SourceScan scan_source(std::string_view source) {
    SourceLines lines(source);
    // Real documents run at over 32 bytes a line: most never move the lines as they grow.
    lines.reserve(source.size() / 32 + 1);
    size_t estimate = 0;
    size_t tags = 0;
    size_t tables = 0;
    bool unknown_tags = false;
    size_t run = 0;
    size_t longest = 0;
    size_t delimiters = 0;  // in the paragraph so far
    size_t most_delimiters = 0;
    size_t lines_start = 0;    // where the current run of non-blank lines starts
    size_t longest_lines = 0;  // the longest such run
    bool blank_line = true;
    bool marks = false;  // whether the current line holds any of GUARD_MARKS
    // Whether the current line may hold an emoji shortcode: two colons with nothing but name
    // characters and escapes between them, or a character reference, which may be either.
    bool shortcode = false;
    size_t last_colon = std::string_view::npos;  // on the current line
    const auto note_colon = [&](size_t at) {
        if (!shortcode && last_colon != std::string_view::npos && at > last_colon + 1) {
            shortcode = std::all_of(source.begin() + static_cast<std::ptrdiff_t>(last_colon) + 1,
                                    source.begin() + static_cast<std::ptrdiff_t>(at),
                                    [](char c) { return is_shortcode_name_char(c) || c == '\\'; });
        }
        last_colon = at;
    };
    // Footnote openers ("[^") in the paragraph so far and image openers ("![") in the text: only
    // they give the marks on a line something to start (see SourceLines::drop_marks_from).
    bool footnote_opener = false;
    size_t image_openers = 0;
    size_t paragraph_first_line = 0;
    const auto note_opener = [&](size_t at) {
        if (at + 1 == source.size()) return;
        if (source[at] == '[') footnote_opener = footnote_opener || source[at + 1] == '^';
        if (source[at] == '!' && source[at + 1] == '[') ++image_openers;
    };
    const auto kind_at = [&](size_t i) {
        return BYTE_KINDS[static_cast<unsigned char>(source[i])];
    };
    const auto* const bytes = reinterpret_cast<const unsigned char*>(source.data());
    const size_t size = source.size();
    for (size_t block = 0; block < size;) {
        const size_t count = std::min(BLOCK, size - block);
        const BlockKinds kinds = block_kinds(bytes + block, count);
        std::uint32_t others = kinds.others;
        size_t from = 0;  // in the block: the first byte not yet followed
        for (;; others &= others - 1) {
            const size_t to = others != 0 ? static_cast<size_t>(std::countr_zero(others)) : count;
            if (to < from) continue;  // taken with a run of characters past ASCII
            // Bytes `from` to `to`, word bytes and spaces, at once: a word shorter than a block
            // is never long.
            if (from < to) {
                const std::uint32_t part =
                    (to == BLOCK ? ~std::uint32_t{0} : (std::uint32_t{1} << to) - 1) &
                    ~((std::uint32_t{1} << from) - 1);
                if ((part & ~kinds.spaces) != 0) blank_line = false;
                if (const std::uint32_t spaces = kinds.spaces & part) {
                    longest = std::max(longest,
                                       run + static_cast<size_t>(std::countr_zero(spaces)) - from);
                    run = to - static_cast<size_t>(std::bit_width(spaces));
                } else {
                    run += to - from;
                    longest = std::max(longest, run);
                }
            }
            if (to == count) {
                from = count;
                break;
            }
            // One byte of the kinds taken one at a time.
            size_t i = block + to;
            const ByteKind kind = kind_at(i);
            // Only the bytes that may start an autolink need to look around them.
            estimate += kind == ByteKind::autolink
                            ? parse_nodes_at(source, i)
                            : PARSE_NODES[static_cast<unsigned char>(source[i])];
            switch (kind) {
                case ByteKind::word:
                case ByteKind::space:
                    break;  // summed with their block
                case ByteKind::autolink:
                    blank_line = false;
                    if (source[i] == ':') note_colon(i);
                    longest = std::max(longest, ++run);
                    break;
                case ByteKind::marked_word:
                    blank_line = false;
                    marks = marks || GUARD_MARKS[static_cast<unsigned char>(source[i])];
                    if (source[i] == '!') note_opener(i);
                    shortcode = shortcode || source[i] == '&';
                    longest = std::max(longest, ++run);
                    break;
                case ByteKind::line_end:
                    // "\r\n" ends one line, at its "\n": at the "\r" the line hasn't ended.
                    if (source[i] == '\r' && i + 1 < size && source[i + 1] == '\n') {
                        run = 0;
                        break;
                    }
                    if (blank_line) {
                        delimiters = 0;
                        lines_start = i;
                    }
                    longest_lines = std::max(longest_lines, i - lines_start);
                    lines.end_line(i + 1, marks, shortcode);
                    // A blank line ends every paragraph, and every code span with it.
                    if (blank_line) {
                        if (!footnote_opener) lines.drop_marks_from(paragraph_first_line);
                        footnote_opener = false;
                        paragraph_first_line = lines.count();
                    }
                    blank_line = true;
                    run = 0;
                    marks = false;
                    shortcode = false;
                    last_colon = std::string_view::npos;
                    break;
                case ByteKind::delimiter:
                    blank_line = false;
                    marks = marks || source[i] == '[';
                    if (source[i] == '[') note_opener(i);
                    most_delimiters = std::max(most_delimiters, ++delimiters);
                    longest = std::max(longest, ++run);
                    break;
                case ByteKind::non_ascii: {
                    blank_line = false;
                    // Rare enough to take the slow path for the rest of this run.
                    size_t end = i + 1;
                    while (end < source.size() && kind_at(end) != ByteKind::space &&
                           kind_at(end) != ByteKind::line_end) {
                        marks = marks || GUARD_MARKS[static_cast<unsigned char>(source[end])];
                        if (source[end] == '[' || source[end] == '!') note_opener(end);
                        if (source[end] == ':') note_colon(end);
                        shortcode = shortcode || source[end] == '&';
                        estimate += parse_nodes_at(source, end++);
                    }
                    run = follow_words(source.substr(i, end - i), run,
                                       [&](size_t, size_t, size_t word) {
                                           longest = std::max(longest, word);
                                           return word;
                                       });
                    i = end - 1;
                    break;
                }
                case ByteKind::tag_open:
                    blank_line = false;
                    if (i + 1 < source.size()) {
                        const size_t name = i + (source[i + 1] == '/' ? 2 : 1);
                        if (name < source.size() && is_ascii_letter(source[name])) {
                            tags += name == i + 1 ? 1 : 0;
                            if (starts_with_ignoring_case(source.substr(name), "table")) ++tables;
                            size_t name_end = name;
                            while (name_end < source.size() && name_end - name <= 16 &&
                                   (is_ascii_letter(source[name_end]) ||
                                    is_ascii_digit(source[name_end]) || source[name_end] == '-')) {
                                ++name_end;
                            }
                            if (!unknown_tags) {
                                unknown_tags =
                                    !is_html_element(source.substr(name, name_end - name));
                            }
                        }
                    }
                    longest = std::max(longest, ++run);
                    break;
            }
            from = i + 1 - block;
            if (from >= count) break;
        }
        block += from;
    }
    const SourceTraits traits{
        longest > MAX_WORD_LENGTH,
        tags > static_cast<size_t>(MAX_NESTING) || tables > static_cast<size_t>(MAX_TABLE_NESTING),
        unknown_tags, most_delimiters > 2 * static_cast<size_t>(MAX_NESTING),
        std::max(longest_lines, source.size() - lines_start) > MAX_BLOCK_TEXT};
    lines.end_line(source.size(), marks, shortcode);
    if (!footnote_opener) lines.drop_marks_from(paragraph_first_line);
    // A paragraph may then hold more image openers than their bound, which marks must start.
    if (image_openers > MAX_IMAGES_PER_PARAGRAPH) lines.keep_marks();
    return {traits, estimate, std::move(lines)};
}

}  // namespace

void SourceLines::drop_marks_from(size_t first) {
    for (size_t line = first; line < marks_.size(); ++line) marks_[line] |= 4;
}

void SourceLines::keep_marks() {
    for (unsigned char& line : marks_) line &= static_cast<unsigned char>(~4u);
}

std::string_view SourceLines::text_of(int first, int last) const {
    if (first < 1 || first > last || static_cast<size_t>(last) >= starts_.size()) return {};
    const size_t begin = starts_[static_cast<size_t>(first) - 1];
    return text_.substr(begin, starts_[static_cast<size_t>(last)] - begin);
}

size_t SourceLines::bytes(int first, int last) const {
    const std::string_view text = text_of(first, last);
    return text.data() != nullptr ? text.size() : std::numeric_limits<size_t>::max();
}

bool SourceLines::may_hold_shortcode(int first, int last) const {
    if (first < 1 || first > last || static_cast<size_t>(last) >= starts_.size()) return true;
    // A shortcode's text never spans a line end: the scan looked at each line.
    for (auto line = static_cast<size_t>(first) - 1; line < static_cast<size_t>(last); ++line)
        if ((marks_[line] & 2) != 0) return true;
    return false;
}

SourceTraits source_traits(std::string_view source) {
    return scan_source(source).traits;
}

ParsePlan plan_parse(std::string_view text) {
    SourceScan scan = scan_source(text);
    // Most texts are within the parse bound, and then the one pass has found all.
    if (scan.parse_estimate <= parse_estimate_bound(text.size())) {
        return {text.size(), scan.traits, std::move(scan.lines), scan.parse_estimate};
    }
    const size_t parsed_size = parse_limit(text);
    return {parsed_size, source_traits(text.substr(0, parsed_size)), std::move(scan.lines),
            scan.parse_estimate};
}

}  // namespace folvane::renderer
