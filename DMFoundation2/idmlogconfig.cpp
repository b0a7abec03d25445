#include "idmlogconfig.h"
#include "credentialredaction.h"
#include "dmstorefile.h"
#include "formattext.h"
#include "idmdata.h"
#include "idmerror.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#endif

namespace Drummel {
namespace {

// Information lines are written out once this much has gathered or this long has passed since the
// last write, so frequent debug output costs no system call per line. Warnings and fatal lines are
// written at once, and fatal lines are synced to the disk.
constexpr qsizetype kBufferLimit = 16 * 1024;
constexpr qint64 kWriteIntervalMs = 1000;

enum class Level
{
    Info,
    Warning,
    Fatal,
};

const char* levelName(Level level)
{
    switch (level) {
    case Level::Info:
        return "INFO";
    case Level::Warning:
        return "WARN";
    case Level::Fatal:
        return "FATAL";
    }
    return "INFO";
}

// "\\x" or "\\u" and the value in that many lower-case hexadecimal digits.
void appendEscape(QByteArray& out, char kind, unsigned value, int digits)
{
    out += '\\';
    out += kind;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += "0123456789abcdef"[(value >> shift) & 0xf];
    }
}

// The length of the UTF-8 sequence at bytes[0] and its code point; 0 when the bytes are no valid
// UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut short).
int decodeUtf8(const unsigned char* bytes, qsizetype available, char32_t* codePoint)
{
    const unsigned char first = bytes[0];
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        value = first & 0x1f;
        minimum = 0x80;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        value = first & 0x0f;
        minimum = 0x800;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        value = first & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (available < length) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xc0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (bytes[i] & 0x3f);
    }
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

// Characters that end a line, hide text or turn its direction in a viewer of the log.
bool isUnsafeCodePoint(char32_t c)
{
    return (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A line's text as it is written: the C0 and C1 controls, the line and paragraph separators, the
// bidirectional overrides and bytes that are no UTF-8 become escapes, so that no text (a server's
// answer, a file name) can start a line of its own or disguise one.
QByteArray escapedText(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto size = static_cast<qsizetype>(text.size());
    qsizetype plain = 0;
    while (plain < size && bytes[plain] >= 0x20 && bytes[plain] < 0x7f) {
        ++plain;
    }
    if (plain == size) {
        return QByteArray(text.data(), size);
    }
    QByteArray out(text.data(), plain);
    out.reserve(size + 16);
    for (qsizetype i = plain; i < size;) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c < 0x80) {
            appendEscape(out, 'x', c, 2);
            ++i;
        } else {
            char32_t codePoint = 0;
            const int length = decodeUtf8(bytes + i, size - i, &codePoint);
            if (length == 0) {
                appendEscape(out, 'x', c, 2);
                ++i;
            } else if (isUnsafeCodePoint(codePoint)) {
                appendEscape(out, 'u', unsigned(codePoint), 4);
                i += length;
            } else {
                out.append(text.data() + i, length);
                i += length;
            }
        }
    }
    return out;
}

class LogWriter
{
public:
    static LogWriter& instance()
    {
        // Never destroyed: threads and static destructors may still log while the process ends.
        static LogWriter* writer = new LogWriter;
        return *writer;
    }

    bool setFolder(const QString& folder)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            writeBufferLocked();
            m_file.close();
            m_openPath.clear();
            m_folder = folder;
            m_bufferPath.clear();
            m_failed = false;
        }
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit([] { LogWriter::instance().flush(); }); });
        return QDir().mkpath(folder);
    }

    void write(Level level, const std::string& text)
    {
        const QDateTime now = QDateTime::currentDateTime();
        QByteArray line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toLatin1();
        line += levelName(level);
        line += " [" + QByteArray::number(threadId()) + "] ";
        line += escapedText(redactCredentials(text));
        line += '\n';

        Failure failure;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_folder.isEmpty()) {
                std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
                return;
            }
            const QDate day = now.date();
            if (day != m_bufferDay && !m_buffer.isEmpty()) {
                writeBufferLocked();
            }
            if (day != m_bufferDay || m_bufferPath.isEmpty()) {
                // Named now: when the process ends, Qt's date formatting may be gone before the last
                // buffered lines are written.
                m_bufferDay = day;
                m_bufferPath = pathForDay(day);
            }
            // Copied rather than shared: a shared line would be freed by whichever thread writes the buffer
            // out, through a count kept inside Qt, which the thread sanitizer cannot follow.
            m_buffer.append(line.constData(), line.size());
            if (level != Level::Info || m_buffer.size() >= kBufferLimit || !m_sinceWrite.isValid() ||
                m_sinceWrite.elapsed() >= kWriteIntervalMs) {
                writeBufferLocked();
            }
            if (level == Level::Fatal) {
                syncLocked();
            }
            failure = takeFailureLocked();
        }
        reportFailure(failure);
    }

    void flush()
    {
        Failure failure;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            writeBufferLocked();
            syncLocked();
            failure = takeFailureLocked();
        }
        reportFailure(failure);
    }

    QString currentPath()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_folder.isEmpty() ? QString() : pathForDay(QDate::currentDate());
    }

private:
    static qint64 threadId()
    {
#if defined(Q_OS_LINUX)
        return static_cast<qint64>(::syscall(SYS_gettid));
#else
        return static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
    }

    QString pathForDay(const QDate& day) const
    {
        return QDir(m_folder).filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    }

    void syncLocked()
    {
        if (m_file.isOpen()) {
            m_file.flush();
            ::fsync(m_file.handle());
        }
    }

    // Opens the day's file for appending. Anything else than a regular file of the folder in its place
    // is kept aside under "<name>.bad-<time>", never written through, and a new file is made.
    bool openDayFileLocked(const QString& path)
    {
        constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT;
        int fd = DMStoreFile::OpenRegular(path.toStdString(), kFlags, 0666);
        if (fd < 0 && errno == ENOTSUP) {
            // Set aside without a log line of its own: this is the log.
            std::string aside;
            if (!DMStoreFile::MoveAside(path.toStdString(), &aside)) {
                noteFailureLocked(path, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            m_pendingNotice = QStringLiteral("DMFoundation2: the log file %1 was no regular file of its "
                                             "folder; it is kept aside as %2")
                                  .arg(path, QString::fromStdString(aside));
            fd = DMStoreFile::OpenRegular(path.toStdString(), kFlags | O_EXCL, 0666);
        }
        if (fd < 0 ||
            !m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
            noteFailureLocked(path, QString::fromLocal8Bit(std::strerror(fd < 0 ? errno : EBADF)));
            if (fd >= 0 && !m_file.isOpen()) {
                ::close(fd);
            }
            return false;
        }
        m_openPath = path;
        return true;
    }

    void writeBufferLocked()
    {
        m_sinceWrite.start();
        if (m_buffer.isEmpty() || m_folder.isEmpty()) {
            return;
        }
        const QString path = m_bufferPath;
        if (m_openPath != path || !m_file.isOpen()) {
            m_file.close();
            m_openPath.clear();
            if (!openDayFileLocked(path)) {
                m_buffer.clear();
                return;
            }
        }
        if (m_file.write(m_buffer) != m_buffer.size() || !m_file.flush()) {
            noteFailureLocked(path, m_file.errorString());
            m_file.close();
        } else {
            m_failed = false;
        }
        m_buffer.clear();
    }

    void noteFailureLocked(const QString& path, const QString& reason)
    {
        if (!m_failed) {
            m_failed = true;
            m_pendingFailure = path + QStringLiteral(": ") + reason;
        }
    }

    struct Failure
    {
        QString failure;
        QString notice;
    };

    Failure takeFailureLocked()
    {
        return {std::exchange(m_pendingFailure, QString()), std::exchange(m_pendingNotice, QString())};
    }

    // Outside the lock: with a message handler that logs, this comes straight back into the log.
    static void reportFailure(const Failure& failure)
    {
        if (!failure.failure.isEmpty()) {
            qWarning("DMFoundation2: cannot write the log file %s", qUtf8Printable(failure.failure));
        }
        if (!failure.notice.isEmpty()) {
            qWarning("%s", qUtf8Printable(failure.notice));
        }
    }

    std::mutex m_mutex; // guards everything below
    QString m_folder;
    QFile m_file;
    QString m_openPath; // the file m_file has open
    QByteArray m_buffer;
    QDate m_bufferDay;
    QString m_bufferPath; // the file of m_bufferDay in m_folder
    QElapsedTimer m_sinceWrite;
    bool m_failed = false;
    QString m_pendingFailure;
    QString m_pendingNotice;
};

} // namespace

std::shared_ptr<const IDMError> IDMLogConfig::InitializeLogConfig(const std::string& folder)
{
    if (folder.empty()) {
        return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeInvalidArgument, "Error",
                                     "no log folder given");
    }
    if (!LogWriter::instance().setFolder(QString::fromStdString(folder))) {
        return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeFile, "FileError",
                                     "cannot create the log folder " + folder);
    }
    return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed"));
}

void IDMLogConfig::Info(const std::string& text)
{
    LogWriter::instance().write(Level::Info, text);
}

void IDMLogConfig::Warning(const std::string& text)
{
    LogWriter::instance().write(Level::Warning, text);
}

void IDMLogConfig::Fatal(const std::string& text)
{
    LogWriter::instance().write(Level::Fatal, text);
}

void IDMLogConfig::Fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    LogWriter::instance().write(Level::Fatal, text);
}

void IDMLogConfig::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    LogWriter::instance().write(Level::Info, text);
}

void IDMLogConfig::FlushBuffer()
{
    LogWriter::instance().flush();
}

std::string IDMLogConfig::GetLogPathFile()
{
    return LogWriter::instance().currentPath().toStdString();
}

std::string IDMLogConfig::Address(const std::string& address)
{
    // Without a host there is no user information for Qt to take away: "u:pw@host/x" reads as the
    // scheme "u" with a path, and so does "mailto:u:pw@host"; such an address with an '@' is not shown.
    const QUrl url(QString::fromStdString(address), QUrl::TolerantMode);
    if (address.empty() || !url.isValid() ||
        (url.host().isEmpty() && address.find('@') != std::string::npos)) {
        return "(an address that cannot be read)";
    }
    return redactCredentials(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                 .toString(QUrl::FullyEncoded)
                                 .toStdString());
}

std::string IDMLogConfig::Redacted(const std::string& text)
{
    return redactCredentials(text);
}

std::shared_ptr<const IDMData> IDMLogConfig::ReadTail(const std::string& path, std::size_t maxBytes)
{
    const int fd = DMStoreFile::OpenRegular(path, O_RDONLY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat file
    {
    };
    if (::fstat(fd, &file) != 0) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(file.st_size);
    const std::size_t length = std::min(size, maxBytes);
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, bytes.data() + done, length - done, off_t(size - length + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // the file shrank meanwhile
        }
        done += std::size_t(got);
    }
    ::close(fd);
    bytes.resize(done);
    // A tail that begins inside a line begins with the next whole one.
    if (length < size) {
        const std::size_t lineEnd = bytes.find('\n');
        bytes.erase(0, lineEnd == std::string::npos ? bytes.size() : lineEnd + 1);
    }
    return IDMData::MallocData(std::move(bytes));
}

} // namespace Drummel
