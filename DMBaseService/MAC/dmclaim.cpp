#include "dmclaim.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Drummel {
namespace {

// Never follows a link, and never waits on whatever sits at the path (a FIFO).
constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// Whether the descriptor's file is still the one at the path: a lock on a file that its last holder
// removed meanwhile claims nothing.
bool stillAtPath(int descriptor, const QByteArray& path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// What this program makes as a claim file: a regular file of its user's, which that user may write.
bool isClaimFile(int descriptor)
{
    struct stat info = {};
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & S_IWUSR) != 0;
}

int lockNow(int descriptor, int operation)
{
    int locked = 0;
    do {
        locked = ::flock(descriptor, operation | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

} // namespace

DMClaim::DMClaim(QString path, int descriptor) : m_path(std::move(path)), m_descriptor(descriptor) {}

DMClaim::~DMClaim()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

DMClaim::Attempt DMClaim::Take(const QString& path, Missing missing)
{
    const QByteArray name = QFile::encodeName(path);
    Attempt attempt;
    // Another holder may remove the file between our open and our lock; a few tries settle it.
    for (int round = 0; round < 8; ++round) {
        bool made = false;
        int descriptor = -1;
        if (missing == Missing::Make) {
            descriptor = ::open(name.constData(), kOpenFlags | O_CREAT | O_EXCL, 0600);
            made = descriptor >= 0;
            if (made) {
                // Whatever the umask: a claim file that its maker cannot write would be no claim file.
                ::fchmod(descriptor, 0600);
            }
        }
        if (descriptor < 0 && (missing == Missing::Fail || errno == EEXIST)) {
            descriptor = ::open(name.constData(), kOpenFlags);
        }
        if (descriptor < 0) {
            const int error = errno;
            struct stat there = {};
            if (::lstat(name.constData(), &there) == 0) {
                attempt.outcome = Outcome::Foreign;
                return attempt;
            }
            if (error == ENOENT && missing == Missing::Fail) {
                attempt.outcome = Outcome::Gone;
                return attempt;
            }
            if (error == ENOENT) {
                continue; // removed between the two opens
            }
            attempt.outcome = Outcome::Unwritable;
            attempt.error = error;
            return attempt;
        }
        if (!isClaimFile(descriptor)) {
            ::close(descriptor);
            attempt.outcome = Outcome::Foreign;
            return attempt;
        }
        if (lockNow(descriptor, LOCK_EX) != 0) {
            const int error = errno;
            ::close(descriptor);
            attempt.outcome = error == EWOULDBLOCK ? Outcome::Held : Outcome::Unwritable;
            attempt.error = error == EWOULDBLOCK ? 0 : error;
            return attempt;
        }
        if (stillAtPath(descriptor, name)) {
            attempt.claim = std::unique_ptr<DMClaim>(new DMClaim(path, descriptor));
            attempt.outcome = Outcome::Taken;
            attempt.made = made;
            return attempt;
        }
        ::close(descriptor);
    }
    attempt.outcome = Outcome::Held;
    return attempt;
}

std::unique_ptr<DMClaim> DMClaim::Adopt(const QString& path, int descriptor)
{
    // Locking again what the descriptor locks already changes nothing; a lock another process holds
    // shows that the descriptor was not handed over with it.
    if (descriptor < 0 || !isClaimFile(descriptor) || !stillAtPath(descriptor, QFile::encodeName(path)) ||
        lockNow(descriptor, LOCK_EX) != 0) {
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<DMClaim>(new DMClaim(path, descriptor));
}

bool DMClaim::IsHeld(const QString& path)
{
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    const bool held = isClaimFile(descriptor) && lockNow(descriptor, LOCK_EX) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

bool DMClaim::IsCurrent() const
{
    return m_descriptor >= 0 && stillAtPath(m_descriptor, QFile::encodeName(m_path));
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
