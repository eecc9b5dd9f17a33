/*
 * Keeps one font face name in a small cache file, tied to a hash of what the choice depends on.
 * The stamps from config_stamps() go into key(), and that key goes both to store_face(), which
 * writes it above the face, and to stored_face(), which accepts the memo only if the key matches.
 * There is one file for all keys, so a face stored under a new key takes the place of the old
 * memo.
 */
#include "face_memo.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>
#include <cstdint>
#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "safe_file_read.h"
#include "utf8_path.h"

namespace folvane::face_memo {
namespace {

// A memo is two short lines; anything longer is not one.
constexpr std::uint64_t MEMO_LIMIT = 4096;

std::filesystem::path as_path(const QString& path) {
    return path_from_utf8(path.toStdString());
}

}  // namespace

// The lists are hashed in the order they come, so the same names in another order give another
// key.
QByteArray key(const QStringList& faces, const QStringList& installed,
               const QStringList& config_stamps) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Another Qt may map names otherwise; the separators keep ("ab", "c") apart from ("a", "bc").
    hash.addData(QByteArrayView(qVersion()));
    for (const QStringList* part : {&faces, &installed, &config_stamps}) {
        // Marks where each list begins, so a name that moves from the end of one list to the start
        // of the next changes the hash.
        hash.addData(QByteArrayView("\x1e"));
        for (const QString& item : *part) {
            hash.addData(item.toUtf8());
            hash.addData(QByteArrayView("\x1f"));
        }
    }
    // Hex digits hold no line feed, which read() relies on when it splits the memo into lines.
    return hash.result().toHex();
}

QByteArray write(const QByteArray& key, const QString& face) {
    return key + '\n' + face.toUtf8() + '\n';
}

std::optional<QString> read(const QByteArray& memo, const QByteArray& key) {
    // Key "k" and face "F" are stored as "k\nF\n", which splits into "k", "F" and "". A text cut
    // off before its last line feed gives two parts and is refused.
    const QList<QByteArray> lines = memo.split('\n');
    // The key, the face and the empty rest after the last line feed.
    if (lines.size() != 3 || lines.at(0) != key || lines.at(1).isEmpty() || !lines.at(2).isEmpty())
        return std::nullopt;
    return QString::fromUtf8(lines.at(1));
}

QStringList config_stamps() {
    QStringList stamps;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString home = QDir::homePath();
    QString user_config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty variable is treated like one that isn't set.
    if (user_config.isEmpty()) user_config = home + QLatin1String("/.config");
    QStringList places = {QStringLiteral("/etc/fonts/fonts.conf"),
                          QStringLiteral("/etc/fonts/conf.d"),
                          QStringLiteral("/etc/fonts/local.conf"),
                          user_config + QLatin1String("/fontconfig/fonts.conf"),
                          user_config + QLatin1String("/fontconfig/conf.d"),
                          home + QLatin1String("/.fonts.conf"),
                          home + QLatin1String("/.fonts.conf.d")};
    // FONTCONFIG_FILE and FONTCONFIG_PATH put the whole configuration elsewhere.
    for (const char* variable : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"}) {
        const QString value = qEnvironmentVariable(variable);
        // The value itself is part of the stamps, so pointing the variable elsewhere changes the
        // key even if neither place exists.
        stamps.append(QString::fromLatin1(variable) + QLatin1Char('=') + value);
        if (!value.isEmpty()) places.append(value);
    }
    for (const QString& place : places) {
        const QFileInfo info(place);
        // A missing place still leaves a stamp, so a file created there later changes the key.
        stamps.append(place + QLatin1Char(' ') +
                      (info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch())
                                     : QStringLiteral("-")));
    }
#endif
    return stamps;
}

QString memo_path() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder.isEmpty() ? QString() : folder + QLatin1String("/page-face");
}

std::optional<QString> stored_face(const QByteArray& memo_key) {
    const QString path = memo_path();
    if (path.isEmpty()) return std::nullopt;
    // The outcome is checked before the bytes are used, so a missing memo, as on a first start,
    // ends as no face.
    const FileRead stored = read_regular_file(as_path(path), MEMO_LIMIT);
    if (stored.outcome != FileRead::Outcome::read) return std::nullopt;
    return read(QByteArray::fromStdString(stored.bytes), memo_key);
}

void store_face(const QByteArray& memo_key, const QString& face) {
    const QString path = memo_path();
    // The cache folder may not exist yet; mkpath creates it with its parents and also succeeds
    // when it is already there.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return;
    write_file_atomically(as_path(path), write(memo_key, face).toStdString());
}

}  // namespace folvane::face_memo
