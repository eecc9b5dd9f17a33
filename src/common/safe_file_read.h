#pragma once

// Reading a whole file whose path another program may change at any moment: the document
// reader and the store both go through here, so neither can be blocked by a named pipe put in
// a file's place, nor exhaust memory on a file that never ends.

#include <cstdint>
#include <filesystem>
#include <string>

namespace folvane {

struct FileRead {
    enum class Outcome { read, missing, directory, not_regular, too_large, failed };

    Outcome outcome = Outcome::failed;
    std::string bytes;       // the whole file when `outcome` is read
    std::uint64_t size = 0;  // too_large: the size the file reports, or 0 when it read on past
                             // the limit regardless (a growing or endless file)
    std::string reason;      // failed: the system's reason, UTF-8, without a final period
};

// Reads `path` whole when it is a regular file of at most `limit` bytes. The type and size
// are checked on the open handle, which no rename can swap, and no more than `limit` + 1
// bytes are ever read, whatever size the file claims.
FileRead read_regular_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace folvane
