/*
 * Turns the raw signals for one file and its folder into changed() and gone(). Each event restarts
 * a single-shot timer; when it runs out, _settle() renews the watches, compares the file's stamp
 * with the last one and emits.
 */
#include "document_watcher.h"

#include <QFileInfo>
#include <algorithm>

namespace folvane {

DocumentWatcher::DocumentWatcher(QObject* parent) : QObject(parent) {
    _debounce.setSingleShot(true);
    connect(&_debounce, &QTimer::timeout, this, &DocumentWatcher::_settle);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, [this] { _on_event(true); });
    // Any entry of the folder: the stamp tells later whether it was ours.
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { _on_event(false); });
}

void DocumentWatcher::watch(const QString& path) {
    _debounce.stop();
    _file_signalled = false;
    if (!_watcher.files().isEmpty()) _watcher.removePaths(_watcher.files());
    if (!_watcher.directories().isEmpty()) _watcher.removePaths(_watcher.directories());
    _path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    _folder = _path.isEmpty() ? QString() : QFileInfo(_path).absolutePath();
    _last = _stamp_of(_path);
    _rewatch();
}

DocumentWatcher::Stamp DocumentWatcher::_stamp_of(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    return {true, info.size(), info.lastModified()};
}

void DocumentWatcher::_on_event(bool from_the_file) {
    if (_path.isEmpty()) return;
    _file_signalled = _file_signalled || from_the_file;
    // An idle timer means that this event opens a new burst.
    if (!_debounce.isActive()) _burst.start();
    const qint64 left = MAX_DELAY_MS - _burst.elapsed();
    // An event 300 ms into a burst waits the full 200 ms, one at 900 ms only 100, and one past
    // 1000 ms none.
    _debounce.start(static_cast<int>(std::clamp<qint64>(left, 0, DEBOUNCE_MS)));
}

void DocumentWatcher::_settle() {
    // A save by rename leaves the old inode watched, or nothing at all once it is deleted.
    _rewatch();
    const Stamp now = _stamp_of(_path);
    // A folder event may concern another entry, so it needs a changed stamp; a signal from the
    // file itself counts without one.
    const bool report = now.exists && (_file_signalled || now != _last);
    const bool vanished = _last.exists && !now.exists;
    _file_signalled = false;
    // Stored before the signals go out, so a slot that calls watch() keeps the state it sets.
    _last = now;
    if (report) emit changed();
    if (vanished) emit gone();
}

void DocumentWatcher::_rewatch() {
    if (_path.isEmpty()) return;
    // addPath ignores a path that is already listed, so it is removed first.
    if (_watcher.files().contains(_path)) _watcher.removePath(_path);
    if (QFileInfo(_path).isFile()) _watcher.addPath(_path);
    if (!_watcher.directories().contains(_folder) && QFileInfo(_folder).isDir()) {
        _watcher.addPath(_folder);
    }
}

}  // namespace folvane
