// What the store does with files that are damaged, in the way, or can't be written: it never
// loses what they hold nor writes where it must not.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "config.h"
#include "store_test_support.h"
#include "unprivileged.h"
#include "utf8_path.h"

namespace {

namespace fs = std::filesystem;
namespace config = folvane::config;
using folvane::path_from_utf8;
using folvane::path_to_utf8;
using store_test::nested_arrays;
using store_test::read_bytes;
using store_test::StoreTest;
using store_test::text;
using store_test::write_bytes;
using test_support::run_unprivileged;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- reading damaged files -----------------------------------------------------------------

enum class StoreFile { settings, recent };

// One way of spoiling a store file. The rows of DAMAGES below fill it, and the parameterized test
// applies each row to settings.json and to recent.json in turn. `name` becomes part of the test's
// name, so it has to be unique and hold only letters, digits and underscores.
struct Damage {
    const char* name;
    // Puts something at `file` in place of `intact`, the content that would read as non-default;
    // `other` is the intact content of the other file (the wrong top-level type).
    std::function<void(const fs::path& file, const std::string& intact, const std::string& other)>
        apply;
    // Root reads a file whatever its permission bits say, so a row that relies on them has to run
    // as another user. The flag also turns off the comparison of the kept copy, since the test
    // itself can't read the bytes back.
    bool needs_unprivileged = false;
};

// Adds one more member or element to the object or array `json`.
std::string with_extra(const std::string& json, const std::string& extra,
                       const std::string& key = "extra") {
    // An array takes the bare value and an object takes a named member: "[1]" with "2" gives "[1,
    // 2]", and {"a": 1} gives {"a": 1, "extra": 2}. The text must end in its closing bracket and
    // already hold something, as the comma is put in unconditionally.
    const std::string member = json.front() == '{' ? "\"" + key + "\": " + extra : extra;
    return json.substr(0, json.size() - 1) + ", " + member + json.back();
}

// Each row finds no file at its path and leaves its damage there; "missing" does nothing, so the
// absent file is itself the case.
const Damage DAMAGES[] = {
    {"missing", [](auto&, auto&, auto&) {}},
    {"empty_file", [](auto& file, auto&, auto&) { write_bytes(file, ""); }},
    {"nul_bytes", [](auto& file, auto&, auto&) { write_bytes(file, std::string(4096, '\0')); }},
    {"wrong_top_level_type", [](auto& file, auto&, auto& other) { write_bytes(file, other); }},
    {"top_level_string", [](auto& file, auto&, auto&) { write_bytes(file, "\"text\""); }},
    {"valid_but_over_the_size_cap",
     [](auto& file, auto& intact, auto&) {
         // The added string is 5,242,880 bytes long and the result is still valid JSON with its
         // non-default values, so only its size can make it read as defaults.
         write_bytes(file, with_extra(intact, "\"" + std::string(5 * 1024 * 1024, 'x') + "\""));
     }},
    {"garbage_50_mb",
     [](auto& file, auto&, auto&) {
         // Streamed in 15-byte chunks instead of being built in memory. The loop ends with the
         // first chunk that reaches 50 MiB, so the file is 52,428,810 bytes long.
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
         // The content goes in before the permissions are taken away; in the other order an
         // unprivileged user couldn't open the file to write it.
         write_bytes(file, intact);
         fs::permissions(file, fs::perms::none);
     },
     /*needs_unprivileged=*/true},
};

// Readable test names instead of gtest's byte dumps.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}
// Has to stay in the same namespace as StoreFile, because gtest finds PrintTo through the
// argument's type.
void PrintTo(StoreFile kind, std::ostream* out) {
    *out << (kind == StoreFile::settings ? "settings.json" : "recent.json");
}

// Pairs a kind of damage with the file it hits. The check is a member function and not the test's
// body, so that it can be run directly or from within run_unprivileged.
class DamagedFileReadsAsDefaults
    : public StoreTest,
      public ::testing::WithParamInterface<std::tuple<Damage, StoreFile>> {
protected:
    void check_damaged_file_reads_as_defaults();
};

TEST_P(DamagedFileReadsAsDefaults, AndReadingDoesNotChangeItNorWritingLoseIt) {
    const auto& [damage, kind] = GetParam();
    if (damage.needs_unprivileged) {
        run_unprivileged({_root}, [this] { check_damaged_file_reads_as_defaults(); });
    } else {
        check_damaged_file_reads_as_defaults();
    }
}

// Damages one file and leaves the other absent, reads, compares the folder's listing, then writes
// to both files and looks for leftovers and for the damaged bytes. The order matters: the listing
// has to be compared before the first write, which may add names.
void DamagedFileReadsAsDefaults::check_damaged_file_reads_as_defaults() {
    const auto& [damage, kind] = GetParam();
    const std::string doc = document("doc.md");
    // Both intact texts differ from the defaults, so a reader that wrongly accepts the damaged
    // file shows up in the checks below. The path is pasted in unescaped, which needs one without
    // quotes or backslashes.
    const std::string intact_settings =
        "{\"reopen_on_startup\": false, \"last_file\": \"" + doc + "\"}";
    const std::string intact_recent = "[\"" + doc + "\"]";
    const bool settings = kind == StoreFile::settings;
    const fs::path file = store_file(settings ? "settings.json" : "recent.json");
    // The intact text of the other file serves as the wrong type: an array where settings are
    // expected, an object where the recent list is.
    damage.apply(file, settings ? intact_settings : intact_recent,
                 settings ? intact_recent : intact_settings);
    // Taken after the damage, so the listing includes whatever was put in the way.
    const auto entries_before = store_entries();

    if (settings) {
        EXPECT_EQ(config::load_settings(), config::DEFAULT_SETTINGS);
        EXPECT_TRUE(config::get_reopen_on_startup());
        EXPECT_EQ(config::load_last_session(), std::nullopt);
    } else {
        EXPECT_THAT(config::load_recent(), IsEmpty());
    }
    // Compares names only; that the content survived is checked after the writes, through the
    // copy.
    EXPECT_EQ(store_entries(), entries_before);

    // Whatever is in the way, a write afterwards neither fails outward nor leaves debris, and
    // bytes that were there survive at their name or in the one damaged copy beside it.
    std::error_code error;
    // False for a missing or empty file, a folder, a pipe and a dangling link, which have no bytes
    // to keep. is_regular_file follows links, and the error_code overloads report a failure
    // without throwing. The unreadable row is left out first, before its file is looked at.
    const bool held_bytes = !damage.needs_unprivileged && fs::is_regular_file(file, error) &&
                            fs::file_size(file, error) > 0;
    // Read now, because the writes that follow put new content at this name.
    const std::string bytes_before = held_bytes ? read_bytes(file) : std::string();
    // Both files are written whichever one is damaged, so one of the two calls meets the damage
    // and the other finds no file yet.
    config::save_last_session(doc, 1);
    config::add_recent(doc);
    for (const std::string& name : store_entries()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    if (held_bytes) {
        // += appends to the name itself and gives settings.json.damaged; /= would make a path
        // inside settings.json.
        fs::path copy = file;
        copy += ".damaged";
        EXPECT_EQ(read_bytes(copy), bytes_before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, DamagedFileReadsAsDefaults,
    ::testing::Combine(::testing::ValuesIn(DAMAGES),
                       ::testing::Values(StoreFile::settings, StoreFile::recent)),
    [](const auto& row_info) {
        // Gives names such as missing_settings and missing_recent: 11 rows times two files make 22
        // tests.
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
    // The last variant also holds a part the store has no use for: an unknown member in the
    // settings and an array among the recent paths. Both must be passed over without spoiling the
    // rest.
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
        // The scroll position is written as the integer 5 and must come back as the double 5.0.
        // The comparison also fails if no session is returned at all.
        EXPECT_EQ(config::load_last_session(), std::pair(doc, 5.0));
        EXPECT_THAT(config::load_recent(), ElementsAre(doc));
    }
}

// A damaged file costs only what the damage touched: the whole entries are read, the damaged
// file is kept beside the new one, and the next write carries the whole entries on.
TEST_F(StoreTest, DamagedFilesGiveEveryWholeEntryAndAreKeptBesideTheNextWrite) {
    const std::string a = document("a.md");
    const std::string b = document("b.md");
    const std::string c = document("c.md");
    const std::string d = document("d.md");
    // Added in reverse, as the newest entry goes to the front: c, then b, then a reads back as a,
    // b, c.
    config::add_recent(c);
    config::add_recent(b);
    config::add_recent(a);
    config::save_last_session(a, 250.5);
    config::set_reopen_on_startup(false);
    // The damage is done to text the store wrote itself, so the edits below depend on its layout:
    // which comma, quote or newline comes first, and which dot comes last.
    const std::string settings = read_store_file("settings.json");
    const std::string recent = read_store_file("recent.json");
    ASSERT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}));

    using Edit = std::function<std::string(const std::string&)>;
    // Puts the bytes after the first occurrence of `mark`, which must occur in the text. The
    // returned function runs long after this call, so it holds copies of both strings instead of
    // references.
    const auto insert_after = [](const std::string& mark, const std::string& bytes) -> Edit {
        return [mark, bytes](const std::string& text) {
            return text.substr(0, text.find(mark) + mark.size()) + bytes +
                   text.substr(text.find(mark) + mark.size());
        };
    };
    // Relies on the closing bracket being the very last character; a newline after it would put
    // the bytes outside. In the settings, the rows that add last_scroll_y this way make a second
    // member of that name, and the first one's 250.5 must hold.
    const auto before_close = [](const std::string& bytes) -> Edit {
        return [bytes](const std::string& text) {
            return text.substr(0, text.size() - 1) + bytes + text.back();
        };
    };
    // The same edit is made to both files, so a row states what is left of each. An edit meant for
    // an object puts a stray colon into the array, and the whole paths before it must still be
    // read.
    const struct {
        const char* name;
        Edit damage;
        // True in just one row: there the first quote of the settings opens the key
        // reopen_on_startup, the bad byte spoils that key, and the default is read in place of the
        // saved false.
        bool reopen;    // as read back
        // Zero in just one row: cutting at the last dot turns 250.5 into 250 at the very end of
        // the text. A number that stops there may be incomplete, so it must not be taken as 250.
        double offset;  // with last_file a
        // An entry is lost only when the damage lies inside it: a bad byte after the first quote
        // costs a, and a cut at the dot of c.md costs c.
        std::vector<std::string> recent;
    } cases[] = {
        {"cut_by_one_byte",
         [](const std::string& text) { return text.substr(0, text.size() - 1); },
         false,
         250.5,
         {a, b, c}},
        {"trailing_comma", before_close(","), false, 250.5, {a, b, c}},
        {"comments",
         insert_after("\n", "  // kept by hand\n  /* a, \"b\": 1 */\n"),
         false,
         250.5,
         {a, b, c}},
        {"invalid_byte_between_entries", insert_after(",", "\xff"), false, 250.5, {a, b, c}},
        {"trailing_garbage",
         [](const std::string& text) { return text + " x"; },
         false,
         250.5,
         {a, b, c}},
        {"invalid_byte_in_the_first_entry", insert_after("\"", "\xff"), true, 250.5, {b, c}},
        {"cut_inside_the_last_entry",
         [](const std::string& text) { return text.substr(0, text.rfind('.')); },
         false,
         0.0,
         {a, b}},
        {"extra_invalid_utf8",
         before_close(", \"last_scroll_y\": \"\xff\""),
         false,
         250.5,
         {a, b, c}},
        {"extra_overlong_utf8",
         before_close(", \"last_scroll_y\": \"\xc0\xaf\""),
         false,
         250.5,
         {a, b, c}},
        {"extra_utf8_encoded_surrogate",
         before_close(", \"last_scroll_y\": \"\xed\xa0\x80\""),
         false,
         250.5,
         {a, b, c}},
        {"extra_lone_surrogate_escape",
         before_close(", \"last_scroll_y\": \"\\ud800\""),
         false,
         250.5,
         {a, b, c}},
        {"extra_nested_100000_deep",
         before_close(", \"last_scroll_y\": " + nested_arrays(100000)),
         false,
         250.5,
         {a, b, c}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string damaged_settings = row.damage(settings);
        const std::string damaged_recent = row.damage(recent);
        // Both files are written afresh from the intact text, so nothing of the row before carries
        // over except its .damaged copies.
        write_store_file("settings.json", damaged_settings);
        write_store_file("recent.json", damaged_recent);

        EXPECT_EQ(config::get_reopen_on_startup(), row.reopen);
        EXPECT_EQ(config::load_last_session(), std::pair(a, row.offset));
        EXPECT_EQ(config::load_recent(), row.recent);
        EXPECT_EQ(read_store_file("settings.json"), damaged_settings) << "reading never rewrites";
        EXPECT_EQ(read_store_file("recent.json"), damaged_recent);

        // Sets the value that was just read, so the file is rewritten without changing what the
        // later checks expect from it.
        config::set_reopen_on_startup(row.reopen);
        std::vector<std::string> expected_recent = row.recent;
        expected_recent.insert(expected_recent.begin(), d);
        EXPECT_EQ(config::add_recent(d), expected_recent);
        // The copy of this row's damage replaces the one of the row before.
        EXPECT_EQ(read_store_file("settings.json.damaged"), damaged_settings);
        EXPECT_EQ(read_store_file("recent.json.damaged"), damaged_recent);
        // Setting one value must not drop the others: the session salvaged from the damaged file
        // has to be in the new one too.
        EXPECT_EQ(config::load_last_session(), std::pair(a, row.offset));
        EXPECT_EQ(config::load_recent(), expected_recent);
        // accept is strict and takes no comments, trailing commas or invalid UTF-8, so it proves
        // that none of the damage was carried into the new file.
        EXPECT_TRUE(nlohmann::json::accept(read_store_file("settings.json")));
        EXPECT_TRUE(nlohmann::json::accept(read_store_file("recent.json")));

        // Once whole again, the file is written over with no copy taken.
        config::save_last_session(a, row.offset);
        config::add_recent(a);
        // A copy taken by the two writes above would hold valid JSON and would have replaced this
        // row's damage.
        EXPECT_EQ(read_store_file("settings.json.damaged"), damaged_settings);
        EXPECT_EQ(read_store_file("recent.json.damaged"), damaged_recent);
        EXPECT_EQ(store_entries(),
                  (std::set<std::string>{"recent.json", "recent.json.damaged", "settings.json",
                                         "settings.json.damaged"}));
    }
}

// Salvaging passes over each byte once, whatever the damage: a quarter megabyte of openers
// with a stray closer took over a minute when each opener was scanned afresh.
TEST_F(StoreTest, DamagedFilesOfAnyShapeAreReadInLinearTime) {
    constexpr std::size_t SIZE = 256 * 1024;
    // Adds units while the result still fits, so it never exceeds SIZE. The first case becomes
    // "[", 262,142 times "{", and "]", which is 262,144 bytes.
    const auto repeated = [](std::string start, const std::string& unit, std::string end) {
        while (start.size() + unit.size() + end.size() <= SIZE) start += unit;
        return start + end;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"openers_then_a_stray_closer", repeated("[", "{", "]")},
        {"object_openers_then_a_stray_closer", repeated("{\"a\": ", "[", "}")},
        {"keys_without_colons", repeated("{", "\"k\" ", "")},
        {"lone_quotes", repeated("[", "\"", "")},
        {"stray_bytes", repeated("{", "\xff", "")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        write_store_file("settings.json", row.bytes);
        write_store_file("recent.json", row.bytes);
        // A steady clock, so that a change of the system time can't distort the measurement.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(config::get_reopen_on_startup());
        EXPECT_THAT(config::load_recent(), IsEmpty());
        // The limit covers both reads and is wide enough for a slow machine. Rescanning the rest
        // of the file from each of 262,142 openers would take some 34 billion steps, far beyond
        // it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(StoreTest, SymlinkedStoreFilesAreReadAndWrittenThroughTheLink) {
    // The target lies outside the store's folder, as it would for someone who keeps settings
    // elsewhere and links to them.
    const fs::path real = _root / "dotfiles" / "settings.json";
    fs::create_directories(real.parent_path());
    write_bytes(real, "{\"reopen_on_startup\": false}");
    fs::create_symlink(real, store_file("settings.json"));

    EXPECT_FALSE(config::get_reopen_on_startup());
    config::set_reopen_on_startup(true);
    // is_symlink looks at the name itself without following it, so it fails if the write replaced
    // the link with a regular file.
    EXPECT_TRUE(fs::is_symlink(_config_dir / "settings.json"));
    // Pins the exact layout: this order of keys, two spaces of indent, a whole number without
    // decimals and no newline at the end.
    EXPECT_EQ(read_bytes(real), text("{\n"
                                     "  \"reopen_on_startup\": true,\n"
                                     "  \"last_file\": \"\",\n"
                                     "  \"last_scroll_y\": 0\n"
                                     "}"));
}

// A rename over the name a link points to would replace whatever is there: as root, a store
// file linked to /dev/null would put a regular file in the device's place.
TEST_F(StoreTest, LinksToAnythingButARegularFileAreLeftAloneAndNothingIsWrittenThere) {
    const fs::path targets = _root / "targets";
    fs::create_directories(targets);
    const std::string doc = document("doc.md");
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;
        // The type the target is made with and must still have after the writes; it also selects
        // the steps that suit only one kind of target.
        fs::file_type type;
    } cases[] = {
        {"named_pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         fs::file_type::fifo},
        {"folder", [](const fs::path& p) { return fs::create_directory(p); },
         fs::file_type::directory},
        // A node of its own with /dev/null's numbers: the real one stays out of reach.
        {"character_device",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         fs::file_type::character},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.type == fs::file_type::character && ::geteuid() != 0) {
            continue;  // only root makes device nodes
        }
        for (const char* name : {"settings.json", "recent.json"}) {
            const fs::path target = targets / (std::string(row.name) + "-" + name);
            ASSERT_TRUE(row.make(target));
            // Removes the link left by the row before and not its target. create_symlink fails if
            // the name is taken.
            fs::remove(store_file(name));
            fs::create_symlink(target, store_file(name));
        }
        // A pipe's reading end sees any byte written into it.
        const int pipe_reader =
            row.type == fs::file_type::fifo
                ? ::open((targets / "named_pipe-recent.json").c_str(), O_RDONLY | O_NONBLOCK)
                : -1;

        // Covers the calls that change one value as well as those that save a whole file, so that
        // no way of writing gets around the check of the target.
        config::set_reopen_on_startup(false);
        config::save_last_session(doc, 3);
        config::add_recent(doc);
        config::save_settings(config::DEFAULT_SETTINGS);
        config::save_recent({doc});

        for (const char* name : {"settings.json", "recent.json"}) {
            const fs::path target = targets / (std::string(row.name) + "-" + name);
            EXPECT_EQ(fs::read_symlink(_config_dir / name), target) << name;
            // symlink_status doesn't follow links, so anything renamed over the target would show
            // up here with its own type.
            EXPECT_EQ(fs::symlink_status(target).type(), row.type) << name;
        }
        if (row.type == fs::file_type::directory) {
            EXPECT_TRUE(fs::is_empty(targets / "folder-settings.json"));
        }
        if (pipe_reader >= 0) {
            char byte = 0;
            // The pipe was opened with O_NONBLOCK, so neither the open nor this read waits for a
            // writer. The read gives 0 when no writer is left and -1 when one is open but has sent
            // nothing; only a byte that did arrive gives 1.
            EXPECT_LE(::read(pipe_reader, &byte, 1), 0);
            ::close(pipe_reader);
        }
        // Just the two links: neither a temporary file nor a .damaged copy may appear beside them.
        EXPECT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}));
        // The false set above went nowhere, so the default is read.
        EXPECT_TRUE(config::get_reopen_on_startup());
        EXPECT_THAT(config::load_recent(), IsEmpty());
    }

    // Nor is a pipe in the store's own place replaced.
    fs::remove(_config_dir / "recent.json");
    // The link left by the loop had to go first, as mkfifo fails on a name that is taken.
    ASSERT_EQ(::mkfifo((_config_dir / "recent.json").c_str(), 0600), 0);
    // No reading end is open this time, so a plain blocking open of the pipe for writing would
    // hang the test.
    config::add_recent(doc);
    EXPECT_EQ(fs::symlink_status(_config_dir / "recent.json").type(), fs::file_type::fifo);
}

}  // namespace
