#ifndef DMCRASHWATCHSERVICEMAC_H
#define DMCRASHWATCHSERVICEMAC_H

#include "dmbaseservice_global.h"
#include "idmerror.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Drummel {

class IDMCrashwatchClient;

// Hands the program's crash reporting to the crash-report client: options, the log file as the
// scope's attachment, and fatal events.
class DMBASESERVICE_EXPORT DMCrashwatchServiceMac
{
public:
    // The attachment's bound: the log's last part of this size, read when an event is made.
    static const std::size_t kLogAttachmentBytes;

    // Starts the client with the key, app-hang tracking off and default personal data allowed, then
    // attaches the current log file: its last kLogAttachmentBytes as they are when an event is made
    // (for a fatal signal, when the next start collects its report). Always reports success.
    static std::shared_ptr<const IDMError> StartCrashwatchWith(const std::string& key);
    // Captures one event with the message and the single tag {"tag": tag}.
    static void Fatal(const std::string& tag, const std::string& message);

    // The client in use: our local one unless replaced. A null client restores the local one.
    static std::shared_ptr<IDMCrashwatchClient> Client();
    static void SetClient(std::shared_ptr<IDMCrashwatchClient> client);
};

} // namespace Drummel

#endif // DMCRASHWATCHSERVICEMAC_H
