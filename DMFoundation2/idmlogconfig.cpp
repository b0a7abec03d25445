#include "idmlogconfig.h"
#include "formattext.h"
#include "idmerror.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#endif

namespace Drummel {
namespace {

// Buffered lines are written out once this much has gathered or this long has passed since the last
// write, so frequent debug output costs no system call per line.
constexpr qsizetype kBufferLimit = 16 * 1024;
constexpr qint64 kWriteIntervalMs = 1000;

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
            m_folder = folder;
            m_bufferPath.clear();
            m_failed = false;
        }
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit([] { LogWriter::instance().flush(); }); });
        return QDir().mkpath(folder);
    }

    void write(const char* level, const std::string& text)
    {
        const QDateTime now = QDateTime::currentDateTime();
        QByteArray line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toLatin1();
        line += level;
        line += " [" + QByteArray::number(threadId()) + "] ";
        line += QByteArray::fromStdString(text);
        line += '\n';

        QString failure;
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
            m_buffer += line;
            if (m_buffer.size() >= kBufferLimit || !m_sinceWrite.isValid() ||
                m_sinceWrite.elapsed() >= kWriteIntervalMs) {
                writeBufferLocked();
            }
            failure = takeFailureLocked();
        }
        reportFailure(failure);
    }

    void flush()
    {
        QString failure;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            writeBufferLocked();
            if (m_file.isOpen()) {
                m_file.flush();
#if defined(Q_OS_UNIX)
                ::fsync(m_file.handle());
#endif
            }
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

    void writeBufferLocked()
    {
        m_sinceWrite.start();
        if (m_buffer.isEmpty() || m_folder.isEmpty()) {
            return;
        }
        const QString path = m_bufferPath;
        if (m_file.fileName() != path || !m_file.isOpen()) {
            m_file.close();
            m_file.setFileName(path);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                noteFailureLocked(path, m_file.errorString());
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

    QString takeFailureLocked()
    {
        return std::exchange(m_pendingFailure, QString());
    }

    // Outside the lock: with a message handler that logs, this comes straight back into the log.
    static void reportFailure(const QString& failure)
    {
        if (!failure.isEmpty()) {
            qWarning("DMFoundation2: cannot write the log file %s", qUtf8Printable(failure));
        }
    }

    std::mutex m_mutex; // guards everything below
    QString m_folder;
    QFile m_file;
    QByteArray m_buffer;
    QDate m_bufferDay;
    QString m_bufferPath; // the file of m_bufferDay in m_folder
    QElapsedTimer m_sinceWrite;
    bool m_failed = false;
    QString m_pendingFailure;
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
    LogWriter::instance().write("INFO", text);
}

void IDMLogConfig::Warning(const std::string& text)
{
    LogWriter::instance().write("WARN", text);
}

void IDMLogConfig::Fatal(const std::string& text)
{
    LogWriter::instance().write("FATAL", text);
}

void IDMLogConfig::Fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    LogWriter::instance().write("FATAL", text);
}

void IDMLogConfig::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    LogWriter::instance().write("INFO", text);
}

void IDMLogConfig::FlushBuffer()
{
    LogWriter::instance().flush();
}

std::string IDMLogConfig::GetLogPathFile()
{
    return LogWriter::instance().currentPath().toStdString();
}

} // namespace Drummel
