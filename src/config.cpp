#include "config.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>

#include "file_descriptor.h"
#include "lenient_json.h"
#include "safe_file_read.h"
#include "utf8_path.h"
#include "utf8_text.h"

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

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

std::optional<std::string> read_small_file(const fs::path& path) {
    FileRead read = read_regular_file(path, MAX_FILE_BYTES);
    if (read.outcome != FileRead::Outcome::read) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

std::optional<Settings> read_json(const std::optional<fs::path>& path) {
    if (!path) {
        return std::nullopt;
    }
    const auto bytes = read_small_file(*path);
    if (!bytes || !is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    return parse_lenient_json(*bytes, MAX_JSON_DEPTH);
}

// ---- writing -------------------------------------------------------------------------------

constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr std::size_t TEMPORARY_SUFFIX_LENGTH = 16;

// An unfinished write's file can be older than this only if its writer was killed: even a
// slow disk syncs a few kilobytes well within it.
constexpr auto STALE_TEMPORARY_AGE = std::chrono::minutes(1);

std::string random_suffix() {
    std::random_device source;
    const std::uint64_t value = (std::uint64_t{source()} << 32U) ^ source();
    char text[TEMPORARY_SUFFIX_LENGTH + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

fs::path temporary_for(const fs::path& destination) {
    fs::path temporary = destination;
    temporary += std::string(TEMPORARY_MARK) + random_suffix();
    return temporary;
}

// Whether `candidate` is named as temporary_for names one for `destination`. Compared in the
// native encoding: another file's name may have no narrow form on Windows.
bool is_temporary_for(const fs::path& candidate, const fs::path& destination) {
    const fs::path::string_type name = candidate.filename().native();
    fs::path::string_type prefix = destination.filename().native();
    for (const char c : TEMPORARY_MARK) {
        prefix += static_cast<fs::path::value_type>(c);
    }
    if (name.size() != prefix.size() + TEMPORARY_SUFFIX_LENGTH || !name.starts_with(prefix)) {
        return false;
    }
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
        [](fs::path::value_type c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A write that was killed leaves its temporary file behind; the next write of the same file
// clears them. Only regular files of exactly our naming are touched, and none young enough
// to belong to a write still under way in another instance.
void remove_stale_temporaries(const fs::path& destination) {
    const auto cutoff = fs::file_time_type::clock::now() - STALE_TEMPORARY_AGE;
    std::error_code error;
    for (auto it = fs::directory_iterator(destination.parent_path(), error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entry_error;
        if (!is_temporary_for(it->path(), destination) || !it->is_regular_file(entry_error) ||
            it->is_symlink(entry_error)) {
            continue;
        }
        const auto written = it->last_write_time(entry_error);
        if (!entry_error && written < cutoff) {
            fs::remove(it->path(), entry_error);
        }
    }
}

// The file the store means when it names `target`: a link to an existing file is followed so
// that a user's symlinked configuration stays linked; anything else is replaced in place.
fs::path write_destination(const fs::path& target) {
    std::error_code error;
    if (fs::is_symlink(target, error)) {
        fs::path followed = fs::canonical(target, error);
        if (!error) {
            return followed;
        }
    }
    return target;
}

bool is_read_only(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error)) {
        return false;
    }
#ifdef _WIN32
    return (fs::status(file, error).permissions() & fs::perms::owner_write) == fs::perms::none;
#else
    return ::access(file.c_str(), W_OK) != 0 && errno == EACCES;
#endif
}

UniqueFile create_exclusive(const fs::path& file) {
#ifdef _WIN32
    // Text mode: line feeds become CR LF, the platform's line ending.
    std::FILE* raw = nullptr;
    errno = _wfopen_s(&raw, file.c_str(), L"wx");
    return UniqueFile(raw);
#else
    return UniqueFile(std::fopen(file.c_str(), "wx"));
#endif
}

bool sync_to_disk(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

void sync_directory(const fs::path& dir) {
#ifndef _WIN32
    // Makes the rename itself durable; the data is already safe, so failure is no error.
    const FileDescriptor handle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() >= 0) {
        ::fsync(handle.get());
    }
#else
    (void)dir;
#endif
}

// Writes through a temporary file in the same directory that replaces the old file only once
// every byte is on disk, so an interrupted or failed write leaves the old file (or none).
bool write_file_atomically(const fs::path& target, const std::string& bytes) {
    if (bytes.size() > MAX_FILE_BYTES) {
        return false;
    }
    const fs::path destination = write_destination(target);
    if (is_read_only(destination)) {
        return false;
    }
    remove_stale_temporaries(destination);
    fs::path temporary;
    UniqueFile file;
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        temporary = temporary_for(destination);
        errno = 0;
        file = create_exclusive(temporary);
        if (!file && errno != EEXIST) {
            return false;
        }
    }
    if (!file) {
        return false;
    }
    std::error_code error;
    const auto old_permissions = fs::status(destination, error).permissions();
    if (!error && old_permissions != fs::perms::unknown) {
        fs::permissions(temporary, old_permissions, error);
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                   std::fflush(file.get()) == 0 && sync_to_disk(file.get());
    written = std::fclose(file.release()) == 0 && written;
    if (written) {
        fs::rename(temporary, destination, error);
        written = !error;
    }
    if (!written) {
        fs::remove(temporary, error);
        return false;
    }
    sync_directory(destination.parent_path());
    return true;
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

}  // namespace

// Every operation catches everything at this boundary: the store is best-effort and its
// callers are event handlers that must never see a failure.

std::vector<std::string> load_recent() {
    try {
        const auto stored = read_json(_recent_path());
        if (!stored || !stored->is_array()) {
            return {};
        }
        std::vector<std::string> paths;
        for (const Settings& entry : *stored) {
            if (entry.is_string() && names_regular_file(entry.get_ref<const std::string&>())) {
                paths.push_back(entry.get<std::string>());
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
        const auto stored = read_json(_settings_path());
        if (stored && stored->is_object()) {
            for (auto field = record.begin(); field != record.end(); ++field) {
                const auto found = stored->find(field.key());
                if (found != stored->end()) {
                    *field = *found;
                }
            }
            for (const std::string& key : VIEW_KEYS) {
                const auto found = stored->find(key);
                if (found != stored->end()) {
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
