#include "atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "file_descriptor.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folvane {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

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

// The file the store means when it names `target`: a link to a regular file is followed so
// that a user's symlinked configuration stays linked, and a dangling link is replaced by the
// file. Nothing when the name holds, or links to, anything else: a rename over a device, a
// pipe or a folder would destroy it, and writing into one is no way to store a file.
std::optional<fs::path> write_destination(const fs::path& target) {
    std::error_code error;
    const fs::file_status own = fs::symlink_status(target, error);
    if (own.type() == fs::file_type::not_found || own.type() == fs::file_type::regular) {
        return target;
    }
    if (own.type() != fs::file_type::symlink) {
        return std::nullopt;
    }
    const fs::file_status followed = fs::status(target, error);
    if (followed.type() == fs::file_type::not_found) {
        return target;
    }
    if (followed.type() != fs::file_type::regular) {
        return std::nullopt;
    }
    fs::path resolved = fs::canonical(target, error);
    if (error) {
        return std::nullopt;
    }
    return resolved;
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

}  // namespace

bool write_file_atomically(const fs::path& target, const std::string& bytes) {
    const auto resolved = write_destination(target);
    if (!resolved || is_read_only(*resolved)) {
        return false;
    }
    const fs::path& destination = *resolved;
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

bool keep_copy(const fs::path& target, const fs::path& copy) {
    const auto source = write_destination(target);
    const auto destination = write_destination(copy);
    if (!source || !destination) {
        return false;
    }
    remove_stale_temporaries(*destination);
    // A second name for the file costs nothing whatever its size; a copy of the bytes serves
    // where the file system or a link to another one allows no such name.
    const fs::path temporary = temporary_for(*destination);
    std::error_code error;
    fs::create_hard_link(*source, temporary, error);
    if (error) {
        error.clear();
        fs::copy_file(*source, temporary, error);
    }
    if (!error) {
        fs::rename(temporary, *destination, error);
    }
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    sync_directory(destination->parent_path());
    return true;
}

}  // namespace folvane
