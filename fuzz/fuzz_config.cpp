// Any bytes in settings.json or recent.json must read as something, never throw
// or crash, and a following write must leave a file the store reads back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config.h"

namespace {

std::filesystem::path config_dir() {
    static const std::filesystem::path dir = [] {
        auto base = std::filesystem::temp_directory_path() /
                    ("folvane-fuzz-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(base);
        setenv("LOCALAPPDATA", base.c_str(), 1);
        return base / "Folvane";
    }();
    return dir;
}

void write_file(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace config = folvane::config;
    const auto dir = config_dir();
    write_file(dir / "settings.json", data, size);
    write_file(dir / "recent.json", data, size);

    const auto settings = config::load_settings();
    if (!settings.is_object() || settings.size() != config::DEFAULT_SETTINGS.size()) {
        __builtin_trap();
    }
    (void)config::get_reopen_on_startup();
    (void)config::load_last_session();
    (void)config::load_recent();

    // Writing back what was read must give a file that reads back the same.
    config::save_settings(settings);
    if (config::load_settings() != settings) __builtin_trap();
    return 0;
}
