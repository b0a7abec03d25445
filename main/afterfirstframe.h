#ifndef AFTERFIRSTFRAME_H
#define AFTERFIRSTFRAME_H

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

// Work of the start that the first frame does not need waits here until the window's first frame is
// painted, then runs in the order queued, one piece per turn of the event loop so that input is served in
// between. Should the window never paint (a display that never maps it), the work runs after latestMs all
// the same. GUI thread only.
class AfterFirstFrame : public QObject
{
public:
    static constexpr int kLatestMs = 2000;

    // The program's own, for the main window; lives as long as the process.
    static AfterFirstFrame& ofProgram();

    explicit AfterFirstFrame(QObject* parent = nullptr, int latestMs = kLatestMs);

    // Queues work; once the first frame has passed, it runs at the next turn of the event loop.
    void run(std::function<void()> work);
    // Starts watching the window, which is about to be shown: work queued before waits for its first paint.
    void watch(QWidget* window);
    // Runs all work still held, in order, before returning: for a command that needs what it does.
    void finishNow();
    bool hasPassed() const { return m_passed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void passed();
    void runNext();

    const int m_latestMs;
    QPointer<QWidget> m_window;
    std::vector<std::function<void()>> m_queue;
    bool m_passed = false;
    bool m_running = false;
};

#endif // AFTERFIRSTFRAME_H
