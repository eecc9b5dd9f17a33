#include "link_target.h"

#include <QDir>
#include <QFileInfo>
#include <QLatin1StringView>
#include <QUrl>
#include <algorithm>
#include <array>

#include "local_path.h"

namespace folvane {
namespace {

constexpr auto MARKDOWN_SUFFIXES = std::to_array<QLatin1StringView>(
    {QLatin1StringView(".md"), QLatin1StringView(".mkd"), QLatin1StringView(".txt"),
     QLatin1StringView(".mdown"), QLatin1StringView(".markdown")});

// Files the desktop would run rather than show: handing one to the shell from a link in a
// document someone sent would start whatever sits beside it. Windows is the program's home,
// so its program and script types lead; launchers of the other desktops follow.
constexpr auto PROGRAM_SUFFIXES = std::to_array<QLatin1StringView>({
    QLatin1StringView(".exe"),         QLatin1StringView(".com"),
    QLatin1StringView(".bat"),         QLatin1StringView(".cmd"),
    QLatin1StringView(".msi"),         QLatin1StringView(".msp"),
    QLatin1StringView(".msc"),         QLatin1StringView(".scr"),
    QLatin1StringView(".pif"),         QLatin1StringView(".cpl"),
    QLatin1StringView(".lnk"),         QLatin1StringView(".url"),
    QLatin1StringView(".ps1"),         QLatin1StringView(".psm1"),
    QLatin1StringView(".vbs"),         QLatin1StringView(".vbe"),
    QLatin1StringView(".js"),          QLatin1StringView(".jse"),
    QLatin1StringView(".wsf"),         QLatin1StringView(".wsh"),
    QLatin1StringView(".hta"),         QLatin1StringView(".reg"),
    QLatin1StringView(".inf"),         QLatin1StringView(".scf"),
    QLatin1StringView(".jar"),         QLatin1StringView(".appref-ms"),
    QLatin1StringView(".application"), QLatin1StringView(".desktop"),
    QLatin1StringView(".appimage"),    QLatin1StringView(".command"),
});

QString suffix_of(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

template <std::size_t N>
bool suffix_in(const QString& path, const std::array<QLatin1StringView, N>& suffixes) {
    const QString suffix = suffix_of(path);
    return !suffix.isEmpty() &&
           std::any_of(suffixes.begin(), suffixes.end(),
                       [&](QLatin1StringView known) { return suffix == known; });
}

bool is_external_scheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// A link's path by the bytes it spells: percent-escapes of a name that is not UTF-8 name the
// file with those bytes, where decoding to text would name another one.
QString path_as_written(const QUrl& url) {
    return path_from_local_bytes(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

// The file a local link names, as written (may be relative), or empty when it names none.
QString written_local_path(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
#if !defined(Q_OS_WIN)
    if (scheme == QLatin1String("file") && url.host().isEmpty()) return path_as_written(url);
#endif
    if (scheme == QLatin1String("file")) return url.toLocalFile();
#if defined(Q_OS_WIN)
    // "C:/docs/a.md" parses as scheme "c"; no real scheme has a single letter.
    if (scheme.size() == 1) {
        return QDir::fromNativeSeparators(
            QUrl::fromPercentEncoding(url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveQuery)));
    }
#endif
    if (!scheme.isEmpty() || !url.authority().isEmpty()) return {};
#if defined(Q_OS_WIN)
    return QDir::fromNativeSeparators(url.path(QUrl::FullyDecoded));
#else
    return path_as_written(url);
#endif
}

}  // namespace

bool has_markdown_suffix(const QString& path) {
    return suffix_in(path, MARKDOWN_SUFFIXES);
}

LinkTarget classify_link(const QUrl& url, const QString& base_dir) {
    const QString scheme = url.scheme().toLower();
    if (is_external_scheme(scheme)) return {LinkKind::external, {}};
    if (scheme.isEmpty() && url.authority().isEmpty() && url.path().isEmpty()) {
        return {url.hasFragment() ? LinkKind::same_page : LinkKind::ignored, {}};
    }

    const QString written = written_local_path(url);
    if (written.isEmpty()) return {};
    if (QDir::isRelativePath(written) && base_dir.isEmpty()) return {};
    const QString path = QDir::cleanPath(QDir(base_dir).absoluteFilePath(written));
    if (has_markdown_suffix(path)) return {LinkKind::markdown_document, path};
    if (suffix_in(path, PROGRAM_SUFFIXES)) return {LinkKind::program, path};
    return {LinkKind::local_file, path};
}

}  // namespace folvane
