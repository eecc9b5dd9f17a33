/*
 * Prepares a file, link, pipe or folder at one path for each table row, lets read_regular_file
 * read it, and compares the outcome, bytes, failure reason and size with the row. The fixture
 * creates a fresh temporary folder before a test and deletes it afterwards, so rows share nothing
 * on disk. A row's make function runs inside the same check as the read, and rows that depend on
 * permission bits run that whole check through run_unprivileged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <system_error>

#include "safe_file_read.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using folvane::FileRead;
using folvane::read_regular_file;
using Outcome = FileRead::Outcome;

constexpr std::uint64_t LIMIT = 10000;

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << file;
}

// Asks the system category for the text at run time, so the rows do not depend on the wording the
// C library uses for an error.
std::string system_reason(int error) {
    return std::system_category().message(error);
}

struct ReadCase {
    const char* name;
    // Puts something at `path` inside the test's folder `root`.
    std::function<void(const fs::path& path, const fs::path& root)> make;
    Outcome outcome;
    std::string bytes_or_reason = {};  // the bytes read, or the reason of a failure
    std::uint64_t size = 0;            // the size a refusal as too large reports
    bool needs_unprivileged = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of a dump of the struct's bytes.
void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name;
}

// The first row holds a carriage return and a byte that is not valid UTF-8, so newline translation
// or decoding would show as a difference. With LIMIT at 10000, a file of 10000 bytes is read and
// one of 10001 is refused with that size.
const ReadCase READ_CASES[] = {
    {"regular_file", [](auto& path, auto&) { write_bytes(path, "# a\r\n\xff"); }, Outcome::read,
     "# a\r\n\xff"},
    {"empty_file", [](auto& path, auto&) { write_bytes(path, ""); }, Outcome::read, ""},
    {"exactly_the_limit", [](auto& path, auto&) { write_bytes(path, std::string(LIMIT, 'x')); },
     Outcome::read, std::string(LIMIT, 'x')},
    {"a_byte_over_the_limit",
     [](auto& path, auto&) { write_bytes(path, std::string(LIMIT + 1, 'x')); }, Outcome::too_large,
     "", LIMIT + 1},
    {"sparse_and_huge",
     [](auto& path, auto&) {
         // resize_file needs an existing file, hence the empty one first. Growing it to 2^40 bytes
         // leaves a hole where the file system supports sparse files, so the data is never
         // written.
         write_bytes(path, "");
         fs::resize_file(path, std::uint64_t{1} << 40U);
     },
     Outcome::too_large, "", std::uint64_t{1} << 40U},
    // Claims to be an empty regular file and never ends.
    {"link_to_proc_pagemap",
     [](auto& path, auto&) { fs::create_symlink("/proc/self/pagemap", path); }, Outcome::too_large,
     "", 0},
    {"link_to_dev_zero", [](auto& path, auto&) { fs::create_symlink("/dev/zero", path); },
     Outcome::not_regular},
    {"named_pipe", [](auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     Outcome::not_regular},
    {"directory", [](auto& path, auto&) { fs::create_directory(path); }, Outcome::directory},
    {"missing", [](auto&, auto&) {}, Outcome::missing},
    {"dangling_link", [](auto& path, auto& root) { fs::create_symlink(root / "nowhere", path); },
     Outcome::missing},
    {"link_loop",
     [](auto& path, auto& root) {
         // Each link names the other, so resolving the path never ends at a file and the system
         // gives ELOOP.
         fs::create_symlink(root / "other", path);
         fs::create_symlink(path, root / "other");
     },
     Outcome::failed, system_reason(ELOOP)},
    {"inside_a_parent_that_is_a_file",
     [](auto& path, auto& root) {
         // Creating a link does not check its target, so this succeeds; following it goes through
         // a regular file as if it were a folder, which gives ENOTDIR.
         write_bytes(root / "plain", "");
         fs::create_symlink(root / "plain" / "doc.md", path);
     },
     Outcome::failed, system_reason(ENOTDIR)},
    {"unreadable_file",
     [](auto& path, auto&) {
         write_bytes(path, "secret");
         fs::permissions(path, fs::perms::owner_write);
     },
     Outcome::failed, system_reason(EACCES), 0, true},
    {"inside_a_folder_that_can_not_be_entered",
     [](auto& path, auto& root) {
         fs::create_directory(root / "locked");
         write_bytes(root / "locked" / "doc.md", "secret");
         // Without the execute bit a folder can be listed but not searched, so opening doc.md
         // inside it gives EACCES. The bit goes only after doc.md has been written.
         fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(root / "locked" / "doc.md", path);
     },
     Outcome::failed, system_reason(EACCES), 0, true},
};

class SafeFileRead : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override {
        std::random_device random;
        _root = fs::temp_directory_path() / ("folvane-read-" + std::to_string(random()));
        // create_directory returns false for a folder that already exists, so a clash of random
        // names fails the test instead of sharing the folder.
        ASSERT_TRUE(fs::create_directory(_root)) << _root;
    }
    void TearDown() override {
        std::error_code error;
        // A locked folder can't be emptied, so its rights come back before remove_all. Rows
        // without such a folder get an error here, which the error_code overload stores instead of
        // throwing.
        fs::permissions(_root / "locked", fs::perms::owner_all, error);
        fs::remove_all(_root, error);
    }
    fs::path _root;
};

TEST_P(SafeFileRead, GivesTheBytesOrTheReason) {
    const ReadCase& row = GetParam();
    const auto check = [this, &row] {
        const fs::path path = _root / "doc.md";
        row.make(path, _root);
        const FileRead read = read_regular_file(path, LIMIT);
        ASSERT_EQ(static_cast<int>(read.outcome), static_cast<int>(row.outcome));
        const std::string none;
        // Bytes are expected only after a read and a reason only after a failure; with the other
        // outcomes both have to be empty.
        EXPECT_EQ(read.bytes, row.outcome == Outcome::read ? row.bytes_or_reason : none);
        EXPECT_EQ(read.reason, row.outcome == Outcome::failed ? row.bytes_or_reason : none);
        EXPECT_EQ(read.size, row.size);
    };
    if (row.needs_unprivileged) {
        test_support::run_unprivileged({_root}, check);
    } else {
        check();
    }
}

// GoogleTest accepts only letters, digits and underscores here and rejects duplicates, so a new
// row needs a unique name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, SafeFileRead, ::testing::ValuesIn(READ_CASES),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

}  // namespace
