#include "dmcrashwatchlocalclient.h"
#include "idmcrashwatchservice.h"
#include "idmdata.h"
#include "idmthreadpoolwarmup.h"
#include "idmthreadsignalstack.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace Drummel {
namespace {

// What a fatal signal's handler uses is prepared at start, so that the handler itself allocates nothing.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
constexpr int kMaxFrames = 128;

struct sigaction s_previous[kSignalCount];
char s_reportFolder[PATH_MAX]; // ends with a slash; empty: no reports
void* s_frames[kMaxFrames];
std::atomic_flag s_handling = ATOMIC_FLAG_INIT;

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "UNKNOWN";
}

// Text built in a fixed buffer, without allocating.
class FixedText
{
public:
    void append(const char* text)
    {
        while (*text && m_used + 1 < sizeof(m_buffer)) {
            m_buffer[m_used++] = *text++;
        }
        m_buffer[m_used] = '\0';
    }

    void append(unsigned long long number)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        char reversed[24];
        for (int i = 0; i < count; ++i) {
            reversed[i] = digits[count - 1 - i];
        }
        reversed[count] = '\0';
        append(reversed);
    }

    const char* text() const { return m_buffer; }
    std::size_t size() const { return m_used; }

private:
    char m_buffer[PATH_MAX + 64] = {};
    std::size_t m_used = 0;
};

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeCrashReport(int signal)
{
    if (s_reportFolder[0] == '\0') {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long seconds = now.tv_sec > 0 ? static_cast<unsigned long long>(now.tv_sec) : 0;
    const unsigned long long pid = static_cast<unsigned long long>(::getpid());

    FixedText base;
    base.append(s_reportFolder);
    base.append(seconds);
    base.append("-");
    base.append(pid);
    FixedText partial = base;
    partial.append(".crashing");
    FixedText complete = base;
    complete.append(".crash");

    const int fd = ::open(partial.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    FixedText header;
    header.append("signal ");
    header.append(static_cast<unsigned long long>(signal));
    header.append(" ");
    header.append(signalName(signal));
    header.append("\ntime ");
    header.append(seconds);
    header.append("\npid ");
    header.append(pid);
    header.append("\nbacktrace\n");
    writeAll(fd, header.text(), header.size());
    // backtrace() was called once at start, so here it neither loads the unwinder nor allocates;
    // backtrace_symbols_fd() writes straight to the file without allocating.
    const int frames = ::backtrace(s_frames, kMaxFrames);
    ::backtrace_symbols_fd(s_frames, frames, fd);
    ::fsync(fd);
    ::close(fd);
    // Only a complete report carries the name the next start looks for.
    ::rename(partial.text(), complete.text());
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    // One report per process: a second fault (another thread, or one inside this handler) goes
    // straight on to the handler that was there before.
    if (!s_handling.test_and_set()) {
        writeCrashReport(signal);
    }
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (kFatalSignals[i] == signal) {
            ::sigaction(signal, &s_previous[i], nullptr);
        }
    }
    // A fault of the kernel's happens again when this handler returns, now to the previous handler or
    // the default action, which end the process as they would have without us. A signal that was sent
    // is sent again; it is blocked until this handler returns.
    if (!info || info->si_code <= 0) {
        ::raise(signal);
    }
    errno = savedErrno;
}

// Qt's shared thread pool, where most of the program's work runs: every one of its threads gets a
// signal stack now, and keeps its thread for good, so that none is started again later without one.
void prepareSharedThreadPool()
{
    IDMThreadPoolWarmUp::PrepareEveryThread(*QThreadPool::globalInstance(),
                                            [] { IDMThreadSignalStack::Install(); });
}

void installSignalHandlers(const std::string& folder)
{
    static std::once_flag once;
    std::call_once(once, [&folder] {
        if (folder.size() + 1 < sizeof(s_reportFolder) - 64) {
            std::memcpy(s_reportFolder, folder.data(), folder.size());
            s_reportFolder[folder.size()] = '/';
            s_reportFolder[folder.size() + 1] = '\0';
        }
        ::backtrace(s_frames, kMaxFrames);

        // A handler for a stack overflow needs a stack of its own, on every thread; the framework's
        // threads set theirs up as they start.
        IDMThreadSignalStack::Install();
        prepareSharedThreadPool();

        for (std::size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction action
            {
            };
            action.sa_sigaction = onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(kFatalSignals[i], &action, &s_previous[i]);
        }
    });
}

constexpr qint64 kMaxCrashReportBytes = 1024 * 1024;

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Writes the attachments beside the event "<id>.json" and describes them for it. An attachment that
// reads its content anew is read now.
QJsonArray storeAttachments(const QDir& folder, const QString& id,
                            const std::vector<DMCrashwatchAttachment>& attachments)
{
    QJsonArray described;
    int index = 0;
    for (const DMCrashwatchAttachment& attachment : attachments) {
        QJsonObject entry;
        entry.insert(QStringLiteral("filename"), QString::fromStdString(attachment.fileName));
        entry.insert(QStringLiteral("content_type"), QString::fromStdString(attachment.contentType));
        const std::shared_ptr<const IDMData> data = attachment.read ? attachment.read() : attachment.data;
        if (data) {
            const QString stored = id + QStringLiteral(".attachment%1").arg(index);
            const QByteArray bytes(data->Bytes(), static_cast<qsizetype>(data->Length()));
            if (writeWhole(folder.filePath(stored), bytes)) {
                entry.insert(QStringLiteral("stored_as"), stored);
                entry.insert(QStringLiteral("length"), bytes.size());
            }
        }
        described.append(entry);
        ++index;
    }
    return described;
}

// Turns the crash reports that earlier runs left into events with the scope's attachments. A report
// that cannot be read stays; one that a crash left unfinished goes after a day.
void collectCrashReports(const QDir& folder, const std::vector<DMCrashwatchAttachment>& attachments)
{
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& partial : folder.entryInfoList({QStringLiteral("*.crashing")}, QDir::Files)) {
        if (partial.lastModified().toUTC() < dayAgo) {
            QFile::remove(partial.filePath());
        }
    }
    const QStringList reports = folder.entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
    for (const QString& name : reports) {
        QFile report(folder.filePath(name));
        if (!report.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> lines = report.read(kMaxCrashReportBytes).split('\n');
        report.close();

        QJsonObject crash;
        QJsonArray backtrace;
        QString signalText = QStringLiteral("UNKNOWN");
        qint64 time = 0;
        bool inBacktrace = false;
        for (const QByteArray& line : lines) {
            if (inBacktrace) {
                if (!line.isEmpty()) {
                    backtrace.append(QString::fromUtf8(line));
                }
            } else if (line.startsWith("signal ")) {
                const QList<QByteArray> parts = line.split(' ');
                crash.insert(QStringLiteral("signal"), parts.value(1).toInt());
                signalText = QString::fromUtf8(parts.value(2));
            } else if (line.startsWith("time ")) {
                time = line.mid(5).toLongLong();
            } else if (line.startsWith("pid ")) {
                crash.insert(QStringLiteral("pid"), line.mid(4).toLongLong());
            } else if (line == "backtrace") {
                inBacktrace = true;
            }
        }
        crash.insert(QStringLiteral("backtrace"), backtrace);

        const QString id = newEventId();
        QJsonObject event;
        event.insert(QStringLiteral("event_id"), id);
        event.insert(QStringLiteral("timestamp"),
                     QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc()).toString(Qt::ISODate));
        event.insert(QStringLiteral("message"), QStringLiteral("Fatal signal %1").arg(signalText));
        event.insert(QStringLiteral("tags"), QJsonObject{{QStringLiteral("signal"), signalText}});
        event.insert(QStringLiteral("crash"), crash);
        event.insert(QStringLiteral("attachments"), storeAttachments(folder, id, attachments));
        if (writeWhole(folder.filePath(id + QStringLiteral(".json")), QJsonDocument(event).toJson())) {
            QFile::remove(report.fileName());
        }
    }
}

} // namespace

void DMCrashwatchLocalClient::Start(const std::function<void(DMCrashwatchOptions&)>& configure)
{
    DMCrashwatchOptions options;
    if (configure) {
        configure(options);
    }
    const std::string folder = IDMCrashwatchService::GetCrashwatchdb();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_options = std::move(options);
        m_scope = DMCrashwatchScope();
        m_folder = folder;
        m_started = true;
        m_reportsPending = true;
    }
    installSignalHandlers(folder);
}

void DMCrashwatchLocalClient::ConfigureScope(const std::function<void(DMCrashwatchScope&)>& configure)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (configure) {
        configure(m_scope);
    }
    if (std::exchange(m_reportsPending, false)) {
        collectCrashReports(QDir(QString::fromStdString(m_folder)), m_scope.Attachments());
    }
}

std::string DMCrashwatchLocalClient::CaptureEvent(const DMCrashwatchEvent& event)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        return {};
    }
    const QDir folder(QString::fromStdString(m_folder));
    const QString id = newEventId();

    QJsonObject tags;
    for (const auto& [key, value] : event.tags) {
        tags.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    const QJsonArray attachments = storeAttachments(folder, id, m_scope.Attachments());

    QJsonObject object;
    object.insert(QStringLiteral("event_id"), id);
    object.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("message"), QString::fromStdString(event.message));
    object.insert(QStringLiteral("tags"), tags);
    object.insert(QStringLiteral("attachments"), attachments);
    if (!writeWhole(folder.filePath(id + QStringLiteral(".json")), QJsonDocument(object).toJson())) {
        return {};
    }
    return id.toStdString();
}

} // namespace Drummel
