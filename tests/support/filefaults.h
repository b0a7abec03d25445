#ifndef LEAF_TEST_FILEFAULTS_H
#define LEAF_TEST_FILEFAULTS_H

#include <QDir>
#include <QFile>
#include <QString>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace leaftest {

// Makes a folder unwritable for this process while it lives: read-only permissions, and for a process
// that ignores permissions (root) the file system's immutable flag. ok() is false when neither holds.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& path) : m_path(path)
    {
        m_permissions = QFile::permissions(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (!writable()) {
            m_ok = true;
            return;
        }
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            m_flags = flags;
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        m_ok = !writable();
    }

    ~UnwritableFolder()
    {
        if (m_immutable) {
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        QFile::setPermissions(m_path, m_permissions);
    }

    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool ok() const { return m_ok; }

private:
    bool writable() const
    {
        QFile probe(QDir(m_path).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        if (!probe.open(QIODevice::WriteOnly)) {
            return false;
        }
        probe.remove();
        return true;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    int m_fd = -1;
    int m_flags = 0;
    bool m_immutable = false;
    bool m_ok = false;
};

// Limits the size of any file this process writes while it lives: writes past the limit fail (as on a
// full disk) instead of raising SIGXFSZ, which is ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return m_ok; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace leaftest

#endif // LEAF_TEST_FILEFAULTS_H
