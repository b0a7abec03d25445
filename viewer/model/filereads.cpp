#include "filereads.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace vellum {
namespace Model {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool readFully(int fd, char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t read = ::pread(fd, data, size_t(size), off_t(offset));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return false;
        }
        data += read;
        size -= read;
        offset += read;
    }
    return true;
}

} // namespace Model
} // namespace vellum
