#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <filesystem>

class QUrl;

namespace folvane {

// On Unix a file's name is bytes, which need not be UTF-8, while Qt's own conversions
// replace what isn't. The window's paths are QStrings that hold each byte that is no part of
// valid UTF-8 as the lone surrogate U+DC80 + byte, so that such a file is opened by the bytes
// it is named with. On Windows names are UTF-16 and a path is taken as it is.

// The path `bytes` names, valid UTF-8 decoded and every other byte kept as above.
QString path_from_local_bytes(QByteArrayView bytes);

// The bytes the path names on Unix (UTF-8, with kept bytes restored).
QByteArray local_bytes_of_path(const QString& path);

// The path as the file system takes it.
std::filesystem::path native_path(const QString& path);

// Whether the two paths name one document, so that opening it again is no new document.
bool same_document(const QString& a, const QString& b);

// A file: URL of the path, its bytes percent-encoded, for the system's opener.
QUrl url_of_local_path(const QString& path);

}  // namespace folvane
