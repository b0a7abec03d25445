#ifndef LEAFBENCH_BENCHUTIL_H
#define LEAFBENCH_BENCHUTIL_H

#include "model/document.h"
#include "model/page.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace bench {

// A document with all its pages, made the way the viewer makes them. The pages go before the document.
struct OpenedDocument
{
    std::unique_ptr<vellum::Model::Document> document;
    std::vector<std::unique_ptr<vellum::Model::Page>> pages;

    QList<vellum::Model::Page*> pageList() const;
};

// Null document when the file cannot be opened or a page is missing; the reason goes to stderr. With a
// page count, only the first pages are made, so that no more of the page tree is read than a tool that
// handles only those pages reads.
OpenedDocument openDocument(const QString& filePath, int pageCount = -1);

// Resident memory of this process from /proc/self/status, in kibibytes; -1 when unreadable.
qint64 peakResidentKiB();
qint64 residentKiB();
// Starts the peak above anew from the present resident memory; false when the system does not allow it.
bool resetPeakResident();

// Results go to stdout as "key=value" lines that scripts/bench.sh reads.
void report(const char* key, const QString& value);
void report(const char* key, qint64 value);
void report(const char* key, double value);

// Prints the message to stderr and returns the exit code of a failed measurement.
int fail(const QString& message);

// Measures how late a 5 ms timer fires while the event loop is busy elsewhere: the longest gap between
// two timeouts beyond the interval is the longest stall of the loop. Each turn is kept with its time on the
// meter's clock, so that stalls can be told apart by when they were.
class StallMeter : public QObject
{
    Q_OBJECT

public:
    explicit StallMeter(QObject* parent = nullptr);

    // From start() anew: the turns before it are dropped.
    void start();
    void stop();
    // The longest stall since start(), in ms.
    double longestStallMs() const;
    // The longest of the stalls since start() that reach into [fromNs, toNs] on nowNs()'s clock, in ms.
    double longestStallMs(qint64 fromNs, qint64 toNs) const;
    qint64 ticks() const { return qint64(m_turns.size()) - 1; }
    // The meter's clock, started as the meter is made.
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static constexpr int kIntervalMs = 5;

    int m_timerId = 0;
    QElapsedTimer m_clock;
    std::vector<qint64> m_turns; // the start and every timeout since, on m_clock
};

using Command = int (*)(const QStringList& arguments);

int renderCommand(const QStringList& arguments);
int searchCommand(const QStringList& arguments);
int firstResultCommand(const QStringList& arguments);
int agreeCommand(const QStringList& arguments);
int cancelCommand(const QStringList& arguments);
int openCommand(const QStringList& arguments);
int viewSessionCommand(const QStringList& arguments);
int stepsCommand(const QStringList& arguments);
int logCommand(const QStringList& arguments);
int typingCommand(const QStringList& arguments);
int saveCommand(const QStringList& arguments);
int textOrderCommand(const QStringList& arguments);
int burstCancelCommand(const QStringList& arguments);
int takeOverCommand(const QStringList& arguments);

} // namespace bench

#endif // LEAFBENCH_BENCHUTIL_H
