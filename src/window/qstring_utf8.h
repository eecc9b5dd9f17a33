#pragma once

#include <QString>
#include <string_view>

namespace folvane {

// The renderer, the store and the bug report speak UTF-8; the window speaks QString.
inline QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace folvane
