#pragma once

// An owned POSIX file descriptor, closed when it goes out of scope.

#ifndef _WIN32
#include <unistd.h>

namespace folvane {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    int get() const { return _fd; }

private:
    int _fd;
};

}  // namespace folvane
#endif
