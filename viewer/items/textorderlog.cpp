#include "items/textorderlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellum {

namespace {

const char kVariable[] = "PAPERLANE_TEXT_ORDER_LOG";
const char kBlockHeader[] = "\n=== Text order page=";

// Whether this process has started its own log file yet.
bool s_fileReset = false;

// Opens the log for appending, or returns -1. The path may be shared (the temporary folder) or wrong (any
// value of the variable), so: no symbolic link is followed, a new file is readable by its owner only, and
// only a regular file of ours that is empty or already holds a log is accepted. startFresh empties it
// through the handle, so another file swapped in at the path cannot be hit.
int openLogFile(const QString& path, bool startFresh)
{
    // O_NONBLOCK: a FIFO planted at the path must not block the GUI thread.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    bool accepted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (accepted && st.st_size > 0) {
        const ssize_t headerSize = sizeof(kBlockHeader) - 1;
        char head[sizeof(kBlockHeader)] = {};
        accepted =
            ::pread(fd, head, headerSize, 0) == headerSize && qstrncmp(head, kBlockHeader, headerSize) == 0;
    }
    if (!accepted) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    if (startFresh && st.st_size > 0) {
        // A failure leaves the old blocks in place, which is harmless for a diagnostic trace.
        (void)::ftruncate(fd, 0);
    }
    return fd;
}

} // namespace

bool textOrderLogEnabled()
{
    const QByteArray value = qgetenv(kVariable);
    return !value.isEmpty() && value != "0";
}

QString textOrderLogPath()
{
    if (!textOrderLogEnabled()) {
        return QString();
    }
    const QByteArray value = qgetenv(kVariable);
    if (value == "1") {
        return QDir::tempPath() + QStringLiteral("/paperlane_text_order.log");
    }
    return QString::fromLocal8Bit(value);
}

QString textOrderLogRect(const QRectF& r)
{
    return QStringLiteral("x=%1 y=%2 w=%3 h=%4")
        .arg(r.x(), 0, 'f', 2)
        .arg(r.y(), 0, 'f', 2)
        .arg(r.width(), 0, 'f', 2)
        .arg(r.height(), 0, 'f', 2);
}

QString textOrderLogSnippet(const QString& text)
{
    QString snippet;
    snippet.reserve(qMin(text.size(), TextOrderLog::kSnippetLength + 3));
    bool lastWasSpace = false;
    for (const QChar unit : qAsConst(text)) {
        if (unit.isSpace()) {
            if (!lastWasSpace) {
                snippet += QLatin1Char(' ');
                lastWasSpace = true;
            }
        } else {
            snippet += unit;
            lastWasSpace = false;
        }
        if (snippet.size() >= TextOrderLog::kSnippetLength) {
            snippet += QStringLiteral("...");
            break;
        }
    }
    return snippet.trimmed();
}

std::unique_ptr<TextOrderLog> TextOrderLog::startIfEnabled(int pageIndex)
{
    if (!textOrderLogEnabled()) {
        return nullptr;
    }
    return std::unique_ptr<TextOrderLog>(new TextOrderLog(pageIndex));
}

void TextOrderLog::addVisualLine(int lineIndex, int fragmentIndex, qreal threshold, const QRectF& rect,
                                 const QString& text)
{
    m_visualLines.append(QStringLiteral("VISUAL line=%1 fragment=%2 threshold=%3 rect=(%4) text=\"%5\"")
                             .arg(lineIndex)
                             .arg(fragmentIndex)
                             .arg(threshold, 0, 'f', 2)
                             .arg(textOrderLogRect(rect))
                             .arg(textOrderLogSnippet(text)));
}

void TextOrderLog::addOrderLine(int runIndex, const TextRun& run, const QString& text)
{
    m_orderLines.append(QStringLiteral("ORDER column=%1 line=%2 range=%3-%4 rect=(%5) text=\"%6\"")
                            .arg(run.column)
                            .arg(runIndex)
                            .arg(run.first)
                            .arg(run.last)
                            .arg(textOrderLogRect(run.rect))
                            .arg(textOrderLogSnippet(text)));
}

bool TextOrderLog::write(const Summary& summary) const
{
    // Switched off during the build: the block is dropped.
    const QString path = textOrderLogPath();
    if (path.isEmpty()) {
        return false;
    }
    const bool startFresh = !s_fileReset;
    s_fileReset = true;
    const int fd = openLogFile(path, startFresh);
    if (fd < 0) {
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QTextStream out(&file);
    out << "\n=== Text order page=" << m_pageIndex + 1
        << " time=" << QDateTime::currentDateTime().toString(Qt::ISODate)
        << " sourceChars=" << summary.sourceCharacters << " orderedChars=" << summary.orderedCharacters
        << " visualLines=" << summary.visualLines << " fragments=" << summary.fragments
        << " columns=" << summary.columnRects.size() << " ===\n";
    for (const QString& source : summary.orderSources) {
        out << "ORDER_SOURCE " << source << "\n";
    }
    for (int i = 0; i < summary.columnRects.size(); ++i) {
        out << "COLUMN raw=" << i << " rect=(" << textOrderLogRect(summary.columnRects.at(i)) << ")\n";
    }
    out << "COLUMN_ORDER";
    for (int k = 0; k < summary.columnRects.size(); ++k) {
        out << (k == 0 ? " " : " -> ") << k;
    }
    out << "\n";
    out << "-- visual fragments before column ordering --\n";
    for (const QString& line : m_visualLines) {
        out << line << "\n";
    }
    out << "-- final character order used by selection/copy --\n";
    for (const QString& line : m_orderLines) {
        out << line << "\n";
    }
    out.flush();
    const bool written = out.status() == QTextStream::Ok;
    file.close();
    return written;
}

void TextOrderLog::forgetFileReset()
{
    s_fileReset = false;
}

} // namespace vellum
