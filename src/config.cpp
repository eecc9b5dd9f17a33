#include "config.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "atomic_file.h"
#include "lenient_json.h"
#include "safe_file_read.h"
#include "utf8_path.h"
#include "utf8_text.h"

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace folvane::config {

const Settings DEFAULT_SETTINGS = {
    {"reopen_on_startup", true}, {"last_file", ""}, {"last_scroll_y", 0}};

const std::vector<std::string> VIEW_KEYS = {"page_theme",     "zoom",          "contents_shown",
                                            "contents_width", "window_x",      "window_y",
                                            "window_width",   "window_height", "window_maximized"};

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_RECENT = 10;

// The store's own files stay within kilobytes. The cap leaves room for hand edits and for ten
// of the longest paths Windows allows, fully escaped, while a stray huge file can't exhaust
// memory. Anything larger reads as the defaults, and the store never writes anything larger.
constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;

// nlohmann-json parses iteratively but copies and dumps recursively, so a value nested a
// hundred thousand deep would overflow the stack once it is copied into the record or
// written back. Our files are one level deep; this leaves hand-stored values plenty.
constexpr std::size_t MAX_JSON_DEPTH = 256;

// ---- configuration directory -------------------------------------------------------------

std::optional<fs::path> environment_path(const char* name) {
#ifdef _WIN32
    // The narrow environment is in the ANSI code page; the wide one holds every name.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    wchar_t* buffer = nullptr;
    std::size_t length = 0;
    if (_wdupenv_s(&buffer, &length, wide_name.c_str()) != 0 || buffer == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<wchar_t, decltype(&std::free)> value(buffer, &std::free);
    if (*value == 0) {
        return std::nullopt;
    }
    return fs::path(value.get());
#else
    const char* value = std::getenv(name);
    if (value == nullptr || *value == 0) {
        return std::nullopt;
    }
    return fs::path(value);
#endif
}

// Empty when there is neither LOCALAPPDATA nor a home directory to hold the store.
fs::path _config_dir() {
    if (const auto local_app_data = environment_path("LOCALAPPDATA")) {
        return *local_app_data / "Folvane";
    }
#ifdef _WIN32
    const auto home = environment_path("USERPROFILE");
#else
    const auto home = environment_path("HOME");
#endif
    if (home) {
        return *home / ".folvane";
    }
    return {};
}

std::optional<fs::path> path_in_config_dir(const char* file_name) {
    const fs::path dir = _config_dir();
    if (dir.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(dir, error);
    if (!fs::is_directory(dir, error)) {
        return std::nullopt;
    }
    return dir / file_name;
}

std::optional<fs::path> _recent_path() {
    return path_in_config_dir("recent.json");
}

std::optional<fs::path> _settings_path() {
    return path_in_config_dir("settings.json");
}

// ---- reading -------------------------------------------------------------------------------

// What a store file holds, and whether it is damaged: there, but not whole JSON of the kind
// expected. A damaged file gives what is still whole in it, and is kept aside before the
// store writes over it.
struct StoredJson {
    std::optional<Settings> value;
    bool damaged = false;
};

StoredJson read_json(const std::optional<fs::path>& path, Settings::value_t kind) {
    if (!path) {
        return {};
    }
    FileRead read = read_regular_file(*path, MAX_FILE_BYTES);
    if (read.outcome == FileRead::Outcome::too_large) {
        return {std::nullopt, /*damaged=*/true};
    }
    if (read.outcome != FileRead::Outcome::read || read.bytes.empty()) {
        return {};
    }
    StoredJson stored;
    if (is_valid_utf8(read.bytes)) {
        stored.value = parse_lenient_json(read.bytes, MAX_JSON_DEPTH);
    }
    if (!stored.value) {
        stored.damaged = true;
        stored.value = salvage_lenient_json(read.bytes, MAX_JSON_DEPTH);
    }
    if (stored.value && stored.value->type() != kind) {
        stored.damaged = true;
        stored.value.reset();
    }
    return stored;
}

// ---- writing -------------------------------------------------------------------------------

// The name a damaged store file is kept under: one copy, the latest damage.
fs::path damaged_copy_for(const fs::path& file) {
    fs::path copy = file;
    copy += ".damaged";
    return copy;
}

void write_json(const std::optional<fs::path>& path, const Settings& value) {
    if (!path) {
        return;
    }
    std::string bytes;
    try {
        bytes = value.dump(2, ' ', /*ensure_ascii=*/true);
    } catch (const nlohmann::json::exception&) {
        return;  // a string that is not UTF-8 can't be written as JSON
    }
    if (bytes.size() > MAX_FILE_BYTES) {
        return;  // the store would not read it back
    }
    // Whatever a damaged file held beyond what was read from it must survive this write; if
    // it can't be kept, the file stays as it is.
    if (read_json(path, value.type()).damaged && !keep_copy(*path, damaged_copy_for(*path))) {
        return;
    }
    write_file_atomically(*path, bytes);
}

// ---- values --------------------------------------------------------------------------------

bool names_regular_file(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return false;  // the file system would see only the part before the NUL
    }
    std::error_code error;
    return fs::is_regular_file(path_from_utf8(path), error);
}

std::optional<std::string> resolve(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(path_from_utf8(path), error);
    if (error) {
        return std::nullopt;
    }
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) {
        // A link loop or an unreadable directory: keep what can be resolved without the disk.
        resolved = absolute.lexically_normal();
    }
    return path_to_utf8(resolved);
}

std::string lower_case(const std::string& text) {
    std::string lowered;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

bool truth_value(const Settings& value) {
    switch (value.type()) {
        case Settings::value_t::null:
        case Settings::value_t::discarded:
            return false;
        case Settings::value_t::boolean:
            return value.get<bool>();
        case Settings::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Settings::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Settings::value_t::number_float:
            return value.get<double>() != 0.0;
        case Settings::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Settings::value_t::array:
        case Settings::value_t::object:
            return !value.empty();
        case Settings::value_t::binary:
            return !value.get_binary().empty();
    }
    return false;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal number with optional sign, fraction and exponent, surrounded by optional spaces.
std::optional<double> parse_decimal(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    double number = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end) {
        return std::nullopt;  // out of range included: it would be infinite or lost anyway
    }
    return number;
}

double scroll_offset(const Settings& value) {
    double offset = 0.0;
    if (value.is_boolean()) {
        offset = value.get<bool>() ? 1.0 : 0.0;
    } else if (value.is_number()) {
        offset = value.get<double>();
    } else if (value.is_string()) {
        offset = parse_decimal(value.get_ref<const std::string&>()).value_or(0.0);
    }
    // The window turns the offset into a whole number, which must not fail.
    return std::isfinite(offset) ? offset : 0.0;
}

bool is_non_finite(const Settings& value) {
    return value.is_number_float() && !std::isfinite(value.get<double>());
}

// A stored value as its key's own type, read the way each key's reader reads it, so that
// what is written back means the same at the next start. Anything that has no such meaning
// (a non-finite number, which JSON can only write as null) becomes the default.
Settings proper_value(const std::string& key, const Settings& value) {
    const Settings& fallback = DEFAULT_SETTINGS.at(key);
    if (value.type() == fallback.type() ||
        (value.is_number() && fallback.is_number() && !is_non_finite(value))) {
        return value;
    }
    if (is_non_finite(value)) {
        return fallback;
    }
    if (fallback.is_boolean()) {
        return truth_value(value);
    }
    if (fallback.is_number()) {
        const double offset = scroll_offset(value);
        return offset == 0.0 ? fallback : Settings(offset);
    }
    return fallback;  // a false last_file is "", and any other non-string names no file
}

// The view keys hold numbers, flags and names. Anything else reads as the default anyway, and
// a non-finite number would be written back as null.
bool is_view_value(const Settings& value) {
    return value.is_string() || value.is_boolean() || (value.is_number() && !is_non_finite(value));
}

}  // namespace

// Every operation catches everything at this boundary: the store is best-effort and its
// callers are event handlers that must never see a failure.

std::vector<std::string> load_recent() {
    try {
        const auto stored = read_json(_recent_path(), Settings::value_t::array).value;
        if (!stored) {
            return {};
        }
        // Only ten are ever shown or kept, and checking each entry on disk costs: a
        // hand-made list of a hundred thousand would hold up every opening of the menu.
        std::vector<std::string> paths;
        for (auto entry = stored->begin(); entry != stored->end() && paths.size() < MAX_RECENT;
             ++entry) {
            if (entry->is_string() && names_regular_file(entry->get_ref<const std::string&>())) {
                paths.push_back(entry->get<std::string>());
            }
        }
        return paths;
    } catch (...) {
        return {};
    }
}

void save_recent(const std::vector<std::string>& paths) {
    try {
        Settings list = Settings::array();
        for (std::size_t i = 0; i < paths.size() && i < MAX_RECENT; ++i) {
            list.push_back(paths[i]);
        }
        write_json(_recent_path(), list);
    } catch (...) {
    }
}

std::vector<std::string> add_recent(const std::string& path) {
    try {
        const auto resolved = resolve(path);
        if (!resolved) {
            return load_recent();
        }
        const std::string key = lower_case(*resolved);
        std::vector<std::string> paths = load_recent();
        std::erase_if(paths, [&key](const std::string& entry) {
            return lower_case(resolve(entry).value_or(entry)) == key;
        });
        paths.insert(paths.begin(), *resolved);
        if (paths.size() > MAX_RECENT) {
            paths.resize(MAX_RECENT);
        }
        save_recent(paths);
        return paths;
    } catch (...) {
        return load_recent();
    }
}

Settings load_settings() {
    try {
        Settings record = DEFAULT_SETTINGS;
        const auto stored = read_json(_settings_path(), Settings::value_t::object).value;
        if (stored) {
            for (auto field = record.begin(); field != record.end(); ++field) {
                const auto found = stored->find(field.key());
                if (found != stored->end()) {
                    *field = proper_value(field.key(), *found);
                }
            }
            for (const std::string& key : VIEW_KEYS) {
                const auto found = stored->find(key);
                if (found != stored->end() && is_view_value(*found)) {
                    record[key] = *found;
                }
            }
        }
        return record;
    } catch (...) {
        return DEFAULT_SETTINGS;
    }
}

void save_settings(const Settings& record) {
    try {
        write_json(_settings_path(), record);
    } catch (...) {
    }
}

bool get_reopen_on_startup() {
    try {
        return truth_value(load_settings().at("reopen_on_startup"));
    } catch (...) {
        return true;
    }
}

void set_reopen_on_startup(bool value) {
    try {
        Settings record = load_settings();
        record["reopen_on_startup"] = value;
        save_settings(record);
    } catch (...) {
    }
}

void save_last_session(const std::string& path, double scroll_y) {
    try {
        const auto resolved = resolve(path);
        if (!resolved) {
            return;
        }
        Settings record = load_settings();
        record["last_file"] = *resolved;
        record["last_scroll_y"] = scroll_y;
        save_settings(record);
    } catch (...) {
    }
}

std::optional<std::pair<std::string, double>> load_last_session() {
    try {
        const Settings record = load_settings();
        // A false last_file counts as "", which names no file, as does any non-string.
        const Settings& last_file = record.at("last_file");
        if (!last_file.is_string()) {
            return std::nullopt;
        }
        const auto& path = last_file.get_ref<const std::string&>();
        if (!names_regular_file(path)) {
            return std::nullopt;
        }
        return std::pair{path, scroll_offset(record.at("last_scroll_y"))};
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

std::optional<int> whole_number(const Settings& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number()) {
        return std::nullopt;
    }
    const double value = found->get<double>();
    if (!std::isfinite(value) || value != std::trunc(value) || std::abs(value) > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<bool> flag(const Settings& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

}  // namespace

std::string get_page_theme() {
    try {
        const Settings record = load_settings();
        const auto found = record.find("page_theme");
        if (found != record.end() && found->is_string()) {
            const auto& value = found->get_ref<const std::string&>();
            if (value == "light" || value == "dark") {
                return value;
            }
        }
    } catch (...) {
    }
    return "follow_desktop";
}

void set_page_theme(const std::string& value) {
    try {
        Settings record = load_settings();
        record["page_theme"] = value;
        save_settings(record);
    } catch (...) {
    }
}

WindowView load_window_view() {
    try {
        const Settings record = load_settings();
        WindowView view;
        if (const auto found = record.find("zoom");
            found != record.end() && found->is_number() && std::isfinite(found->get<double>())) {
            view.zoom = found->get<double>();
        }
        view.contents_shown = flag(record, "contents_shown");
        view.contents_width = whole_number(record, "contents_width");
        view.x = whole_number(record, "window_x");
        view.y = whole_number(record, "window_y");
        view.width = whole_number(record, "window_width");
        view.height = whole_number(record, "window_height");
        view.maximized = flag(record, "window_maximized");
        return view;
    } catch (...) {
        return {};
    }
}

void save_window_view(const WindowView& view) {
    try {
        Settings record = load_settings();
        const auto put = [&record](const char* key, const auto& value) {
            if (value) {
                record[key] = *value;
            }
        };
        put("zoom", view.zoom);
        put("contents_shown", view.contents_shown);
        put("contents_width", view.contents_width);
        put("window_x", view.x);
        put("window_y", view.y);
        put("window_width", view.width);
        put("window_height", view.height);
        put("window_maximized", view.maximized);
        save_settings(record);
    } catch (...) {
    }
}

}  // namespace folvane::config
