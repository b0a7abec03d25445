#ifndef RECORDINGINSTALLPROCESS_H
#define RECORDINGINSTALLPROCESS_H

#include "dmdispatchqueue.h"
#include "idminstallprocess.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <string>
#include <vector>

// An installer that records the images it is given, in place of the platform's:
//   auto installer = std::make_shared<RecordingInstallProcess>();
//   Drummel::IDMInstallProcess::SetShared(installer);
// By default it can install and, like a working installer, never reports back; it can be told to
// report a failure from a background thread, as a failing installer does.
class RecordingInstallProcess final : public Drummel::IDMInstallProcess
{
public:
    enum class Report
    {
        None,      // a working installer: it goes on by itself
        Failure,   // false and an empty path
        EmptyPath, // true but no path
    };

    struct Start
    {
        std::string imagePath;
        bool onMainThread = false;
    };

    RecordingInstallProcess(bool canInstall = true, Report report = Report::None)
        : m_canInstall(canInstall), m_report(report)
    {
    }

    bool CanInstall() const override { return m_canInstall; }

    void StartProcess(std::string imagePath, Completion completion) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_starts.push_back(
                {imagePath, QThread::currentThread() == QCoreApplication::instance()->thread()});
        }
        if (m_report == Report::None) {
            return;
        }
        const bool installed = m_report == Report::EmptyPath;
        Drummel::DMDispatchQueue::asyncGlobal([completion = std::move(completion), installed] {
            if (completion) {
                completion(installed, std::string());
            }
        });
    }

    std::vector<Start> starts() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts;
    }

private:
    const bool m_canInstall;
    const Report m_report;
    mutable std::mutex m_mutex;
    std::vector<Start> m_starts;
};

#endif // RECORDINGINSTALLPROCESS_H
