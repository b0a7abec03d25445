#ifndef DMCRASHWATCHLOCALCLIENT_H
#define DMCRASHWATCHLOCALCLIENT_H

#include "idmcrashwatchclient.h"

#include <mutex>

namespace Drummel {

// Our own crash-report client. It keeps everything on this computer, in the crash-report folder
// (IDMCrashwatchService::GetCrashwatchdb()), and sends nothing:
// - each captured event becomes "<id>.json", with the scope's attachments beside it as
//   "<id>.attachment<n>" (one that reads its content anew is read then);
// - a fatal signal writes "<seconds>-<pid>.crash" with the signal and a backtrace, using only
//   async-signal-safe calls; the next start turns it into an event "<id>.json" with the backtrace and
//   the scope's attachments, once the scope is first configured after Start. A "<seconds>-<pid>.crashing"
//   that a crash left unfinished is removed then when it is older than a day.
// Every thread started by Start's caller or through IDMThreadSignalStack has a signal stack of its own,
// so that a stack overflow there is reported too.
class DMCrashwatchLocalClient final : public IDMCrashwatchClient
{
public:
    void Start(const std::function<void(DMCrashwatchOptions&)>& configure) override;
    void ConfigureScope(const std::function<void(DMCrashwatchScope&)>& configure) override;
    // Empty before Start, or when the event could not be written.
    std::string CaptureEvent(const DMCrashwatchEvent& event) override;

private:
    std::mutex m_mutex; // guards the members below
    bool m_started = false;
    bool m_reportsPending = false; // earlier runs' reports wait for the scope's attachments
    DMCrashwatchOptions m_options;
    DMCrashwatchScope m_scope;
    std::string m_folder;
};

} // namespace Drummel

#endif // DMCRASHWATCHLOCALCLIENT_H
