#pragma once

// What one page may spend on its images. The renderer labels an image these bounds refuse, and
// the viewer applies them again when it reads the image, so a file that changed in between is
// refused there too.

#include <cstdint>

namespace folvane {

// A larger file is not read at all: real pictures are far smaller, and a file that never ends
// costs what is read of it before it is refused.
inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = 32ULL * 1024 * 1024;
// A data: URL longer than this, as written in the document, is not decoded.
inline constexpr std::uint64_t MAX_IMAGE_DATA_URL_BYTES = 4ULL * 1024 * 1024;
// All of one page's images together. Each source counts once however often it is referenced
// (the viewer keeps what it has read), so twenty references to one picture cost one reading,
// and twenty different large pictures stop here.
inline constexpr std::uint64_t MAX_PAGE_IMAGE_BYTES = 64ULL * 1024 * 1024;

class ImageAllowance {
public:
    // Takes `bytes` from what the page has left, or nothing when they don't fit.
    bool take(std::uint64_t bytes) {
        if (bytes > _left) return false;
        _left -= bytes;
        return true;
    }
    std::uint64_t left() const { return _left; }

private:
    std::uint64_t _left = MAX_PAGE_IMAGE_BYTES;
};

}  // namespace folvane
