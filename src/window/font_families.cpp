/*
 * Matches wanted font names against the installed list, ignoring letter case and a foundry in
 * brackets. The search for a first match keeps the caller's order of preference, whatever the
 * order of the installed list.
 */
#include "font_families.h"

#include <algorithm>

namespace folvane::font_families {
namespace {

QString without_foundry(const QString& family) {
    // "Sans [abc]" is cut at 4 to "Sans"; a name without " [" stays whole.
    const qsizetype bracket = family.indexOf(QLatin1String(" ["));
    return bracket < 0 ? family : family.left(bracket);
}

}  // namespace

bool is_installed(const QString& family, const QStringList& installed) {
    return std::any_of(installed.begin(), installed.end(), [&](const QString& name) {
        return without_foundry(name).compare(family, Qt::CaseInsensitive) == 0;
    });
}

std::optional<QString> first_installed(const QStringList& faces, const QStringList& installed) {
    for (const QString& face : faces) {
        if (is_installed(face, installed)) return face;
    }
    return std::nullopt;
}

}  // namespace folvane::font_families
