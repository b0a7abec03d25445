/*
 * Benchmark helpers: opening a document with its pages, reading this process's memory from /proc,
 * printing key=value results, and timing event-loop stalls. StallMeter records the time of each of
 * its timer's timeouts and finds the widest gap beyond the interval.
 */
#include "benchutil.h"

#include "model/pdfdocumentfactory.h"

#include <QFile>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace bench {

// Borrowed pointers in page order; they stay valid only while this object keeps its pages.
QList<vellum::Model::Page*> OpenedDocument::pageList() const
{
    QList<vellum::Model::Page*> list;
    list.reserve(qsizetype(pages.size()));
    for (const std::unique_ptr<vellum::Model::Page>& page : pages) {
        list.append(page.get());
    }
    return list;
}

OpenedDocument openDocument(const QString& filePath, int pageCount)
{
    OpenedDocument opened;
    opened.document.reset(vellum::PdfDocumentFactory::instance()->loadDocument(filePath));
    if (!opened.document || opened.document->isLocked()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(filePath));
        opened.document.reset();
        return opened;
    }
    const int available = opened.document->numberOfPages();
    // A negative pageCount takes every page; otherwise the smaller count wins, e.g. 10 asked of 4
    // gives 4.
    const int count = pageCount < 0 ? available : qMin(pageCount, available);
    opened.pages.reserve(size_t(count));
    for (int index = 0; index < count; ++index) {
        std::unique_ptr<vellum::Model::Page> page(opened.document->page(index));
        if (!page) {
            std::fprintf(stderr, "page %d of %s is missing\n", index + 1, qPrintable(filePath));
            // Pages are dropped before their document, and both are left null, so the caller sees
            // a failed open.
            opened.pages.clear();
            opened.document.reset();
            return opened;
        }
        opened.pages.push_back(std::move(page));
    }
    return opened;
}

namespace {

qint64 statusKiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return -1;
    }
    // The colon stops one field name from matching a longer field that starts with it.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            // "VmHWM:     123456 kB"
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace

qint64 peakResidentKiB()
{
    return statusKiB("VmHWM");
}

qint64 residentKiB()
{
    return statusKiB("VmRSS");
}

bool resetPeakResident()
{
    // Writing 5 to clear_refs resets the peak (Linux 4.0 and later).
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // True only when the file opens and its single byte is written.
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

void report(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, qPrintable(value));
    // Flushed at once, so the lines reach a reader even if the process then dies.
    std::fflush(stdout);
}

void report(const char* key, qint64 value)
{
    report(key, QString::number(value));
}

void report(const char* key, double value)
{
    report(key, QString::number(value, 'f', 3));
}

int fail(const QString& message)
{
    std::fprintf(stderr, "leafbench: %s\n", qPrintable(message));
    return 2;
}

StallMeter::StallMeter(QObject* parent) : QObject(parent)
{
    m_clock.start();
}

void StallMeter::start()
{
    m_turns.clear();
    // The start time comes first, so the first gap is measured from start().
    m_turns.push_back(nowNs());
    m_timerId = startTimer(kIntervalMs, Qt::PreciseTimer);
}

void StallMeter::stop()
{
    // An id of 0 means no timer, so stop() may be called twice.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

double StallMeter::longestStallMs() const
{
    return longestStallMs(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

double StallMeter::longestStallMs(qint64 fromNs, qint64 toNs) const
{
    qint64 longest = 0;
    for (size_t i = 1; i < m_turns.size(); ++i) {
        // Keeps the gap when [previous, this] overlaps [fromNs, toNs].
        if (m_turns[i] >= fromNs && m_turns[i - 1] <= toNs) {
            // Subtracting the interval gives the lateness: timeouts at 0 and 12 ms give a 7 ms
            // stall; a gap within the interval cannot push the result below 0.
            longest = std::max(longest, m_turns[i] - m_turns[i - 1] - kIntervalMs * 1'000'000);
        }
    }
    return longest / 1e6;
}

void StallMeter::timerEvent(QTimerEvent* event)
{
    // Timers started elsewhere on this object go to the base class.
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    m_turns.push_back(nowNs());
}

} // namespace bench
