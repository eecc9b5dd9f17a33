#pragma once

// UTF-8 strings are the path currency between modules. std::filesystem::path
// is wide on Windows and a plain std::string there would be read in the ANSI
// code page, so every crossing goes through these two functions.

#include <filesystem>
#include <string>
#include <string_view>

namespace folvane {

inline std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace folvane
