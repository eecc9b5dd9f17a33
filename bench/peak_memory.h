#pragma once

// The high-water mark of this process's resident memory, in MB; -1 where not measured.

#include <QByteArray>
#include <QFile>
#include <QString>

#if !defined(_WIN32) && !defined(__linux__)
#include <sys/resource.h>
#endif

namespace bench {

// On Linux getrusage's ru_maxrss would also count the parent's peak (it survives fork and
// exec), so the kernel's own per-process figure is read instead.
inline double peak_rss_mb() {
#if defined(__linux__)
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    return -1.0;
#elif defined(_WIN32)
    return -1.0;  // not measured on Windows
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0 / 1024.0;  // bytes on macOS
#endif
}

}  // namespace bench
