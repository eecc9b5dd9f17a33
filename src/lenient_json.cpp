#include "lenient_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace folvane::config {
namespace {

using Json = nlohmann::ordered_json;

// Numbers the parser would refuse, by their place among the document's numbers.
struct NonFiniteNumber {
    // Counted from 0 in text order, over replaced and ordinary numbers alike; digits inside
    // strings don't count.
    std::size_t ordinal;
    double value;
};

bool is_token_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a number that doesn't fit a double is too large rather than too small: the
// decimal exponent of its first significant digit decides.
bool overflows(std::string_view number) {
    // The sign doesn't affect the size; non_finite_value reads it from the token itself.
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    const std::size_t exponent_at = number.find_first_of("eE");
    std::int64_t exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::string_view digits = number.substr(exponent_at + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        for (const char c : digits) {
            // The cap keeps a very long exponent from overflowing the integer, and is still far
            // beyond the range of a double.
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        if (negative) exponent = -exponent;
        number = number.substr(0, exponent_at);
    }
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    const std::size_t first_whole = whole.find_first_not_of('0');
    if (first_whole != std::string_view::npos) {
        // 12e400 has two significant whole digits, so its first digit stands at 400 + 2 - 1 = 401:
        // too large.
        return exponent + static_cast<std::int64_t>(whole.size() - first_whole) - 1 > 0;
    }
    const std::size_t first_fraction = fraction.find_first_not_of('0');
    if (first_fraction == std::string_view::npos) return false;  // zero
    // 0.001e-400 has two zeros after the point, giving -400 - 2 - 1 = -403: too small, not too
    // large.
    return exponent - static_cast<std::int64_t>(first_fraction) - 1 > 0;
}

// The value a token outside strings stands for when the parser can't take it as it is.
std::optional<double> non_finite_value(std::string_view token) {
    if (token == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (token == "Infinity") return std::numeric_limits<double>::infinity();
    if (token == "-Infinity") return -std::numeric_limits<double>::infinity();
    double value = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars reports the same error for too large and too small, hence overflows(). The end
    // test makes sure that the whole token was a number. One that is too small stays in the text
    // for the parser.
    if (error == std::errc::result_out_of_range && end == token.data() + token.size() &&
        overflows(token)) {
        return token.front() == '-' ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

// Puts a plain 0 in place of every number the parser would refuse, and says where they were.
std::string replace_non_finite_numbers(std::string_view text,
                                       std::vector<NonFiniteNumber>& replaced) {
    std::string out;
    out.reserve(text.size());
    std::size_t ordinal = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            // Strings are copied untouched, so a NaN inside one stays text. An escape is skipped
            // as two characters, so \" doesn't end the string.
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            // Takes in the closing quote. The clamp covers an unterminated string, or a final
            // backslash whose two-character step went past the end.
            end = std::min(end + 1, text.size());
            out.append(text, at, end - at);
            at = end;
        } else if (is_token_char(c)) {
            std::size_t end = at;
            while (end < text.size() && is_token_char(text[end])) ++end;
            const std::string_view token = text.substr(at, end - at);
            // Words such as true and null are tokens too but must not be counted, as the builder's
            // number callbacks never see them. The minus test also covers -Infinity.
            const bool number = c == '-' || is_digit(c) || token == "NaN" || token == "Infinity";
            const std::optional<double> value = number ? non_finite_value(token) : std::nullopt;
            if (value) {
                replaced.push_back({ordinal, *value});
                // [1, NaN, 2] becomes [1, 0, 2], with NaN recorded under ordinal 1.
                out += '0';
            } else {
                out.append(token);
            }
            // Numbers left as they were advance the count too, because the builder counts every
            // number it receives.
            if (number) ++ordinal;
            at = end;
        } else {
            out += c;
            ++at;
        }
    }
    return out;
}

// Builds the value as nlohmann-json's own parser does, putting the refused numbers back and
// refusing nesting deeper than the store can copy and write without overflowing its stack.
class LenientBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    LenientBuilder(Json& result, std::vector<NonFiniteNumber> replaced, std::size_t max_depth)
        : _dom(result, /*allow_exceptions=*/false),
          _replaced(std::move(replaced)),
          _max_depth(max_depth) {}

    bool null() { return _dom.null(); }
    bool boolean(bool value) { return _dom.boolean(value); }
    bool number_integer(number_integer_t value) {
        return restored() ? true : _dom.number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) {
        return restored() ? true : _dom.number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t& text) {
        return restored() ? true : _dom.number_float(value, text);
    }
    bool string(string_t& value) { return _dom.string(value); }
    bool binary(binary_t& value) { return _dom.binary(value); }
    bool start_object(std::size_t size) { return enter() && _dom.start_object(size); }
    bool key(string_t& value) { return _dom.key(value); }
    bool end_object() { return leave() && _dom.end_object(); }
    bool start_array(std::size_t size) { return enter() && _dom.start_array(size); }
    bool end_array() { return leave() && _dom.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // The next number is one that was replaced: its own value goes in instead.
    bool restored() {
        const std::size_t ordinal = _numbers++;
        if (_next < _replaced.size() && _replaced[_next].ordinal == ordinal) {
            _dom.number_float(_replaced[_next++].value, string_t());
            return true;
        }
        return false;
    }
    bool enter() { return ++_depth <= _max_depth; }
    bool leave() {
        --_depth;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    std::vector<NonFiniteNumber> _replaced;
    std::size_t _next = 0;
    std::size_t _numbers = 0;
    std::size_t _depth = 0;
    std::size_t _max_depth;
};

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Past whitespace and comments, which hand edits leave between members.
std::size_t skip_filler(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (is_json_space(text[at])) {
            ++at;
        } else if (text.substr(at, 2) == "//") {
            at = std::min(text.find('\n', at), text.size());
        } else if (text.substr(at, 2) == "/*") {
            const std::size_t close = text.find("*/", at + 2);
            at = close == std::string_view::npos ? text.size() : close + 2;
        } else {
            break;
        }
    }
    return at;
}

// Where the value starting at `at` ends, if it can: `cut` when the text ends inside it,
// `broken` when no value starts there or its brackets don't pair (then `end` is where the
// next value may start: past a stray byte, or at the closer that doesn't pair, so that no
// byte is scanned twice).
struct Extent {
    enum class Kind { whole, cut, broken } kind;
    std::size_t end = 0;
};

Extent value_extent(std::string_view text, std::size_t at) {
    const auto past_string = [text](std::size_t quote) -> std::optional<std::size_t> {
        for (std::size_t i = quote + 1; i < text.size(); i += text[i] == '\\' ? 2 : 1) {
            if (text[i] == '"') return i + 1;
        }
        return std::nullopt;
    };
    const char first = text[at];
    if (first == '"') {
        const auto end = past_string(at);
        return end ? Extent{Extent::Kind::whole, *end} : Extent{Extent::Kind::cut};
    }
    if (first == '[' || first == '{') {
        std::string closers;
        for (std::size_t i = at; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                const auto end = past_string(i);
                if (!end) return {Extent::Kind::cut};
                i = *end - 1;
            } else if (c == '[' || c == '{') {
                closers += c == '[' ? ']' : '}';
            } else if (c == ']' || c == '}') {
                if (c != closers.back()) return {Extent::Kind::broken, i};
                closers.pop_back();
                if (closers.empty()) return {Extent::Kind::whole, i + 1};
            }
        }
        return {Extent::Kind::cut};
    }
    std::size_t end = at;
    while (end < text.size() && is_token_char(text[end])) ++end;
    if (end == at) return {Extent::Kind::broken, at + 1};
    // A number at the very end may have lost digits.
    return end == text.size() ? Extent{Extent::Kind::cut} : Extent{Extent::Kind::whole, end};
}

}  // namespace

std::optional<Json> salvage_lenient_json(std::string_view text, std::size_t max_depth) {
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    std::size_t at = skip_filler(text, 0);
    if (max_depth == 0 || at == text.size() || (text[at] != '[' && text[at] != '{')) {
        return std::nullopt;
    }
    const bool object = text[at] == '{';
    const char closer = object ? '}' : ']';
    Json result = object ? Json::object() : Json::array();
    // The next whole value from `at` on, moving `at` past it; nothing once the text ends.
    const auto next_value = [&](bool& ended) -> std::optional<Json> {
        const Extent extent = value_extent(text, at);
        if (extent.kind == Extent::Kind::cut) {
            ended = true;
            return std::nullopt;
        }
        if (extent.kind == Extent::Kind::broken) {
            at = extent.end;
            return std::nullopt;
        }
        const std::string_view value = text.substr(at, extent.end - at);
        at = extent.end;
        return parse_lenient_json(value, max_depth - 1);
    };
    bool ended = false;
    at = skip_filler(text, at + 1);
    while (!ended && at < text.size() && text[at] != closer) {
        if (text[at] == ',') {
            at = skip_filler(text, at + 1);
            continue;
        }
        std::optional<Json> value = next_value(ended);
        if (object && value) {
            // A key: its value follows the colon, or the member is incomplete.
            if (!value->is_string()) continue;
            const std::string key = value->get<std::string>();
            at = skip_filler(text, at);
            if (at == text.size() || text[at] != ':') continue;
            at = skip_filler(text, at + 1);
            if (at == text.size() || text[at] == ',' || text[at] == closer) continue;
            value = next_value(ended);
            if (value) result[key] = std::move(*value);
        } else if (value) {
            result.push_back(std::move(*value));
        }
        at = skip_filler(text, at);
    }
    return result;
}

std::optional<Json> parse_lenient_json(std::string_view text, std::size_t max_depth) {
    std::vector<NonFiniteNumber> replaced;
    const std::string parsable = replace_non_finite_numbers(text, replaced);
    Json result;
    LenientBuilder builder(result, std::move(replaced), max_depth);
    // False covers both a syntax error and too deep nesting; the partly built result is then
    // dropped.
    if (!Json::sax_parse(parsable, &builder)) return std::nullopt;
    return result;
}

}  // namespace folvane::config
