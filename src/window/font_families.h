#pragma once

// Font families as QFontDatabase::families() lists the installed ones.

#include <QString>
#include <QStringList>
#include <optional>

namespace folvane::font_families {

// Whether `family` is among `installed`, in any letter case and whatever the foundry
// QFontDatabase adds in brackets when two foundries ship a family of one name.
bool is_installed(const QString& family, const QStringList& installed);

// The first of `faces` that is among `installed`, if any.
std::optional<QString> first_installed(const QStringList& faces, const QStringList& installed);

// The face a browser shows for the CSS list `faces`: the first installed one or, failing that,
// the first whose name the system maps to a face of its own (fontconfig maps Arial to
// Liberation Sans where that is installed), else `fallback`, the system's face for the list's
// generic last name. `resolve` gives the face the system takes for a name. Naming the face
// itself, not the list, spares Qt a search through the system's fonts for each missing face
// before it, for each new font the page lays out.
template <typename Resolve>
QString browser_face(const QStringList& faces, const QStringList& installed,
                     const QString& fallback, Resolve resolve) {
    if (std::optional<QString> face = first_installed(faces, installed)) return *face;
    for (const QString& face : faces) {
        const QString resolved = resolve(face);
        if (resolved.compare(fallback, Qt::CaseInsensitive) != 0 && is_installed(resolved, installed))
            return resolved;
    }
    return fallback;
}

}  // namespace folvane::font_families
