#include "dmclaim.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Whether the descriptor's file is still the one at the path: a lock on a file that its last holder
// removed meanwhile claims nothing.
bool stillAtPath(int descriptor, const QByteArray& path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

DMClaim::DMClaim(QString path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}

DMClaim::~DMClaim()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::unique_ptr<DMClaim> DMClaim::Take(const QString& path, Missing missing)
{
    const QByteArray name = QFile::encodeName(path);
    // Another holder may remove the file between our open and our lock; a few tries settle it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QFileInfo before(path);
        const QDateTime since = before.exists() ? before.lastModified() : QDateTime::currentDateTime();
        const int create = missing == Missing::Make ? O_CREAT : 0;
        const int descriptor = ::open(name.constData(), O_RDWR | create | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            return nullptr;
        }
        int locked = 0;
        do {
            locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(descriptor);
            return nullptr;
        }
        if (stillAtPath(descriptor, name)) {
            // Its time says when the claim was taken: what its holder made is no older.
            ::futimens(descriptor, nullptr);
            auto claim = std::unique_ptr<DMClaim>(new DMClaim(path, descriptor));
            claim->m_since = qMin(since, QFileInfo(path).lastModified());
            return claim;
        }
        ::close(descriptor);
    }
    return nullptr;
}

std::unique_ptr<DMClaim> DMClaim::Adopt(const QString& path, int descriptor)
{
    if (descriptor < 0 || !stillAtPath(descriptor, QFile::encodeName(path))) {
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<DMClaim>(new DMClaim(path, descriptor));
}

bool DMClaim::IsHeld(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return false;
    }
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

bool DMClaim::IsCurrent() const
{
    return m_descriptor >= 0 && stillAtPath(m_descriptor, QFile::encodeName(m_path));
}

QDateTime DMClaim::Since() const
{
    return m_since.isValid() ? m_since : QFileInfo(m_path).lastModified();
}

int DMClaim::DescriptorForChild() const
{
    // dup leaves out FD_CLOEXEC: the copy goes to the child, the original stays closed on exec.
    return ::dup(m_descriptor);
}

void DMClaim::RemoveFile()
{
    if (stillAtPath(m_descriptor, QFile::encodeName(m_path))) {
        QFile::remove(m_path);
    }
    ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace Drummel
