#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

namespace folvane {

// Tells when one file changed on disk, once per burst of writes. Editors that save by writing
// a new file and renaming it over the old one replace the watched inode, so the file is
// watched again after every change and its folder is watched too: that is also how a file
// that disappeared is noticed when it comes back.
class DocumentWatcher : public QObject {
    Q_OBJECT
public:
    // Quiet time after the last event before `changed` is sent; a steady stream of writes
    // still gets one out every `max_delay_ms`.
    static constexpr int DEBOUNCE_MS = 200;
    static constexpr int MAX_DELAY_MS = 1000;

    explicit DocumentWatcher(QObject* parent = nullptr);

    // Watches `path` instead of whatever was watched; an empty path watches nothing.
    void watch(const QString& path);
    const QString& path() const { return _path; }

signals:
    // The file exists and differs from when it was last watched or reported.
    void changed();
    // The file was there and no longer is (deleted, or moved away); `changed` follows when it
    // comes back.
    void gone();

private:
    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp _stamp_of(const QString& path);
    void _on_event(bool from_the_file);
    void _settle();
    void _rewatch();

    QFileSystemWatcher _watcher;
    QTimer _debounce;
    QElapsedTimer _burst;
    QString _path;
    QString _folder;
    Stamp _last;
    bool _file_signalled = false;
};

}  // namespace folvane
