#pragma once

#include <filesystem>
#include <string>

// Replacing a file (the store's, so far) so that no failure or crash leaves a file half written, and no
// name that holds something other than a regular file is written over.
namespace folvane {

// Writes `bytes` through a temporary file in the same directory that replaces the old file only
// once every byte is on disk, so an interrupted or failed write leaves the old file (or none).
// A link to a regular file is written through; a name that is, or links to, a device, a pipe,
// a folder or anything else but a regular file is left alone and the write refused.
bool write_file_atomically(const std::filesystem::path& target, const std::string& bytes);

// Keeps the file `target` names under the name `copy` as well, replacing an earlier copy, so
// that a write over `target` can't lose it. False when no copy could be made.
bool keep_copy(const std::filesystem::path& target, const std::filesystem::path& copy);

}  // namespace folvane
