/*
 * Reads open files at explicit offsets with pread, so no file offset moves. readFully loops until
 * a span is filled, and sameBytes feeds it one chunk at a time from both files, then checks that
 * the second file ends where the span does.
 */
#include "filereads.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace vellum {
namespace Model {

namespace {

constexpr qint64 kCompareChunk = 1024 * 1024;

} // namespace

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool readFully(int fd, char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t read = ::pread(fd, data, size_t(size), off_t(offset));
        // An interrupted read is retried at the same offset; the loop's own offset is the only
        // position kept.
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

bool sameBytes(int a, int b, qint64 size)
{
    QByteArray mine(qsizetype(kCompareChunk), Qt::Uninitialized);
    QByteArray theirs(qsizetype(kCompareChunk), Qt::Uninitialized);
    for (qint64 offset = 0; offset < size; offset += kCompareChunk) {
        // The last chunk is shorter: for a size of 2.5 MiB the offsets are 0, 1 MiB and 2 MiB, and
        // the last reads 0.5 MiB.
        const qint64 length = qMin(kCompareChunk, size - offset);
        if (!readFully(a, mine.data(), length, offset) || !readFully(b, theirs.data(), length, offset) ||
            std::memcmp(mine.constData(), theirs.constData(), size_t(length)) != 0) {
            return false;
        }
    }
    // Grown beyond the size read: no longer the same.
    char extra;
    return ::pread(b, &extra, 1, off_t(size)) == 0;
}

} // namespace Model
} // namespace vellum
