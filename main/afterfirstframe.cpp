/*
 * Holds start-up work until a watched window's first paint, or until latestMs after watch(),
 * whichever comes first. After that, queued work runs in order, one piece per zero-time timer
 * turn. m_running keeps to a single chain of runNext calls; finishNow runs the rest at once.
 */
#include "afterfirstframe.h"

#include "startuptrace.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

AfterFirstFrame& AfterFirstFrame::ofProgram()
{
    // Never deleted: work may be queued before the window exists and after it is gone.
    static auto* s_program = new AfterFirstFrame();
    return *s_program;
}

AfterFirstFrame::AfterFirstFrame(QObject* parent, int latestMs) : QObject(parent), m_latestMs(latestMs) {}

void AfterFirstFrame::run(std::function<void()> work)
{
    m_queue.push_back(std::move(work));
    // Before the frame has passed, work only waits in the queue.
    if (m_passed && !m_running) {
        m_running = true;
        QTimer::singleShot(0, this, &AfterFirstFrame::runNext);
    }
}

void AfterFirstFrame::watch(QWidget* window)
{
    // Only the first window is watched; later calls do nothing.
    if (m_passed || m_window != nullptr || window == nullptr) {
        return;
    }
    m_window = window;
    window->installEventFilter(this);
    // This timer also fires after an earlier paint; passed() then returns at once.
    QTimer::singleShot(m_latestMs, this, &AfterFirstFrame::passed);
}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_window) {
        watched->removeEventFilter(this);
        // Queued: the frame is on its way to the screen once this paint and its flush are done.
        QTimer::singleShot(0, this, &AfterFirstFrame::passed);
    }
    return false;
}

void AfterFirstFrame::passed()
{
    if (m_passed) {
        return;
    }
    m_passed = true;
    if (m_window != nullptr) {
        m_window->removeEventFilter(this);
    }
    StartupTrace::mark("first frame passed");
    if (!m_queue.empty() && !m_running) {
        m_running = true;
        QTimer::singleShot(0, this, &AfterFirstFrame::runNext);
    }
}

void AfterFirstFrame::finishNow()
{
    passed();
    // A runNext still scheduled later finds the queue empty and clears m_running.
    while (!m_queue.empty()) {
        std::function<void()> work = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        work();
    }
}

void AfterFirstFrame::runNext()
{
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    std::function<void()> work = std::move(m_queue.front());
    m_queue.erase(m_queue.begin());
    work();
    QTimer::singleShot(0, this, &AfterFirstFrame::runNext);
}
