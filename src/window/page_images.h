#pragma once

// Reading the page's images: a data: URL or a local regular file only, through the safe
// reader, within the bounds of image_allowance.h, and decoded within a bound of its own.
// Nothing here waits on a pipe or a device or reads on into a file that never ends.

#include <QImage>
#include <QStringList>
#include <cstdint>

#include "image_allowance.h"

class QUrl;

namespace folvane {

// Qt's own limit on one decoded picture, in its unit (MiB): a small file may hold a picture of
// any size.
inline constexpr int MAX_DECODED_IMAGE_MIB = 128;
// The decoded pictures one page keeps, together.
inline constexpr std::uint64_t MAX_PAGE_DECODED_IMAGE_BYTES = 256ULL * 1024 * 1024;

struct PageImageAllowance {
    ImageAllowance read;  // bytes read from files and data: URLs
    std::uint64_t decoded_left = MAX_PAGE_DECODED_IMAGE_BYTES;

    // Whether the page may keep `image`; what it keeps is taken from `decoded_left`.
    bool keep(const QImage& image);
};

struct PageImage {
    // Why there is no picture: a source that names nothing (no such file, a folder, a pipe, a
    // device, a remote URL) shows nothing, as Qt shows a missing background; one that was
    // there but was refused or is no picture shows Qt's own missing-picture icon.
    enum class Missing { nothing_there, refused };

    QImage picture;  // null when there is none
    Missing missing = Missing::refused;
};

// The picture `name` names, decoded. A relative name is looked up along `search_paths`, then
// from the working directory, as Qt does; a file URL names a local file; every other scheme is
// refused.
PageImage read_page_image(const QUrl& name, const QStringList& search_paths,
                          ImageAllowance& allowance);

// What Qt is given in place of a picture: never a null image, because Qt then reads the file
// again itself, by its name, past every bound.
QImage stand_in_image(PageImage::Missing missing);

}  // namespace folvane
