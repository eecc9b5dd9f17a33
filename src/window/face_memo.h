#pragma once

// Remembers, from one start to the next, the face page_look chose for the page where none of
// GitHub's faces is installed. Finding it asks the system to map each missing name to a face
// of its own (fontconfig: one search of its rules per name), a noticeable part of start-up; the answer
// changes only when the fonts or their configuration do, so it is kept under a key of both and
// looked up again only when the key no longer holds.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace folvane::face_memo {

// What the choice depends on: the faces asked for in their order, the installed families as
// QFontDatabase::families() lists them, the running Qt, and `config_stamps`, the system's font configuration
// files with their times (config_stamps()). Any change to one of them gives another key.
QByteArray key(const QStringList& faces, const QStringList& installed,
               const QStringList& config_stamps);

// The memo's text for `face` under `key`, and the face a memo's text holds for `key`: none
// when it was written under another key, or is not a memo at all.
QByteArray write(const QByteArray& key, const QString& face);
std::optional<QString> read(const QByteArray& memo, const QByteArray& key);

// Each file and folder fontconfig reads its rules from (where a user's alias or preferred face
// is set), with its modification time, or "-" where it is missing. Empty where no fontconfig
// maps the names (Windows, macOS).
QStringList config_stamps();

// Where the memo is kept: a file in the user's cache folder (the platform's place for what a
// program can always make again). Empty when there is none.
QString memo_path();

// The face kept at memo_path() under `memo_key`, if any; and keeping one there. A memo that
// can't be read or written only costs looking the face up again.
std::optional<QString> stored_face(const QByteArray& memo_key);
void store_face(const QByteArray& memo_key, const QString& face);

}  // namespace folvane::face_memo
