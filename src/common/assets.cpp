/*
 * Finds the program's data files at run time. Each lookup of an asset starts afresh from the
 * environment, then tries places relative to the running executable, and falls back on a path
 * fixed at build time; nothing is cached between calls.
 */
#include "assets.h"

#include <cstdlib>
#include <system_error>

#include "utf8_path.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace folvane::assets {
namespace {

bool is_existing_directory(const std::filesystem::path& path) {
    // The error_code overload makes a missing or unreadable path count as false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::filesystem::path environment_override() {
#if defined(_WIN32)
    const wchar_t* value = _wgetenv(L"FOLVANE_ASSETS_DIR");
#else
    const char* value = std::getenv("FOLVANE_ASSETS_DIR");
#endif
    if (value == nullptr || *value == 0) return {};
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path executable_path() {
    std::error_code error;
#if defined(_WIN32)
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so only a strictly smaller length proves
        // the path is whole; 260 from a 260-character buffer means retry with 520.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    // With a size of 0 this call fails but stores the size needed, terminating NUL included.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
    // c_str() ends the path at the NUL, which the string's own length would include.
    auto path = std::filesystem::canonical(buffer.c_str(), error);
    return error ? std::filesystem::path{} : path;
#else
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
#endif
}

std::filesystem::path assets_dir() {
    // An override is returned as it stands, without a check that it exists.
    if (auto overridden = environment_override(); !overridden.empty()) return overridden;

    const std::filesystem::path source_tree = path_from_utf8(FOLVANE_SOURCE_ASSETS_DIR);
    const auto exe = executable_path();
    if (!exe.empty()) {
        const auto exe_dir = exe.parent_path();
        for (const auto& candidate :
             {exe_dir / "assets",
              exe_dir.parent_path() / path_from_utf8(FOLVANE_INSTALL_ASSETS_SUBDIR)}) {
            if (is_existing_directory(candidate)) return candidate;
        }
    }
    return source_tree;
}

std::filesystem::path asset_path(std::string_view name) {
    return assets_dir() / path_from_utf8(name);
}

}  // namespace folvane::assets
