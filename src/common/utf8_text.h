#pragma once

// Strict UTF-8 validation shared by everything that reads text files: the
// document reader, the store and the stylesheet loader.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace folvane {

// The offset of the first byte of the first ill-formed sequence, or nothing when
// the whole text is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// beyond U+10FFFF).
inline std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        // Text is mostly ASCII: eight bytes at a time while none has its high bit set.
        for (std::uint64_t block = 0; size - at >= sizeof block; at += sizeof block) {
            std::memcpy(&block, data + at, sizeof block);
            if ((block & 0x8080808080808080u) != 0) break;
        }
        if (at == size) break;
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // Well-formed sequences as tabulated by Unicode: the second byte's range depends on
        // the lead byte, every later byte is 80..BF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if (lead == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            length = 3;
        } else if (lead == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (lead == 0xF4) {
            length = 4;
            high = 0x8F;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else {
            return at;
        }
        if (size - at < length || data[at + 1] < low || data[at + 1] > high) return at;
        for (std::size_t k = 2; k < length; ++k) {
            if ((data[at + k] & 0xC0) != 0x80) return at;
        }
        at += length;
    }
    return std::nullopt;
}

inline bool is_valid_utf8(std::string_view text) {
    return !first_invalid_utf8(text);
}

// Replaces every byte that doesn't begin a well-formed sequence with U+FFFD, in place.
inline void replace_invalid_utf8(std::string& text) {
    std::optional<std::size_t> bad = first_invalid_utf8(text);
    if (!bad) return;
    std::string repaired;
    repaired.reserve(text.size() + 16);
    std::size_t done = 0;
    while (bad) {
        const std::size_t at = done + *bad;
        repaired.append(text, done, at - done);
        repaired += "\xEF\xBF\xBD";
        done = at + 1;
        bad = first_invalid_utf8(std::string_view(text).substr(done));
    }
    repaired.append(text, done);
    text = std::move(repaired);
}

}  // namespace folvane
