#ifndef IDMCRASHWATCHSERVICE_H
#define IDMCRASHWATCHSERVICE_H

#include "dmbaseservice_global.h"
#include "idmerror.h"

#include <cstdarg>
#include <memory>
#include <string>

namespace Drummel {

// Crash reporting for the program. Reports are kept on this computer, in GetCrashwatchdb(); nothing
// is sent anywhere.
class DMBASESERVICE_EXPORT IDMCrashwatchService
{
public:
    // Starts crash reporting once, after the foundation log is configured. Always reports success,
    // also for an empty key.
    static std::shared_ptr<const IDMError> StartCrashwatchWith(const std::string& key);
    // Crash reporting ends with the process; this does nothing.
    static void EndCrashwatch();

    // A fatal event with the message (an empty one too) and the tag.
    static void Fatal(const std::string& tag, const std::string& message);
    // The formatted text; nothing for a null format or an empty or failed formatting.
    static void Fatal(const std::string& tag, const char* format, ...) DM_PRINTF_FORMAT(2, 3);
    static void Fatal(const std::string& tag, const char* format, va_list args) DM_PRINTF_FORMAT(2, 0);
    // The error's text as it is, never read as a format; nothing for a null error or an empty text.
    static void Fatal(const std::string& tag, std::shared_ptr<const IDMError> error);

    // "crashwatchdb" in the foundation's temporary folder, created when missing.
    static std::string GetCrashwatchdb();
};

} // namespace Drummel

#endif // IDMCRASHWATCHSERVICE_H
