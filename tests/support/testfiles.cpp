/*
 * Small file helpers for tests. Whole-file writes and reads go through QFile. Three functions
 * change a file as another program would: setting its time, truncating and rewriting it in place,
 * or renaming a fresh file over it. A probe reports whether a folder's file system can clone
 * files. Two more give the process's resident memory from /proc and a fixed pseudo-random byte
 * pattern. The functions are independent and keep no state between calls.
 */
#include "testfiles.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace leaftest {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Truncate leaves no old tail when the new data is shorter, and a short write counts as
    // failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool setModified(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    // ReadWrite creates the file when it is missing, so this can leave an empty file behind.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

bool writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Unlike renameOver, the file at path keeps its identity and only its contents change.
    return file.open(QIODevice::ReadWrite | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool renameOver(const QString& path, const QByteArray& bytes)
{
    // The ".new" sibling sits in the same folder, so rename replaces path in one step on one file
    // system; writeFile overwrites a stale ".new" left by an earlier call.
    const QString other = path + QStringLiteral(".new");
    return writeFile(other, bytes) &&
           std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

bool makesReflinks(const QString& folder)
{
#if defined(__linux__) && defined(FICLONE)
    // The probe files go in folder itself, since clone support belongs to the file system it lives
    // on.
    QDir().mkpath(folder);
    const QByteArray from = QFile::encodeName(folder + QStringLiteral("/probe-from"));
    const QByteArray to = QFile::encodeName(folder + QStringLiteral("/probe-to"));
    const int in = ::open(from.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int out = ::open(to.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The source gets one byte before the clone, so the clone has data to share.
    const bool made = in >= 0 && out >= 0 && ::write(in, "x", 1) == 1 && ::ioctl(out, FICLONE, in) == 0;
    // Each descriptor is closed only if it opened, and both probe files are removed whether or not
    // the clone worked.
    if (in >= 0) {
        ::close(in);
    }
    if (out >= 0) {
        ::close(out);
    }
    ::unlink(from.constData());
    ::unlink(to.constData());
    return made;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

qint64 residentBytes()
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // A line reads like "VmRSS:   12345 kB": the first number after the 6-character label
            // is in KiB, hence the factor 1024.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    // No VmRSS line, as when the file cannot be read and readFile gives empty, yields 0.
    return 0;
}

QByteArray varyingBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // xorshift32 with a fixed non-zero seed: the state never reaches zero and is the same in every
    // run; each byte takes its low 8 bits.
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

} // namespace leaftest
