#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace folvane::config {

// Parses JSON as other programs and hand edits leave it, without losing a file to one number:
// a number too large for a double reads as infinite, and the literals NaN, Infinity and
// -Infinity (which JSON lacks but many writers emit) read as those values. Nothing when the
// text is not JSON otherwise, or nests deeper than `max_depth`.
std::optional<nlohmann::ordered_json> parse_lenient_json(std::string_view text,
                                                         std::size_t max_depth);

// What is still whole in a top-level array or object that does not parse: every element, or
// every member, that parses on its own. Comments, stray bytes and missing or extra commas
// between them are passed over; a value the end of the text cuts short is dropped. For text
// that parses, the same value as parse_lenient_json. Nothing unless the text (after
// whitespace and comments) opens an array or an object.
std::optional<nlohmann::ordered_json> salvage_lenient_json(std::string_view text,
                                                           std::size_t max_depth);

}  // namespace folvane::config
