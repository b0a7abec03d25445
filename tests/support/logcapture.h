#ifndef LEAF_TEST_LOGCAPTURE_H
#define LEAF_TEST_LOGCAPTURE_H

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace leaftest {

// Collects the lines of the Qt log while it lives, from whatever thread writes them. With a lock given,
// also counts the lines written while some thread held that lock.
class LogCapture
{
public:
    explicit LogCapture(QMutex* lock = nullptr) : m_lock(lock)
    {
        s_capture = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            LogCapture* capture = s_capture;
            bool underLock = false;
            if (capture->m_lock != nullptr) {
                underLock = !capture->m_lock->tryLock();
                if (!underLock) {
                    capture->m_lock->unlock();
                }
            }
            const std::lock_guard<std::mutex> guard(capture->m_mutex);
            capture->m_lines.append(message);
            capture->m_linesUnderLock += underLock ? 1 : 0;
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_capture = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines(const QString& containing) const
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines.filter(containing);
    }
    int linesUnderLock() const
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_linesUnderLock;
    }

private:
    static inline LogCapture* s_capture = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex* const m_lock;
    mutable std::mutex m_mutex;
    QStringList m_lines;
    int m_linesUnderLock = 0;
};

} // namespace leaftest

#endif // LEAF_TEST_LOGCAPTURE_H
