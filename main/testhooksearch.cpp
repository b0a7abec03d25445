/*
 * Runs one timed "search-keys" search and reports its figures. The constructor finds the document
 * view and results list inside the tab, and start() types and confirms the text. A 5 ms precise
 * timer then samples the event loop: the first tick that sees a listed row clicks it and starts
 * the key thread. That thread posts KeyPostEvent at a fixed pace, and customEvent turns each one
 * into a Down press. finish() joins the thread, drains the keys still queued, hands the figures to
 * the callback and deletes the object.
 */
#include "testhooksearch.h"

#include "documenttabwidget.h"
#include "view/documentview.h"
#include "view/searchmodel.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <chrono>
#include <ctime>
#include <utility>

namespace {

constexpr int kTickMs = 5;
// A run that has not listed every result by then reports what it has.
constexpr qint64 kLimitNs = 240'000'000'000;

// A Down key pressed on the key thread at postedNs, delivered through the event queue.
class KeyPostEvent : public QEvent
{
public:
    // Registered once, on first use, so every KeyPostEvent shares one type id and customEvent can
    // recognise it.
    static QEvent::Type type()
    {
        static const int s_type = QEvent::registerEventType();
        return QEvent::Type(s_type);
    }

    explicit KeyPostEvent(qint64 postedNs) : QEvent(type()), postedNs(postedNs) {}

    const qint64 postedNs;
};

// CPU time of the calling thread only. It is called from start(), timerEvent() and finish(), all
// on the main thread.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Reads the VmHWM line of /proc/self/status. For "VmHWM:   12345 kB" it returns 12345. It returns
// -1 when the file cannot be opened or has no such line.
qint64 peakResidentKiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Negative values mean "never measured" and print as -1.0. An example is m_searchNs left at -1
// when the search never finished.
double ms(qint64 ns)
{
    return ns < 0 ? -1.0 : double(ns) / 1e6;
}

} // namespace

TestHookSearchRun::TestHookSearchRun(DocumentTabWidget* tab, QLineEdit* searchBox, QString text,
                                     int keyIntervalMs, std::function<void(const QString&)> done,
                                     QObject* parent)
    : QObject(parent), m_tab(tab), m_searchBox(searchBox), m_text(std::move(text)),
      m_keyIntervalMs(qMax(1, keyIntervalMs)), m_done(std::move(done))
{
    m_view = tab->findChild<vellum::DocumentView*>();
    // The results list, whichever item view shows it.
    const auto views = tab->findChildren<QAbstractItemView*>();
    // Matched by class name; if several views match, the last one found is kept.
    for (QAbstractItemView* view : views) {
        if (view->inherits("SearchResultsTable")) {
            m_table = view;
        }
    }
}

TestHookSearchRun::~TestHookSearchRun()
{
    // The key thread captures this, so it must be stopped and joined before the object goes away.
    // The join can wait up to one key interval while the thread sleeps.
    m_stopKeys = true;
    if (m_keyThread.joinable()) {
        m_keyThread.join();
    }
}

void TestHookSearchRun::start()
{
    // Without all three widgets, no timer or thread is started. The caller gets the error at once
    // and the object deletes itself.
    if (m_view.isNull() || m_table.isNull() || m_searchBox.isNull()) {
        m_finished = true;
        m_done(QStringLiteral("error no results list"));
        deleteLater();
        return;
    }
    connect(m_view, &vellum::DocumentView::searchFinished, this, [this] {
        // Only the first finished search is timed.
        if (m_searchNs < 0) {
            m_searchNs = m_clock.nsecsElapsed();
        }
    });

    m_threadCpuStartNs = threadCpuNs();
    m_lastTickCpuNs = m_threadCpuStartNs;
    // The clock starts before Return is sent, so search_ms includes handling the key itself.
    m_clock.start();
    m_tickTimer = startTimer(kTickMs, Qt::PreciseTimer);
    // As typed and confirmed in the search box.
    m_searchBox->setFocus();
    m_searchBox->setText(m_text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_searchBox, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_searchBox, &release);
}

int TestHookSearchRun::listedRows() const
{
    return m_table.isNull() || m_table->model() == nullptr ? 0 : m_table->model()->rowCount();
}

int TestHookSearchRun::foundResults() const
{
    vellum::SearchModel* model = vellum::SearchModel::instance();
    return model->rowCount(model->findView(m_view));
}

void TestHookSearchRun::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_tickTimer) {
        QObject::timerEvent(event);
        return;
    }
    const qint64 now = m_clock.nsecsElapsed();
    // The stall is the gap beyond the expected 5 ms. For example, ticks at 5 ms and 25 ms give a
    // 15 ms stall.
    m_longestStallNs = qMax(m_longestStallNs, now - m_lastTickNs - qint64(kTickMs) * 1'000'000);
    m_lastTickNs = now;
    // Apart from the wall-clock stall, which on a busy machine also counts the time the thread waited
    // for a core: the work the loop did between two ticks.
    const qint64 cpu = threadCpuNs();
    m_longestBusyNs = qMax(m_longestBusyNs, cpu - m_lastTickCpuNs);
    m_lastTickCpuNs = cpu;
    // Ticks still delivered after finishing update only the stall and busy figures.
    if (m_finished) {
        return;
    }
    if (m_tab.isNull() || m_table.isNull() || m_view.isNull()) {
        finish(false);
        return;
    }

    const int listed = listedRows();
    // m_clicked makes sure the click and the key thread happen once per run.
    if (!m_clicked && listed > 0) {
        // The first result listed is clicked, which also gives the list the keyboard.
        m_clicked = true;
        const QRect row = m_table->visualRect(m_table->model()->index(0, 1));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent mouse(
                type, QPointF(row.center()), m_table->viewport()->mapToGlobal(row.center()), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_table->viewport(), &mouse);
        }
        m_table->setFocus();
        // Each wake-up time is the previous one plus the interval, so a late wake-up does not
        // shift the pace of later keys. postEvent hands ownership of the event to the queue.
        m_keyThread = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (!m_stopKeys) {
                next += std::chrono::milliseconds(m_keyIntervalMs);
                std::this_thread::sleep_until(next);
                if (m_stopKeys) {
                    break;
                }
                QCoreApplication::postEvent(this, new KeyPostEvent(m_clock.nsecsElapsed()));
            }
        });
    }
    // The run is complete only after the view reported searchFinished and the list shows as many
    // rows as the search model holds for this view.
    if (m_searchNs >= 0 && listed == foundResults()) {
        m_listedNs = now;
        finish(true);
    } else if (now > kLimitNs) {
        finish(false);
    }
}

void TestHookSearchRun::customEvent(QEvent* event)
{
    if (event->type() == KeyPostEvent::type()) {
        pressDown(static_cast<KeyPostEvent*>(event)->postedNs);
    }
}

void TestHookSearchRun::pressDown(qint64 postedNs)
{
    if (m_table.isNull()) {
        return;
    }
    // With no current row, rowBefore is -1, so the first Down that selects a row counts as moved.
    const QModelIndex before = m_table->currentIndex();
    const int rowBefore = before.row();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(m_table, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(m_table, &release);
    ++m_keys;
    if (m_table->currentIndex().row() != rowBefore) {
        ++m_keysMoved;
    }
    // The wait covers the time the event sat in the queue plus the handling of the Down key.
    m_longestKeyWaitNs = qMax(m_longestKeyWaitNs, m_clock.nsecsElapsed() - postedNs);
}

void TestHookSearchRun::finish(bool complete)
{
    m_finished = true;
    // The thread is joined before draining, so no key can be posted after the drain.
    m_stopKeys = true;
    if (m_keyThread.joinable()) {
        m_keyThread.join();
    }
    // Keys still queued count with their whole wait.
    QCoreApplication::sendPostedEvents(this, KeyPostEvent::type());
    const qint64 cpuNs = threadCpuNs() - m_threadCpuStartNs;
    const qint64 totalNs = m_clock.nsecsElapsed();
    killTimer(m_tickTimer);
    m_tickTimer = 0;

    const QString figures =
        QStringLiteral(
            "complete=%1 stall_ms=%2 key_wait_ms=%3 keys=%4 keys_moved=%5 search_ms=%6 "
            "listed_ms=%7 results=%8 listed=%9 main_cpu_ms=%10 elapsed_ms=%11 peak_rss_kib=%12 busy_ms=%13")
            .arg(complete ? 1 : 0)
            .arg(ms(m_longestStallNs), 0, 'f', 1)
            .arg(ms(m_longestKeyWaitNs), 0, 'f', 1)
            .arg(m_keys)
            .arg(m_keysMoved)
            .arg(ms(m_searchNs), 0, 'f', 1)
            .arg(ms(m_listedNs), 0, 'f', 1)
            .arg(m_view.isNull() ? -1 : foundResults())
            .arg(listedRows())
            .arg(ms(cpuNs), 0, 'f', 1)
            .arg(ms(totalNs), 0, 'f', 1)
            .arg(peakResidentKiB())
            .arg(ms(m_longestBusyNs), 0, 'f', 1);
    // The object is deleted only later from the event loop, so the callback may still run code
    // that reaches it.
    m_done(figures);
    deleteLater();
}
