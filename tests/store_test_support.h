/*
 * Gives store tests a private directory tree and puts the environment and the disk back
 * afterwards. SetUp saves the variables, creates the root and points LOCALAPPDATA into it; the
 * helpers then read and write raw bytes below that root, and TearDown undoes both. The store's
 * directory does not exist at first, so a test can also begin with no store at all.
 */
#pragma once

// The store's tests share this fixture: every test runs against a fresh LOCALAPPDATA of its
// own, with helpers for the bytes of the store's files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "utf8_path.h"

namespace store_test {

namespace fs = std::filesystem;
using folvane::path_from_utf8;
using folvane::path_to_utf8;

// The platform's line ending, as the store writes it in text mode.
inline std::string text(std::string lines) {
#ifdef _WIN32
    std::string converted;
    // Turns "a\nb" into "a\r\nb", to match bytes read back in binary mode.
    for (const char c : lines) {
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return converted;
#else
    return lines;
#endif
}

inline void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A fatal assertion here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(out.good()) << file;
}

inline std::string read_bytes(const fs::path& file) {
    // A file that cannot be opened reads as an empty string, not as a failure.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Depth 3 gives "[[[]]]"; depth 0 gives an empty string.
inline std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Every test runs against a fresh LOCALAPPDATA of its own, removed afterwards.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any change to the variables, since TearDown restores what is saved
        // here.
        remember("LOCALAPPDATA");
        remember("HOME");
        std::random_device random;
        _root = fs::temp_directory_path() / ("folvane-config-" + std::to_string(random()));
        // create_directory returns false for a directory that already exists, so a clash of random
        // names fails the test rather than sharing files.
        ASSERT_TRUE(fs::create_directory(_root)) << _root;
        // Resolves symbolic links in the temporary path, so paths built from the root compare
        // equal to resolved ones.
        _root = fs::canonical(_root);
        _docs = _root / "docs";
        fs::create_directory(_docs);
        _config_dir = _root / "appdata" / "Folvane";
        ::setenv("LOCALAPPDATA", (_root / "appdata").c_str(), 1);
    }

    void TearDown() override {
        for (const auto& [name, value] : _saved_environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // The error code keeps clean-up from throwing. A directory is visited before its contents,
        // so the rights added here let the walk enter it and remove_all empty it.
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(_root, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            // Setting permissions follows a link, and its target may lie outside the root.
            if (!it->is_symlink(error)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        fs::remove_all(_root, error);
    }

    // An existing regular file under docs/, by its resolved UTF-8 path.
    std::string document(const std::string& relative_utf8) {
        const fs::path file = _docs / path_from_utf8(relative_utf8);
        fs::create_directories(file.parent_path());
        write_bytes(file, "# doc\n");
        return path_to_utf8(file);
    }

    // Creates the store's directory as a side effect; read_store_file does not.
    fs::path store_file(const char* name) {
        fs::create_directories(_config_dir);
        return _config_dir / name;
    }

    void write_store_file(const char* name, const std::string& bytes) {
        write_bytes(store_file(name), bytes);
    }

    std::string read_store_file(const char* name) { return read_bytes(_config_dir / name); }

    std::set<std::string> store_entries() {
        std::set<std::string> names;
        // Throws if the store's directory does not exist yet.
        for (const auto& entry : fs::directory_iterator(_config_dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    void check_read_only_store_is_not_written();

    fs::path _root;
    fs::path _docs;
    fs::path _config_dir;

private:
    void remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        // Copies the value, because a later setenv may invalidate getenv's pointer, and keeps an
        // unset variable apart from an empty one.
        _saved_environment.emplace_back(name,
                                        value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved_environment;
};

}  // namespace store_test
