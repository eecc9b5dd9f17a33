#include "safe_file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include "file_descriptor.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folvane {
namespace {

// Some kernel files (/proc/self/pagemap) only answer reads of whole words, so the buffer grows
// in whole pages and may hold up to a page past the limit before the file is refused.
constexpr std::uint64_t READ_GRANULE = 4096;

FileRead with_outcome(FileRead::Outcome outcome) {
    FileRead result;
    result.outcome = outcome;
    return result;
}

FileRead too_large(std::uint64_t reported_size) {
    FileRead result = with_outcome(FileRead::Outcome::too_large);
    result.size = reported_size;
    return result;
}

FileRead failed(std::string reason) {
    FileRead result = with_outcome(FileRead::Outcome::failed);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' ||
                               reason.back() == '\r' || reason.back() == '\n')) {
        reason.pop_back();
    }
    result.reason = std::move(reason);
    return result;
}

std::uint64_t round_up(std::uint64_t value) {
    return (value + READ_GRANULE - 1) / READ_GRANULE * READ_GRANULE;
}

// `read_some(buffer, capacity, failure)` returns the count read, 0 at the end of the file, or
// nothing after it has described the failure.
template <class ReadSome>
FileRead read_to_end(std::uint64_t reported_size, std::uint64_t limit, ReadSome read_some) {
    if (reported_size > limit) return too_large(reported_size);
    if (limit >= std::numeric_limits<std::size_t>::max() - READ_GRANULE) {
        limit = std::numeric_limits<std::size_t>::max() - 2 * READ_GRANULE;
    }
    // One byte more than the limit is always asked for, so a file that grew since it was
    // measured, or that reports no size at all, is caught.
    const std::uint64_t capacity = round_up(limit + 1);
    std::string bytes(static_cast<std::size_t>(std::min(capacity, round_up(reported_size + 1))),
                      '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(capacity, std::uint64_t{bytes.size()} * 2)));
        }
        FileRead failure;
        const std::optional<std::size_t> count =
            read_some(bytes.data() + used, bytes.size() - used, failure);
        if (!count) return failure;
        if (*count == 0) break;
        used += *count;
        if (used > limit) return too_large(0);
    }
    bytes.resize(used);
    FileRead result = with_outcome(FileRead::Outcome::read);
    result.bytes = std::move(bytes);
    return result;
}

#ifdef _WIN32

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

std::string to_utf8(const wchar_t* text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

FileRead system_failure(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return with_outcome(FileRead::Outcome::missing);
    }
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(message, &::LocalFree);
    if (length == 0) return failed("System error " + std::to_string(error));
    return failed(to_utf8(message, static_cast<int>(length)));
}

}  // namespace

FileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return system_failure(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return with_outcome(FileRead::Outcome::directory);
    }
    // Backup semantics open a directory renamed into place too, so it is refused as one.
    const HANDLE raw = ::CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return system_failure(::GetLastError());
    const UniqueHandle file(raw);
    // Pipes, consoles and other devices would block or never end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return with_outcome(FileRead::Outcome::not_regular);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return system_failure(::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return with_outcome(FileRead::Outcome::directory);
    }
    const std::uint64_t size =
        (std::uint64_t{info.nFileSizeHigh} << 32U) | std::uint64_t{info.nFileSizeLow};
    return read_to_end(size, limit,
                       [&file](char* buffer, std::size_t capacity,
                               FileRead& failure) -> std::optional<std::size_t> {
                           DWORD count = 0;
                           const DWORD wanted =
                               static_cast<DWORD>(std::min<std::size_t>(capacity, 1U << 30U));
                           if (!::ReadFile(file.get(), buffer, wanted, &count, nullptr)) {
                               failure = system_failure(::GetLastError());
                               return std::nullopt;
                           }
                           return count;
                       });
}

#else

FileRead system_failure(int error) {
    if (error == ENOENT) return with_outcome(FileRead::Outcome::missing);
    return failed(std::system_category().message(error));
}

std::optional<FileRead> refusal(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return with_outcome(FileRead::Outcome::directory);
    if (!S_ISREG(info.st_mode)) return with_outcome(FileRead::Outcome::not_regular);
    return std::nullopt;
}

}  // namespace

FileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit) {
    // Checked before opening too, so a device in the common case is never opened at all.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return system_failure(errno);
    if (auto refused = refusal(info)) return *refused;

    // Non-blocking, so that a named pipe renamed into place can't hang the open; the type is
    // then checked again on the open descriptor, which no later rename can change.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return system_failure(errno);
    if (::fstat(file.get(), &info) != 0) return system_failure(errno);
    if (auto refused = refusal(info)) return *refused;
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return system_failure(errno);
    }

    return read_to_end(static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)), limit,
                       [&file](char* buffer, std::size_t capacity,
                               FileRead& failure) -> std::optional<std::size_t> {
                           for (;;) {
                               const ssize_t count = ::read(file.get(), buffer, capacity);
                               if (count >= 0) return static_cast<std::size_t>(count);
                               if (errno == EINTR) continue;
                               failure = system_failure(errno);
                               return std::nullopt;
                           }
                       });
}

#endif

}  // namespace folvane
