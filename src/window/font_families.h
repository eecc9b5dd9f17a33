#pragma once

// Font families as QFontDatabase::families() lists the installed ones.

#include <QString>
#include <QStringList>

namespace folvane::font_families {

// Whether `family` is among `installed`, in any letter case and whatever the foundry
// QFontDatabase adds in brackets when two foundries ship a family of one name.
bool is_installed(const QString& family, const QStringList& installed);

// `faces` from the first installed one on, or all of them when none is installed. Qt shows
// the first installed face of a list either way, but every missing face before it costs a
// search through the system's fonts for each new font the page lays out.
QStringList from_first_installed(const QStringList& faces, const QStringList& installed);

}  // namespace folvane::font_families
