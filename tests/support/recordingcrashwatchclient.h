/*
 * Stands in for the crash-report client and records what it is handed under one mutex, so tests
 * may read it from any thread. Start() records the options its callback fills and resets the
 * scope, so attachments() shows only what ConfigureScope() calls added since the last start.
 * CaptureEvent() stores each event and returns an identifier built from the event count.
 */
#ifndef RECORDINGCRASHWATCHCLIENT_H
#define RECORDINGCRASHWATCHCLIENT_H

#include "idmcrashwatchclient.h"

#include <mutex>
#include <vector>

// A crash-report client that records what it is given, in place of the local client:
//   auto client = std::make_shared<RecordingCrashwatchClient>();
//   Drummel::DMCrashwatchServiceMac::SetClient(client);
class RecordingCrashwatchClient final : public Drummel::IDMCrashwatchClient
{
public:
    void Start(const std::function<void(Drummel::DMCrashwatchOptions&)>& configure) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Drummel::DMCrashwatchOptions options;
        // configure runs with the lock held; a callback that calls back into this client would
        // wait on the lock for good.
        configure(options);
        m_starts.push_back(options);
        m_scope = Drummel::DMCrashwatchScope();
    }

    void ConfigureScope(const std::function<void(Drummel::DMCrashwatchScope&)>& configure) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        configure(m_scope);
    }

    std::string CaptureEvent(const Drummel::DMCrashwatchEvent& event) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        // The second event captured gets "event2".
        return "event" + std::to_string(m_events.size());
    }

    // The options of every start, in order.
    std::vector<Drummel::DMCrashwatchOptions> starts() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A copy is returned, so the caller keeps no reference into state that the lock guards.
        return m_starts;
    }
    std::vector<Drummel::DMCrashwatchAttachment> attachments() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_scope.Attachments();
    }
    std::vector<Drummel::DMCrashwatchEvent> events() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Drummel::DMCrashwatchOptions> m_starts;
    Drummel::DMCrashwatchScope m_scope;
    std::vector<Drummel::DMCrashwatchEvent> m_events;
};

#endif // RECORDINGCRASHWATCHCLIENT_H
