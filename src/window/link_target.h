#pragma once

#include <QString>

class QUrl;

namespace folvane {

enum class LinkKind {
    same_page,          // only a fragment: scroll within the shown page
    markdown_document,  // a local document the viewer shows itself (fragment kept in the URL)
    local_file,         // any other local file or folder: the system's default application
    program,            // a local program or launcher: never started from a document
    external,           // http, https and mailto: the browser or mail client
    ignored,            // any other scheme, or nothing to resolve
};

struct LinkTarget {
    LinkKind kind = LinkKind::ignored;
    QString local_path;  // absolute and cleaned, for the local kinds
};

// How a clicked link is followed. Relative links resolve against `base_dir`, the folder of the
// shown document; without one they are ignored. Looks at the text only, never at the disk.
LinkTarget classify_link(const QUrl& url, const QString& base_dir);

// The suffixes a dropped file and a followed link may have to be shown (.md, .mkd, .txt,
// .mdown, .markdown), in any case. A name's leading dot doesn't start a suffix.
bool has_markdown_suffix(const QString& path);

}  // namespace folvane
