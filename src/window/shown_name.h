#pragma once

#include <QString>

class QFontMetrics;

namespace folvane {

// A file's name or path as the window shows it. The characters that reorder text around them
// (embeddings, overrides, isolates and the directional marks) are shown as <U+XXXX>, so that a
// name can't pass for another ("evil.md" shown as "live.md"); so are control characters such
// as a line feed. A byte of a name that is not UTF-8 shows as U+FFFD.
QString shown_name(const QString& name);

// `path` shown within `width` pixels: the middle gives way to an ellipsis, so that both the
// start of the path and the file name stay in sight.
QString shown_path_within(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace folvane
