#ifndef LEAF_TEST_SAVEHOLD_H
#define LEAF_TEST_SAVEHOLD_H

#include "view/savecopyjob.h"
#include "workerpools.h"

#include <QDir>
#include <QSemaphore>
#include <QStringList>

#include <atomic>

namespace leaftest {

// The files in folder, hidden ones too: a save's temporary counts as a file left behind.
inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Holds a save's worker at the first step after which bytes are written, until released or gone.
class SaveHold
{
public:
    SaveHold()
    {
        m_previous = vellum::SaveCopyJob::setStepHook([this](qint64 written, qint64) {
            if (written > 0 && m_armed.exchange(false)) {
                m_reached.release();
                m_released.acquire();
            }
        });
    }
    ~SaveHold()
    {
        release();
        vellum::WorkerPools::waitForDone();
        vellum::SaveCopyJob::setStepHook(m_previous);
    }
    SaveHold(const SaveHold&) = delete;
    SaveHold& operator=(const SaveHold&) = delete;

    // Whether the worker is held now; true once, from the GUI thread's ticks.
    bool reached() { return m_reached.tryAcquire(); }
    bool waitUntilHeld() { return m_reached.tryAcquire(1, 60000); }
    void release()
    {
        if (!m_releasedOnce.exchange(true)) {
            m_released.release();
        }
    }

private:
    vellum::SaveCopyJob::StepHook m_previous;
    std::atomic<bool> m_armed{true};
    std::atomic<bool> m_releasedOnce{false};
    QSemaphore m_reached;
    QSemaphore m_released;
};

} // namespace leaftest

#endif
