#ifndef LEAF_TEST_GLOBALPOOLHOLD_H
#define LEAF_TEST_GLOBALPOOLHOLD_H

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

namespace leaftest {

// Keeps every thread of Qt's global pool busy for as long as it lives, as document work once did: Qt's
// raster engine splits large paints across that pool and waits for it. Each thread goes at most after a
// minute, so a test that forgets it fails instead of hanging.
class GlobalPoolHold
{
public:
    GlobalPoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_release.tryAcquire(1, 60000);
            });
        }
        m_holding = m_started.tryAcquire(m_threads, 10000);
    }
    ~GlobalPoolHold()
    {
        m_release.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

    // Every thread of the pool runs a held task.
    bool holding() const { return m_holding; }

private:
    Q_DISABLE_COPY_MOVE(GlobalPoolHold)

    const int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_holding = false;
};

} // namespace leaftest

#endif // LEAF_TEST_GLOBALPOOLHOLD_H
