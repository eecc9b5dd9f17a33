// Writes that can't be made: the old file stays whole and nothing lands where it must not.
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
using folvane::path_to_utf8;
using store_test::read_bytes;
using store_test::StoreTest;
using store_test::write_bytes;
using test_support::run_unprivileged;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- failed writes leave the old file whole ------------------------------------------------

TEST_F(StoreTest, ConfigDirectoryThatIsAFileGivesDefaultsAndIsLeftAlone) {
    // Only the parent is created; a plain file then takes the directory's own name, so nothing can
    // be opened or created beneath it.
    fs::create_directories(_config_dir.parent_path());
    write_bytes(_config_dir, "not a directory");
    const std::string doc = document("doc.md");

    EXPECT_TRUE(config::get_reopen_on_startup());
    // These calls return no error to check. An escaping exception would fail the test, and the
    // last line shows that none of them removed the file to make room for a directory.
    config::set_reopen_on_startup(false);
    config::save_last_session(doc, 3);
    config::save_settings(config::DEFAULT_SETTINGS);
    config::save_recent({doc});
    EXPECT_THAT(config::add_recent(doc), ElementsAre(doc)) << "the new list, though unsaved";
    EXPECT_EQ(config::load_last_session(), std::nullopt);
    EXPECT_THAT(config::load_recent(), IsEmpty());
    EXPECT_EQ(read_bytes(_config_dir), "not a directory");
}

TEST_F(StoreTest, StoreFilesThatAreDirectoriesSurviveWrites) {
    // Directories occupy both target names. On POSIX a file cannot be renamed over a directory, so
    // a write that prepares a temporary file fails at its last step and has to clean up.
    fs::create_directories(_config_dir / "settings.json");
    fs::create_directories(_config_dir / "recent.json");
    const std::string doc = document("doc.md");

    config::set_reopen_on_startup(false);
    config::save_last_session(doc, 3);
    config::add_recent(doc);
    EXPECT_TRUE(fs::is_directory(_config_dir / "settings.json"));
    EXPECT_TRUE(fs::is_directory(_config_dir / "recent.json"));
    EXPECT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}))
        << "no temporary file is left behind";
}

TEST_F(StoreTest, ADanglingSymlinkIsReplacedByTheWrittenFile) {
    fs::create_symlink(_root / "nowhere" / "settings.json", store_file("settings.json"));
    // The default is true, so reading back false proves that the value was stored and did not come
    // from a fallback.
    config::set_reopen_on_startup(false);
    EXPECT_FALSE(config::get_reopen_on_startup());
    EXPECT_EQ(store_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(StoreTest, TextThatIsNotUtf8IsNeverWritten) {
    // Both files get valid content first, so the refused writes below have something to damage.
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 4);
    config::add_recent(doc);
    const std::string settings_before = read_store_file("settings.json");
    const std::string recent_before = read_store_file("recent.json");

    // The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence that the end of the
    // string cuts short. Both kinds must leave the files byte for byte as they were.
    config::save_last_session(path_to_utf8(_docs) + "/bad\xff.md", 9);
    config::save_recent({doc, "bad\xc3"});
    config::add_recent(path_to_utf8(_docs) + "/bad\xff.md");
    config::save_settings({{"reopen_on_startup", "\xff"}});
    EXPECT_EQ(read_store_file("settings.json"), settings_before);
    EXPECT_EQ(read_store_file("recent.json"), recent_before);
    EXPECT_EQ(store_entries(), (std::set<std::string>{"recent.json", "settings.json"}));
}

TEST_F(StoreTest, WriteLargerThanTheReadCapIsRefused) {
    const std::string doc = document("doc.md");
    config::add_recent(doc);
    const std::string before = read_store_file("recent.json");

    // Ten entries of 512 KiB make 5 MiB before any quotes or commas, so it is the size of the
    // whole list that counts here.
    config::save_recent(std::vector<std::string>(10, std::string(512 * 1024, 'x')));
    EXPECT_EQ(read_store_file("recent.json"), before) << "the store would not read it back";
    EXPECT_THAT(config::load_recent(), ElementsAre(doc));
}

// A file-size limit makes the temporary file's writes fail part-way, like a disk that fills up.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process when a write passes RLIMIT_FSIZE. Ignored, it lets the
    // write fail with EFBIG, which the caller can handle, so the signal is dealt with before the
    // limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        _previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit limited = _previous;
        // Only the soft limit changes. With the hard limit untouched, an unprivileged process may
        // raise the soft one again in the destructor.
        limited.rlim_cur = bytes;
        _active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another limit's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Undoes the constructor in reverse: the limit is lifted before the signal gets its old
    // handler back, so a low limit never meets a deadly signal.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _previous_handler);
    }
    // False if setrlimit failed. The test asserts it, since without a limit the writes would
    // simply succeed.
    bool active() const { return _active; }

private:
    rlimit _previous{};
    void (*_previous_handler)(int) = nullptr;
    bool _active = false;
};

TEST_F(StoreTest, DiskFullingUpMidWriteLeavesTheOldFilesWhole) {
    const std::string doc = document("doc.md");
    config::save_last_session(doc, 4);
    config::add_recent(doc);
    const std::string settings_before = read_store_file("settings.json");
    const std::string recent_before = read_store_file("recent.json");
    const std::string long_path =
        path_to_utf8(_docs) + "/" + std::string(200, 'n') + "/" + std::string(200, 'n') + ".md";

    {
        // The inner scope keeps the limit to the two failing writes. One long_path has over 400
        // bytes, so six in a row exceed 2400 and ten list entries exceed 4000, both well past
        // 1024.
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

    // The same list as before, now without the limit: this shows that the limit stopped the
    // earlier write, not the content.
    config::save_recent(std::vector<std::string>(10, long_path));
    EXPECT_NE(read_store_file("recent.json"), recent_before) << "without the limit it is written";
}

// Killed writes leave their temporary files behind; the next writes clear them away, and
// nothing else.
TEST_F(StoreTest, StaleTemporaryFilesOfOurOwnNamingAreRemovedByTheNextWrite) {
    using std::chrono::seconds;
    // A file is removed only if its name is a store file's name, then ".tmp-", then exactly 16
    // lower-case hex digits, and it is old enough: 120 seconds is, 5 seconds is not. The kept rows
    // each break one condition, such as 15 or 17 digits, a "g", a missing hyphen, or being a
    // directory.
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
    // Taken from the file clock, because last_write_time expects that clock's time points, and
    // taken once so that all ages count from the same moment.
    const auto now = fs::file_time_type::clock::now();
    for (const auto& row : cases) {
        const fs::path file = store_file(row.name);
        if (row.directory) {
            fs::create_directory(file);
        } else {
            write_bytes(file, "[");
        }
        // Must come after the content is written, since writing sets the time back to the present.
        fs::last_write_time(file, now - row.age);
    }
    const std::string doc = document("doc.md");
    // One write for each store file, so that leftovers of both names are due for removal.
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
    // Permission bits do not hold root back, so the check has to run without privileges to mean
    // anything.
    run_unprivileged({_root}, [this] { check_read_only_store_is_not_written(); });
}

}  // namespace

// Defined outside the unnamed namespace because a member function must be defined in a namespace
// that encloses its class.
void store_test::StoreTest::check_read_only_store_is_not_written() {
    const std::string doc = document("doc.md");
    config::set_reopen_on_startup(false);
    const std::string before = read_store_file("settings.json");

    // The new permissions replace the old ones entirely. The directory is still writable, so a
    // rename over the file would succeed; the file's own mode has to be respected for this to
    // pass.
    fs::permissions(_config_dir / "settings.json", fs::perms::owner_read);
    config::save_last_session(doc, 3);
    EXPECT_EQ(read_store_file("settings.json"), before) << "a read-only file is respected";

    fs::permissions(_config_dir / "settings.json", fs::perms::owner_read | fs::perms::owner_write);
    // Now the reverse: the file is writable, but the directory allows only listing and opening. No
    // temporary file can be created in it, and recent.json must not appear.
    fs::permissions(_config_dir, fs::perms::owner_read | fs::perms::owner_exec);
    config::save_last_session(doc, 3);
    config::add_recent(doc);
    EXPECT_EQ(read_store_file("settings.json"), before);
    // False is not the default, so the value really was read from the read-only directory.
    EXPECT_FALSE(config::get_reopen_on_startup());
    EXPECT_EQ(store_entries(), std::set<std::string>{"settings.json"});
}
