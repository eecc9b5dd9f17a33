#pragma once

#include <filesystem>
#include <string_view>

namespace folvane::assets {

// The directory holding the data files shipped beside the program (style.css,
// Folvane.ico, highlighting definitions). Looked up in this order:
//   1. the FOLVANE_ASSETS_DIR environment variable, when set and non-empty;
//   2. `assets` beside the executable (a Windows-style install or a copied bundle);
//   3. `../share/folvane/assets` relative to the executable (a GNU-style install);
//   4. the source tree's `assets`, so a development build runs without installing.
// The first candidate that is an existing directory wins; if none is, the
// source-tree path is returned so callers fail the same way a missing file would.
std::filesystem::path assets_dir();

// `name` inside assets_dir(); the file need not exist.
std::filesystem::path asset_path(std::string_view name);

// The path of the running executable, empty when the platform can't tell.
std::filesystem::path executable_path();

}  // namespace folvane::assets
