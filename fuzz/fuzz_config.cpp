// Any bytes in settings.json or recent.json must read as something sensible, never throw or
// crash, and writing back what was read must give files the store reads back the same.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "config.h"
#include "lenient_json.h"

namespace {

namespace config = folvane::config;
namespace fs = std::filesystem;

// A private LOCALAPPDATA, so the store never touches the real one; removed at exit.
class ScratchAppData {
public:
    ScratchAppData()
        : base_(fs::temp_directory_path() / ("folvane-fuzz-config-" + std::to_string(getpid()))) {
        fs::create_directories(base_);
        setenv("LOCALAPPDATA", base_.c_str(), 1);
    }
    ScratchAppData(const ScratchAppData&) = delete;
    ScratchAppData& operator=(const ScratchAppData&) = delete;
    ~ScratchAppData() {
        std::error_code error;
        fs::remove_all(base_, error);
    }
    fs::path config_dir() const { return base_ / "Folvane"; }

private:
    fs::path base_;
};

void write_file(const fs::path& path, const uint8_t* data, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Equality in which NaN equals NaN: the store reads a NaN literal as a NaN.
bool same_value(const config::Settings& a, const config::Settings& b) {
    if (a.is_number_float() && b.is_number_float() && std::isnan(a.get<double>()) &&
        std::isnan(b.get<double>())) {
        return true;
    }
    if (a.is_array() && b.is_array()) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_value);
    }
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto field = a.begin(), other = b.begin(); field != a.end(); ++field, ++other) {
            if (field.key() != other.key() || !same_value(*field, *other)) return false;
        }
        return true;
    }
    // Also equal across number types: 0 is read back unsigned.
    return a == b;
}

// Each key holds its own type, with nothing JSON can't write: a NaN would come back as null.
bool has_proper_types(const config::Settings& settings) {
    const auto& offset = settings.at("last_scroll_y");
    return settings.at("reopen_on_startup").is_boolean() && settings.at("last_file").is_string() &&
           offset.is_number() && std::isfinite(offset.get<double>());
}

// What is whole in a damaged file is read as it would be in a whole one: for text that parses,
// salvaging must give the parsed value itself.
void check_salvage_agrees_with_the_parser(std::string_view text) {
    const auto parsed = config::parse_lenient_json(text, 64);
    const auto salvaged = config::salvage_lenient_json(text, 64);
    if (parsed && parsed->is_structured() && (!salvaged || !same_value(*parsed, *salvaged))) {
        __builtin_trap();
    }
}

// A view key is in the record only as the file has it, whole or salvaged.
void check_view_keys_come_from_the_file(const config::Settings& settings, std::string_view text) {
    const bool has_view_key =
        std::any_of(config::VIEW_KEYS.begin(), config::VIEW_KEYS.end(),
                    [&settings](const std::string& key) { return settings.contains(key); });
    if (!has_view_key) return;
    auto stored = config::parse_lenient_json(text, 256);
    if (!stored) stored = config::salvage_lenient_json(text, 256);
    if (!stored || !stored->is_object()) __builtin_trap();
    for (const std::string& key : config::VIEW_KEYS) {
        const auto kept = settings.find(key);
        if (kept == settings.end()) continue;
        const auto found = stored->find(key);
        if (found == stored->end() || !same_value(*kept, *found)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchAppData app_data;
    const auto dir = app_data.config_dir();
    write_file(dir / "settings.json", data, size);
    write_file(dir / "recent.json", data, size);

    const auto settings = config::load_settings();
    if (!settings.is_object() || settings.size() < config::DEFAULT_SETTINGS.size() ||
        settings.size() > config::DEFAULT_SETTINGS.size() + config::VIEW_KEYS.size()) {
        __builtin_trap();
    }
    // The default keys in their order, then view keys only.
    auto expected_key = config::DEFAULT_SETTINGS.begin();
    for (auto field = settings.begin(); field != settings.end(); ++field) {
        if (expected_key != config::DEFAULT_SETTINGS.end()) {
            if (field.key() != expected_key.key()) __builtin_trap();
            ++expected_key;
        } else if (std::find(config::VIEW_KEYS.begin(), config::VIEW_KEYS.end(), field.key()) ==
                   config::VIEW_KEYS.end()) {
            __builtin_trap();
        }
    }
    if (!has_proper_types(settings)) __builtin_trap();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_salvage_agrees_with_the_parser(text);
    check_view_keys_come_from_the_file(settings, text);

    (void)config::get_reopen_on_startup();
    const std::string theme = config::get_page_theme();
    if (theme != "follow_desktop" && theme != "light" && theme != "dark") __builtin_trap();
    if (const auto zoom = config::load_window_view().zoom; zoom && !std::isfinite(*zoom))
        __builtin_trap();
    if (const auto session = config::load_last_session()) {
        // The window turns the offset into a whole number; it must be finite.
        if (!std::isfinite(session->second)) __builtin_trap();
    }

    const std::vector<std::string> recent = config::load_recent();
    for (const auto& path : recent) {
        if (path.empty() || path.find('\0') != std::string::npos) __builtin_trap();
    }

    // Writing back what was read must give files that read back the same.
    config::save_settings(settings);
    if (!same_value(config::load_settings(), settings)) __builtin_trap();
    config::save_recent(recent);
    const auto kept = config::load_recent();
    if (recent.size() > 10 || kept.size() != recent.size() ||
        !std::equal(kept.begin(), kept.end(), recent.begin())) {
        __builtin_trap();
    }
    return 0;
}
