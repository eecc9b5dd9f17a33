#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "unprivileged.h"
#include "utf8_path.h"

namespace {

namespace fs = std::filesystem;
namespace config = folvane::config;
using folvane::path_from_utf8;
using folvane::path_to_utf8;
using test_support::run_unprivileged;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The platform's line ending, as the store writes it in text mode.
std::string text(std::string lines) {
#ifdef _WIN32
    std::string converted;
    for (const char c : lines) {
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return converted;
#else
    return lines;
#endif
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Every test runs against a fresh LOCALAPPDATA of its own, removed afterwards.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        remember("LOCALAPPDATA");
        remember("HOME");
        std::random_device random;
        root_ = fs::temp_directory_path() / ("folvane-config-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(root_)) << root_;
        root_ = fs::canonical(root_);
        docs_ = root_ / "docs";
        fs::create_directory(docs_);
        config_dir_ = root_ / "appdata" / "Folvane";
        ::setenv("LOCALAPPDATA", (root_ / "appdata").c_str(), 1);
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_environment_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root_, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_symlink(error)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        fs::remove_all(root_, error);
    }

    // An existing regular file under docs/, by its resolved UTF-8 path.
    std::string document(const std::string& relative_utf8) {
        const fs::path file = docs_ / path_from_utf8(relative_utf8);
        fs::create_directories(file.parent_path());
        write_bytes(file, "# doc\n");
        return path_to_utf8(file);
    }

    fs::path store_file(const char* name) {
        fs::create_directories(config_dir_);
        return config_dir_ / name;
    }

    void write_store_file(const char* name, const std::string& bytes) {
        write_bytes(store_file(name), bytes);
    }

    std::string read_store_file(const char* name) { return read_bytes(config_dir_ / name); }

    std::set<std::string> store_entries() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(config_dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    void check_read_only_store_is_not_written();

    fs::path root_;
    fs::path docs_;
    fs::path config_dir_;

private:
    void remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_environment_.emplace_back(name,
                                        value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment_;
};

// ---- defaults and format -------------------------------------------------------------------

TEST_F(StoreTest, NothingStoredGivesTheDefaultsAndCreatesTheDirectory) {
    EXPECT_TRUE(config::get_reopen_on_startup());
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_THAT(config::load_recent(), IsEmpty());
    EXPECT_EQ(config::load_settings(), config::DEFAULT_SETTINGS);
    EXPECT_TRUE(fs::is_directory(config_dir_));
    EXPECT_THAT(store_entries(), IsEmpty()) << "reading must not write";
}

TEST_F(StoreTest, SettingsBytesBeforeAndAfterASession) {
    config::set_reopen_on_startup(false);
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"\",\n"
                                                     "  \"last_scroll_y\": 0\n"
                                                     "}"));

    const std::string doc = document("notes.md");
    config::save_last_session(doc, 250);
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"" +
                                                     doc +
                                                     "\",\n"
                                                     "  \"last_scroll_y\": 250.0\n"
                                                     "}"));
    EXPECT_EQ(config::load_last_session(), std::pair(doc, 250.0));
    EXPECT_EQ(store_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(StoreTest, RecentBytesEscapeNonAsciiAndReadBackEqual) {
    const std::string root = path_to_utf8(docs_);
    ASSERT_TRUE(std::all_of(root.begin(), root.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    })) << "the expected bytes below assume a temporary directory that JSON keeps as it is";
    const std::string plain = document("a.md");
    const std::string accented = document("\u00c4\U0001F600 \u00e9.md");

    config::add_recent(plain);
    EXPECT_THAT(config::add_recent(accented), ElementsAre(accented, plain));
    EXPECT_EQ(read_store_file("recent.json"), text("[\n"
                                                   "  \"" +
                                                   root +
                                                   "/\\u00c4\\ud83d\\ude00 \\u00e9.md\",\n"
                                                   "  \"" +
                                                   root +
                                                   "/a.md\"\n"
                                                   "]"));
    EXPECT_THAT(config::load_recent(), ElementsAre(accented, plain));

    config::save_recent({});
    EXPECT_EQ(read_store_file("recent.json"), "[]");
    EXPECT_EQ(store_entries(), std::set<std::string>{"recent.json"});
}

// ---- reading damaged files -----------------------------------------------------------------

enum class StoreFile { settings, recent };

struct Damage {
    const char* name;
    // Puts something at `file` in place of `intact`, the content that would read as non-default;
    // `other` is the intact content of the other file (the wrong top-level type).
    std::function<void(const fs::path& file, const std::string& intact, const std::string& other)>
        apply;
    bool needs_unprivileged = false;
};

// Adds one more member or element to the object or array `json`.
std::string with_extra(const std::string& json, const std::string& extra,
                       const std::string& key = "extra") {
    const std::string member = json.front() == '{' ? "\"" + key + "\": " + extra : extra;
    return json.substr(0, json.size() - 1) + ", " + member + json.back();
}

void write_extra(const fs::path& file, const std::string& intact, const std::string& extra) {
    // A known key, so that a value the store accepted would be copied and written back.
    write_bytes(file, with_extra(intact, extra, "last_scroll_y"));
}

const Damage DAMAGES[] = {
    {"missing", [](auto&, auto&, auto&) {}},
    {"empty_file", [](auto& file, auto&, auto&) { write_bytes(file, ""); }},
    {"nul_bytes", [](auto& file, auto&, auto&) { write_bytes(file, std::string(4096, '\0')); }},
    {"truncated_json", [](auto& file, auto& intact,
                          auto&) { write_bytes(file, intact.substr(0, intact.size() - 1)); }},
    {"trailing_garbage", [](auto& file, auto& intact, auto&) { write_bytes(file, intact + " x"); }},
    {"wrong_top_level_type", [](auto& file, auto&, auto& other) { write_bytes(file, other); }},
    {"top_level_string", [](auto& file, auto&, auto&) { write_bytes(file, "\"text\""); }},
    {"invalid_utf8",
     [](auto& file, auto& intact, auto&) { write_extra(file, intact, "\"\xff\""); }},
    {"overlong_utf8",
     [](auto& file, auto& intact, auto&) { write_extra(file, intact, "\"\xc0\xaf\""); }},
    {"utf8_encoded_surrogate",
     [](auto& file, auto& intact, auto&) { write_extra(file, intact, "\"\xed\xa0\x80\""); }},
    {"lone_surrogate_escape",
     [](auto& file, auto& intact, auto&) { write_extra(file, intact, "\"\\ud800\""); }},
    {"nested_100000_deep",
     [](auto& file, auto& intact, auto&) { write_extra(file, intact, nested_arrays(100000)); }},
    {"valid_but_over_the_size_cap",
     [](auto& file, auto& intact, auto&) {
         write_extra(file, intact, "\"" + std::string(5 * 1024 * 1024, 'x') + "\"");
     }},
    {"garbage_50_mb",
     [](auto& file, auto&, auto&) {
         std::ofstream out(file, std::ios::binary);
         const std::string chunk = "\x8f{[\"garbage\xff]}\n";
         for (std::size_t written = 0; written < 50 * 1024 * 1024; written += chunk.size()) {
             out << chunk;
         }
     }},
    {"directory", [](auto& file, auto&, auto&) { fs::create_directory(file); }},
    {"dangling_symlink",
     [](auto& file, auto&, auto&) { fs::create_symlink(file.parent_path() / "nowhere", file); }},
    {"named_pipe", [](auto& file, auto&, auto&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    {"unreadable",
     [](auto& file, auto& intact, auto&) {
         write_bytes(file, intact);
         fs::permissions(file, fs::perms::none);
     },
     /*needs_unprivileged=*/true},
};

// Readable test names instead of gtest's byte dumps.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}
void PrintTo(StoreFile kind, std::ostream* out) {
    *out << (kind == StoreFile::settings ? "settings.json" : "recent.json");
}

class DamagedFileReadsAsDefaults
    : public StoreTest,
      public ::testing::WithParamInterface<std::tuple<Damage, StoreFile>> {
protected:
    void check_damaged_file_reads_as_defaults();
};

TEST_P(DamagedFileReadsAsDefaults, AndReadingDoesNotChangeIt) {
    const auto& [damage, kind] = GetParam();
    if (damage.needs_unprivileged) {
        run_unprivileged({root_}, [this] { check_damaged_file_reads_as_defaults(); });
    } else {
        check_damaged_file_reads_as_defaults();
    }
}

void DamagedFileReadsAsDefaults::check_damaged_file_reads_as_defaults() {
    const auto& [damage, kind] = GetParam();
    const std::string doc = document("doc.md");
    const std::string intact_settings =
        "{\"reopen_on_startup\": false, \"last_file\": \"" + doc + "\"}";
    const std::string intact_recent = "[\"" + doc + "\"]";
    const bool settings = kind == StoreFile::settings;
    const fs::path file = store_file(settings ? "settings.json" : "recent.json");
    damage.apply(file, settings ? intact_settings : intact_recent,
                 settings ? intact_recent : intact_settings);
    const auto entries_before = store_entries();

    if (settings) {
        EXPECT_EQ(config::load_settings(), config::DEFAULT_SETTINGS);
        EXPECT_TRUE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::nullopt);
    } else {
        EXPECT_THAT(config::load_recent(), IsEmpty());
    }
    EXPECT_EQ(store_entries(), entries_before);

    // Whatever is in the way, a write afterwards neither fails outward nor leaves debris.
    config::save_last_session(doc, 1);
    config::add_recent(doc);
    for (const std::string& name : store_entries()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, DamagedFileReadsAsDefaults,
    ::testing::Combine(::testing::ValuesIn(DAMAGES),
                       ::testing::Values(StoreFile::settings, StoreFile::recent)),
    [](const auto& row_info) {
        return std::string(std::get<0>(row_info.param).name) +
               (std::get<1>(row_info.param) == StoreFile::settings ? "_settings" : "_recent");
    });

// The counterpart of the table above: what the damaged cases spoil does read when whole.
TEST_F(StoreTest, IntactFilesAreReadIncludingTheirHarmlessVariants) {
    const std::string doc = document("doc.md");
    const std::string settings =
        "{\"reopen_on_startup\": false, \"last_file\": \"" + doc + "\", \"last_scroll_y\": 5}";
    struct Variant {
        const char* name;
        std::string settings;
        std::string recent;
    };
    const Variant variants[] = {
        {"plain", settings, "[\"" + doc + "\"]"},
        {"crlf_line_ends",
         "{\r\n  \"reopen_on_startup\": false,\r\n  \"last_file\": \"" + doc +
             "\",\r\n  \"last_scroll_y\": 5\r\n}\r\n",
         "[\r\n  \"" + doc + "\"\r\n]\r\n"},
        {"utf8_byte_order_mark", "\xef\xbb\xbf" + settings, "\xef\xbb\xbf[\"" + doc + "\"]"},
        {"nested_50_deep_within_the_limit", with_extra(settings, nested_arrays(50)),
         "[\"" + doc + "\", " + nested_arrays(50) + "]"},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        write_store_file("settings.json", variant.settings);
        write_store_file("recent.json", variant.recent);
        EXPECT_FALSE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::pair(doc, 5.0));
        EXPECT_THAT(config::load_recent(), ElementsAre(doc));
    }
}

TEST_F(StoreTest, SymlinkedStoreFilesAreReadAndWrittenThroughTheLink) {
    const fs::path real = root_ / "dotfiles" / "settings.json";
    fs::create_directories(real.parent_path());
    write_bytes(real, "{\"reopen_on_startup\": false}");
    fs::create_symlink(real, store_file("settings.json"));

    EXPECT_FALSE(config::get_reopen_on_startup());
    config::set_reopen_on_startup(true);
    EXPECT_TRUE(fs::is_symlink(config_dir_ / "settings.json"));
    EXPECT_EQ(read_bytes(real), text("{\n"
                                     "  \"reopen_on_startup\": true,\n"
                                     "  \"last_file\": \"\",\n"
                                     "  \"last_scroll_y\": 0\n"
                                     "}"));
}

// ---- settings semantics --------------------------------------------------------------------

TEST_F(StoreTest, AFourthKeyIsIgnoredAndVanishesAtTheNextWrite) {
    const std::string four_keys =
        "{\"theme\": \"dark\", \"last_scroll_y\": \"abc\", \"reopen_on_startup\": false, "
        "\"last_file\": \"\"}";
    write_store_file("settings.json", four_keys);

    const config::Settings record = config::load_settings();
    ASSERT_EQ(record.size(), 3U);
    EXPECT_EQ(record.begin().key(), "reopen_on_startup") << "keys keep the default order";
    EXPECT_EQ(record["last_scroll_y"], "abc") << "values are kept as read";
    EXPECT_FALSE(config::get_reopen_on_startup());
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_EQ(read_store_file("settings.json"), four_keys) << "reading never rewrites";

    config::set_reopen_on_startup(true);
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": true,\n"
                                                     "  \"last_file\": \"\",\n"
                                                     "  \"last_scroll_y\": \"abc\"\n"
                                                     "}"));

    write_store_file("settings.json", four_keys);
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 1.5);
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"" +
                                                     doc +
                                                     "\",\n"
                                                     "  \"last_scroll_y\": 1.5\n"
                                                     "}"));
}

// ---- the view's keys -----------------------------------------------------------------------

TEST_F(StoreTest, ViewKeysAreWrittenOnceSetAndKeptByEveryOtherWrite) {
    const std::string three_keys =
        "{\"reopen_on_startup\": false, \"last_file\": \"\", "
        "\"last_scroll_y\": 0}";
    write_store_file("settings.json", three_keys);
    EXPECT_EQ(config::get_page_theme(), "follow_desktop");
    EXPECT_EQ(config::load_window_view(), config::WindowView{});
    EXPECT_EQ(read_store_file("settings.json"), three_keys) << "reading never rewrites";

    config::set_page_theme("dark");
    EXPECT_EQ(read_store_file("settings.json"), text("{\n"
                                                     "  \"reopen_on_startup\": false,\n"
                                                     "  \"last_file\": \"\",\n"
                                                     "  \"last_scroll_y\": 0,\n"
                                                     "  \"page_theme\": \"dark\"\n"
                                                     "}"))
        << "nothing else in the file changes";

    const config::WindowView view{.zoom = -2.0,
                                  .contents_shown = false,
                                  .contents_width = 310,
                                  .x = -1200,
                                  .y = 40,
                                  .width = 900,
                                  .height = 640,
                                  .maximized = true};
    config::save_window_view(view);
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 12.0);
    config::set_reopen_on_startup(true);
    config::add_recent(doc);
    EXPECT_EQ(config::get_page_theme(), "dark");
    EXPECT_EQ(config::load_window_view(), view);
    EXPECT_EQ(config::load_last_session(), std::pair(doc, 12.0));
    EXPECT_TRUE(config::get_reopen_on_startup());

    config::WindowView zoom_only;
    zoom_only.zoom = 1.0;
    config::save_window_view(zoom_only);  // only what is set is written
    config::WindowView changed = view;
    changed.zoom = 1.0;
    EXPECT_EQ(config::load_window_view(), changed);
}

TEST_F(StoreTest, ViewValuesOfTheWrongTypeAreDroppedAndTheOthersKept) {
    struct Row {
        const char* name;
        std::string page_theme;  // JSON text
        std::string expected;
    };
    const Row rows[] = {
        {"dark", "\"dark\"", "dark"},
        {"light", "\"light\"", "light"},
        {"an unknown word", "\"sepia\"", "follow_desktop"},
        {"letter case differs", "\"Dark\"", "follow_desktop"},
        {"a number", "1", "follow_desktop"},
        {"null", "null", "follow_desktop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_store_file("settings.json",
                         "{\"reopen_on_startup\": false, \"page_theme\": " + row.page_theme +
                             ", \"zoom\": \"big\", \"contents_shown\": 1, \"contents_width\": "
                             "240.5, \"window_x\": -20, \"window_y\": 30, \"window_width\": 1e12,"
                             " \"window_height\": null, \"window_maximized\": true}");
        EXPECT_EQ(config::get_page_theme(), row.expected);
        EXPECT_FALSE(config::get_reopen_on_startup());
        config::WindowView expected;
        expected.x = -20;
        expected.y = 30;
        expected.maximized = true;
        EXPECT_EQ(config::load_window_view(), expected);
    }
}

struct TruthCase {
    const char* name;
    const char* stored;  // JSON text of reopen_on_startup; null leaves the key out
    bool expected;
};

const TruthCase TRUTH_CASES[] = {
    {"key_absent", nullptr, true},
    {"false", "false", false},
    {"null", "null", false},
    {"integer_zero", "0", false},
    {"float_zero", "0.0", false},
    {"negative_float_zero", "-0.0", false},
    {"empty_string", "\"\"", false},
    {"empty_array", "[]", false},
    {"empty_object", "{}", false},
    {"true", "true", true},
    {"string_no", "\"no\"", true},
    {"string_false", "\"false\"", true},
    {"string_zero", "\"0\"", true},
    {"string_space", "\" \"", true},
    {"one", "1", true},
    {"negative", "-1", true},
    {"fraction", "0.5", true},
    {"largest_unsigned", "18446744073709551615", true},
    {"array_of_zero", "[0]", true},
    {"object_of_false", "{\"a\": false}", true},
};

void PrintTo(const TruthCase& row, std::ostream* out) {
    *out << row.name;
}

class ReopenTruthValue : public StoreTest, public ::testing::WithParamInterface<TruthCase> {};

TEST_P(ReopenTruthValue, FollowsTheTable) {
    const TruthCase& row = GetParam();
    write_store_file("settings.json",
                     row.stored == nullptr
                         ? std::string("{}")
                         : "{\"reopen_on_startup\": " + std::string(row.stored) + "}");
    EXPECT_EQ(config::get_reopen_on_startup(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Store, ReopenTruthValue, ::testing::ValuesIn(TRUTH_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

struct OffsetCase {
    const char* name;
    const char* stored;  // JSON text of last_scroll_y; null leaves the key out
    double expected;
};

const OffsetCase OFFSET_CASES[] = {
    {"key_absent", nullptr, 0.0},
    {"null", "null", 0.0},
    {"false", "false", 0.0},
    {"true", "true", 1.0},
    {"integer_zero", "0", 0.0},
    {"integer", "250", 250.0},
    {"float", "250.0", 250.0},
    {"fraction", "12.5", 12.5},
    {"negative", "-3", -3.0},
    {"huge", "1e300", 1e300},
    {"empty_string", "\"\"", 0.0},
    {"string_integer", "\"250\"", 250.0},
    {"string_fraction", "\"12.5\"", 12.5},
    {"string_padded", "\" 12.5\\n\"", 12.5},
    {"string_plus_sign", "\"+7\"", 7.0},
    {"string_negative", "\"-7.25\"", -7.25},
    {"string_exponent", "\"1e3\"", 1000.0},
    {"string_leading_point", "\".5\"", 0.5},
    {"string_text", "\"abc\"", 0.0},
    {"string_number_then_text", "\"12abc\"", 0.0},
    {"string_two_signs", "\"+-1\"", 0.0},
    {"string_hex", "\"0x10\"", 0.0},
    {"string_infinity", "\"inf\"", 0.0},
    {"string_negative_infinity", "\"-Infinity\"", 0.0},
    {"string_nan", "\"nan\"", 0.0},
    {"string_overflowing", "\"1e400\"", 0.0},
    {"empty_object", "{}", 0.0},
    {"object", "{\"y\": 1}", 0.0},
    {"array", "[250]", 0.0},
};

void PrintTo(const OffsetCase& row, std::ostream* out) {
    *out << row.name;
}

class ScrollOffset : public StoreTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ScrollOffset, FollowsTheTable) {
    const OffsetCase& row = GetParam();
    const std::string doc = document("doc.md");
    std::string settings = "{\"last_file\": \"" + doc + "\"";
    if (row.stored != nullptr) {
        settings += ", \"last_scroll_y\": " + std::string(row.stored);
    }
    write_store_file("settings.json", settings + "}");
    EXPECT_EQ(config::load_last_session(), std::pair(doc, row.expected));
}

INSTANTIATE_TEST_SUITE_P(Store, ScrollOffset, ::testing::ValuesIn(OFFSET_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST_F(StoreTest, NonFiniteOffsetsRecordedBySessionRestoreAsZero) {
    const std::string doc = document("doc.md");
    for (const double offset :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(offset);
        config::save_last_session(doc, offset);
        EXPECT_EQ(config::load_last_session(), std::pair(doc, 0.0));
    }
}

// Other writers emit NaN and Infinity, and a number can be valid JSON yet too large for a
// double: such a number must not cost the user the rest of the file.
TEST_F(StoreTest, NumbersADoubleCantHoldKeepTheOtherKeysAndReadAsNonFinite) {
    // The name holds what the number scan must leave alone inside a string.
    const std::string doc = document("a \"NaN\" -Infinity 1e400.md");
    std::string last_file = "\"";
    for (const char c : doc) last_file += c == '"' ? std::string("\\\"") : std::string(1, c);
    last_file += '"';
    const struct {
        const char* name;
        std::string offset;  // JSON text
        std::string extra;   // JSON text of an unknown key's value
    } cases[] = {
        {"out of range", "1e400", "0"},
        {"negative out of range", "-1.5E+999", "0"},
        {"integer with 400 digits", "1" + std::string(400, '0'), "0"},
        {"NaN", "NaN", "0"},
        {"Infinity", "Infinity", "0"},
        {"-Infinity", "-Infinity", "0"},
        {"in an unknown key", "7", "[NaN, {\"x\": -1e999}, Infinity, 2]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        write_store_file("settings.json", "{\"reopen_on_startup\": false, \"unknown\": " +
                                              row.extra + ", \"last_file\": " + last_file +
                                              ", \"last_scroll_y\": " + row.offset + "}");
        const double expected = row.offset == "7" ? 7.0 : 0.0;
        EXPECT_FALSE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::pair(doc, expected));

        config::add_recent(doc);  // a write of the other file changes nothing here
        config::set_reopen_on_startup(false);
        const std::string written = read_store_file("settings.json");
        EXPECT_TRUE(nlohmann::json::accept(written)) << written;
        EXPECT_FALSE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::pair(doc, expected));
    }
    // Only the spellings other writers use: these are still no JSON.
    for (const char* text : {"nan", "infinity", "-NaN", "+Infinity", "Infinit", "NaNa"}) {
        write_store_file("settings.json",
                         std::string("{\"reopen_on_startup\": false, \"x\": ") + text + "}");
        EXPECT_TRUE(config::get_reopen_on_startup()) << text;
    }
}

TEST_F(StoreTest, LastSessionNeedsAStringNamingAnExistingRegularFile) {
    const std::string doc = document("doc.md");
    const std::string gone = document("gone.md");
    fs::remove(path_from_utf8(gone));
    fs::create_directory(docs_ / "folder");
    struct Case {
        const char* name;
        std::string last_file;  // JSON text
        bool found;
    };
    const Case cases[] = {
        {"existing_file", "\"" + doc + "\"", true},
        {"deleted_file", "\"" + gone + "\"", false},
        {"directory", "\"" + path_to_utf8(docs_ / "folder") + "\"", false},
        {"nul_after_an_existing_path", "\"" + doc + "\\u0000.md\"", false},
        {"empty_string", "\"\"", false},
        {"false", "false", false},
        {"null", "null", false},
        {"number", "5", false},
        {"array_of_the_path", "[\"" + doc + "\"]", false},
    };
    for (const bool reopen : {true, false}) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + (reopen ? " reopen" : " no reopen"));
            write_store_file("settings.json",
                             "{\"reopen_on_startup\": " + std::string(reopen ? "true" : "false") +
                                 ", \"last_file\": " + row.last_file + ", \"last_scroll_y\": 7}");
            const auto session = config::load_last_session();
            EXPECT_EQ(session.has_value(), row.found);
            if (row.found && session) {
                EXPECT_EQ(*session, std::pair(doc, 7.0));
            }
        }
    }
}

// ---- recent files --------------------------------------------------------------------------

struct CaseVariant {
    const char* name;
    const char* stored;
    const char* added;
};

const CaseVariant CASE_VARIANTS[] = {
    {"umlauts_upper_then_lower", "\u00c4\u00d6\u00dc.md", "\u00e4\u00f6\u00fc.md"},
    {"umlauts_lower_then_upper", "\u00e4\u00f6\u00fc.md", "\u00c4\u00d6\u00dc.md"},
    {"ascii", "README.MD", "readme.md"},
    {"greek_final_sigma", "\u039f\u0394\u039f\u03a3/a.md", "\u03bf\u03b4\u03bf\u03c2/a.md"},
    {"dotted_capital_i", "\u0130.md", "i\u0307.md"},
};

void PrintTo(const CaseVariant& row, std::ostream* out) {
    *out << row.name;
}

class CaseInsensitiveDeduplication : public StoreTest,
                                     public ::testing::WithParamInterface<CaseVariant> {};

TEST_P(CaseInsensitiveDeduplication, KeepsOnlyTheNewFormAtTheFront) {
    const CaseVariant& row = GetParam();
    const std::string stored = document(row.stored);
    const std::string other = document("other.md");
    const std::string added = document(row.added);
    ASSERT_NE(stored, added);

    config::add_recent(stored);
    config::add_recent(other);
    EXPECT_THAT(config::add_recent(added), ElementsAre(added, other));
    EXPECT_THAT(config::load_recent(), ElementsAre(added, other));
}

INSTANTIATE_TEST_SUITE_P(Store, CaseInsensitiveDeduplication, ::testing::ValuesIn(CASE_VARIANTS),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST_F(StoreTest, AddRecentStoresTheResolvedPath) {
    const std::string doc = document("a.md");
    fs::create_directory(docs_ / "sub");
    fs::create_symlink(path_from_utf8(doc), docs_ / "link.md");

    EXPECT_THAT(config::add_recent(path_to_utf8(docs_ / "sub" / ".." / "." / "a.md")),
                ElementsAre(doc));
    EXPECT_THAT(config::add_recent(path_to_utf8(docs_ / "link.md")), ElementsAre(doc));

    // A path that doesn't exist is still made absolute and put first, then dropped on load.
    const std::string missing = path_to_utf8(docs_ / "sub" / ".." / "missing.md");
    EXPECT_THAT(config::add_recent(missing), ElementsAre(path_to_utf8(docs_ / "missing.md"), doc));
    EXPECT_THAT(config::load_recent(), ElementsAre(doc));
}

TEST_F(StoreTest, TheListIsCappedAtTenOnWriteButNotOnLoad) {
    std::vector<std::string> docs;
    for (int i = 0; i < 12; ++i) {
        docs.push_back(document("doc" + std::to_string(i) + ".md"));
    }

    std::vector<std::string> list;
    for (int i = 0; i < 11; ++i) {
        list = config::add_recent(docs[i]);
    }
    const std::vector<std::string> newest_ten(docs.rend() - 11, docs.rend() - 1);
    EXPECT_EQ(list, newest_ten) << "the eleventh file drops the oldest";
    EXPECT_EQ(config::load_recent(), newest_ten);

    config::save_recent(docs);
    EXPECT_EQ(config::load_recent(), std::vector<std::string>(docs.begin(), docs.begin() + 10));

    const std::string hand_edited = nlohmann::json(docs).dump();
    write_store_file("recent.json", hand_edited);
    EXPECT_EQ(config::load_recent(), docs);
    EXPECT_EQ(read_store_file("recent.json"), hand_edited) << "loading never rewrites";
}

TEST_F(StoreTest, DeletedFilesDisappearOnLoadAndFromTheFileAtTheNextAdd) {
    const std::string a = document("a.md");
    const std::string b = document("b.md");
    const std::string c = document("c.md");
    config::add_recent(a);
    config::add_recent(b);
    const std::string before = read_store_file("recent.json");

    fs::remove(path_from_utf8(a));
    EXPECT_THAT(config::load_recent(), ElementsAre(b));
    EXPECT_EQ(read_store_file("recent.json"), before);

    config::add_recent(c);
    EXPECT_EQ(nlohmann::json::parse(read_store_file("recent.json")), nlohmann::json({c, b}));
}

TEST_F(StoreTest, OnlyStringsNamingRegularFilesAreLoaded) {
    const std::string doc = document("doc.md");
    fs::create_directory(docs_ / "folder");
    ASSERT_EQ(::mkfifo((docs_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink(path_from_utf8(doc), docs_ / "link.md");
    const nlohmann::json stored = {123,
                                   nullptr,
                                   true,
                                   path_to_utf8(docs_ / "folder"),
                                   path_to_utf8(docs_ / "pipe"),
                                   path_to_utf8(docs_ / "missing.md"),
                                   "",
                                   doc + std::string("\0.md", 4),
                                   {{"path", doc}},
                                   nlohmann::json::array({doc}),
                                   doc,
                                   path_to_utf8(docs_ / "link.md")};
    write_store_file("recent.json", stored.dump());
    EXPECT_THAT(config::load_recent(), ElementsAre(doc, path_to_utf8(docs_ / "link.md")));
}

// ---- where the store lives -----------------------------------------------------------------

TEST_F(StoreTest, DirectoryComesFromLocalAppDataOrElseTheHomeDirectory) {
    ::setenv("LOCALAPPDATA", (root_ / "deep" / "missing" / "parents").c_str(), 1);
    config::set_reopen_on_startup(false);
    EXPECT_TRUE(
        fs::is_regular_file(root_ / "deep" / "missing" / "parents" / "Folvane" / "settings.json"));

    fs::create_directory(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("LOCALAPPDATA", "", 1);
    config::set_reopen_on_startup(false);
    EXPECT_TRUE(fs::is_regular_file(root_ / "home" / ".folvane" / "settings.json"));

    ::unsetenv("LOCALAPPDATA");
    EXPECT_FALSE(config::get_reopen_on_startup()) << "read from the home directory";
}

TEST_F(StoreTest, WithoutAnyDirectoryReadsGiveDefaultsAndWritesAreSkipped) {
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("HOME");
    const bool had_local_folder = fs::exists(".folvane");
    const std::string doc = document("doc.md");

    config::set_reopen_on_startup(false);
    config::save_last_session(doc, 3);
    EXPECT_THAT(config::add_recent(doc), ElementsAre(doc));
    EXPECT_TRUE(config::get_reopen_on_startup());
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_THAT(config::load_recent(), IsEmpty());
    if (!had_local_folder) {
        EXPECT_FALSE(fs::exists(".folvane")) << "nothing may land in the working directory";
    }
}

// ---- failed writes leave the old file whole ------------------------------------------------

TEST_F(StoreTest, ConfigDirectoryThatIsAFileGivesDefaultsAndIsLeftAlone) {
    fs::create_directories(config_dir_.parent_path());
    write_bytes(config_dir_, "not a directory");
    const std::string doc = document("doc.md");

    EXPECT_TRUE(config::get_reopen_on_startup());
    config::set_reopen_on_startup(false);
    config::save_last_session(doc, 3);
    config::save_settings(config::DEFAULT_SETTINGS);
    config::save_recent({doc});
    EXPECT_THAT(config::add_recent(doc), ElementsAre(doc)) << "the new list, though unsaved";
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_THAT(config::load_recent(), IsEmpty());
    EXPECT_EQ(read_bytes(config_dir_), "not a directory");
}

TEST_F(StoreTest, StoreFilesThatAreDirectoriesSurviveWrites) {
    fs::create_directories(config_dir_ / "settings.json");
    fs::create_directories(config_dir_ / "recent.json");
    const std::string doc = document("doc.md");

    config::set_reopen_on_startup(false);
    config::save_last_session(doc, 3);
    config::add_recent(doc);
    EXPECT_TRUE(fs::is_directory(config_dir_ / "settings.json"));
    EXPECT_TRUE(fs::is_directory(config_dir_ / "recent.json"));
    EXPECT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}))
        << "no temporary file is left behind";
}

TEST_F(StoreTest, ADanglingSymlinkIsReplacedByTheWrittenFile) {
    fs::create_symlink(root_ / "nowhere" / "settings.json", store_file("settings.json"));
    config::set_reopen_on_startup(false);
    EXPECT_FALSE(config::get_reopen_on_startup());
    EXPECT_EQ(store_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(StoreTest, TextThatIsNotUtf8IsNeverWritten) {
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 4);
    config::add_recent(doc);
    const std::string settings_before = read_store_file("settings.json");
    const std::string recent_before = read_store_file("recent.json");

    config::save_last_session(path_to_utf8(docs_) + "/bad\xff.md", 9);
    config::save_recent({doc, "bad\xc3"});
    config::add_recent(path_to_utf8(docs_) + "/bad\xff.md");
    config::save_settings({{"reopen_on_startup", "\xff"}});
    EXPECT_EQ(read_store_file("settings.json"), settings_before);
    EXPECT_EQ(read_store_file("recent.json"), recent_before);
    EXPECT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}));
}

TEST_F(StoreTest, WriteLargerThanTheReadCapIsRefused) {
    const std::string doc = document("doc.md");
    config::add_recent(doc);
    const std::string before = read_store_file("recent.json");

    config::save_recent(std::vector<std::string>(10, std::string(512 * 1024, 'x')));
    EXPECT_EQ(read_store_file("recent.json"), before) << "the store would not read it back";
    EXPECT_THAT(config::load_recent(), ElementsAre(doc));
}

// A file-size limit makes the temporary file's writes fail part-way, like a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
    bool active_ = false;
};

TEST_F(StoreTest, DiskFullingUpMidWriteLeavesTheOldFilesWhole) {
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 4);
    config::add_recent(doc);
    const std::string settings_before = read_store_file("settings.json");
    const std::string recent_before = read_store_file("recent.json");
    const std::string long_path =
        path_to_utf8(docs_) + "/" + std::string(200, 'n') + "/" + std::string(200, 'n') + ".md";

    {
        const FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        config::save_last_session(
            long_path + long_path + long_path + long_path + long_path + long_path, 9);
        config::save_recent(std::vector<std::string>(10, long_path));
    }
    EXPECT_EQ(read_store_file("settings.json"), settings_before);
    EXPECT_EQ(read_store_file("recent.json"), recent_before);
    EXPECT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}))
        << "the half-written temporary file is removed";

    config::save_recent(std::vector<std::string>(10, long_path));
    EXPECT_NE(read_store_file("recent.json"), recent_before) << "without the limit it is written";
}

// Killed writes leave their temporary files behind; the next writes clear them away, and
// nothing else.
TEST_F(StoreTest, StaleTemporaryFilesOfOurOwnNamingAreRemovedByTheNextWrite) {
    using std::chrono::seconds;
    const struct {
        const char* name;
        seconds age;
        bool removed;
        bool directory = false;
    } cases[] = {
        {"settings.json.tmp-0123456789abcdef", seconds(120), true},
        {"recent.json.tmp-fedcba9876543210", seconds(3600 * 24 * 400), true},
        // Possibly another instance's write under way.
        {"settings.json.tmp-00000000000000ff", seconds(5), false},
        {"settings.json.tmp-0123456789ABCDEF", seconds(120), false},
        {"settings.json.tmp-0123456789abcde", seconds(120), false},
        {"settings.json.tmp-0123456789abcdef0", seconds(120), false},
        {"settings.json.tmp-0123456789abcdeg", seconds(120), false},
        {"settings.json.tmp0123456789abcdef", seconds(120), false},
        {"notes.json.tmp-0123456789abcdef", seconds(120), false},
        {"Settings.json.tmp-0123456789abcdef", seconds(120), false},
        {"settings.json.bak", seconds(120), false},
        {"settings.json.tmp-aaaaaaaaaaaaaaaa", seconds(120), false, /*directory=*/true},
    };
    const auto now = fs::file_time_type::clock::now();
    for (const auto& row : cases) {
        const fs::path file = store_file(row.name);
        if (row.directory) {
            fs::create_directory(file);
        } else {
            write_bytes(file, "[");
        }
        fs::last_write_time(file, now - row.age);
    }
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 1);
    config::add_recent(doc);

    const auto entries = store_entries();
    for (const auto& row : cases) {
        EXPECT_EQ(entries.count(row.name), row.removed ? 0U : 1U) << row.name;
    }
    EXPECT_EQ(entries.count("settings.json"), 1U);
    EXPECT_EQ(entries.count("recent.json"), 1U);
}

TEST_F(StoreTest, ReadOnlyDirectoryOrFileIsNotWrittenAndStillRead) {
    run_unprivileged({root_}, [this] { check_read_only_store_is_not_written(); });
}

void StoreTest::check_read_only_store_is_not_written() {
    const std::string doc = document("doc.md");
    config::set_reopen_on_startup(false);
    const std::string before = read_store_file("settings.json");

    fs::permissions(config_dir_ / "settings.json", fs::perms::owner_read);
    config::save_last_session(doc, 3);
    EXPECT_EQ(read_store_file("settings.json"), before) << "a read-only file is respected";

    fs::permissions(config_dir_ / "settings.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(config_dir_, fs::perms::owner_read | fs::perms::owner_exec);
    config::save_last_session(doc, 3);
    config::add_recent(doc);
    EXPECT_EQ(read_store_file("settings.json"), before);
    EXPECT_FALSE(config::get_reopen_on_startup());
    EXPECT_EQ(store_entries(), std::set<std::string>{"settings.json"});
}

}  // namespace
