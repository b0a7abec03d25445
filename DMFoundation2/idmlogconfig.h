#ifndef IDMLOGCONFIG_H
#define IDMLOGCONFIG_H

#include "dmfoundation2_global.h"
#include "idmerror.h"

#include <memory>
#include <string>

namespace Drummel {

// The foundation log: one file a day, "<yyyy-MM-dd>.log" in the folder given to InitializeLogConfig,
// lines "<yyyy-MM-dd HH:mm:ss.zzz> <INFO|WARN|FATAL> [<thread>] <text>". Lines are buffered and
// written in order; FlushBuffer puts everything written so far on the disk. Any thread may call any
// function at any time. Before InitializeLogConfig, lines go to the standard error output.
class DMFOUNDATION2_EXPORT IDMLogConfig
{
public:
    // Creates the folder when needed; the first call into the foundation.
    static std::shared_ptr<const IDMError> InitializeLogConfig(const std::string& folder);

    static void Info(const std::string& text);
    static void Warning(const std::string& text);
    static void Fatal(const std::string& text);
    // Format forms: the format must be the program's own text, never outside text.
    static void Fatal(const char* format, ...) DM_PRINTF_FORMAT(1, 2);
    // An information line.
    static void Printf(const char* format, ...) DM_PRINTF_FORMAT(1, 2);

    // Writes the buffer and waits until the file's data is on the disk. Does not abort anything.
    static void FlushBuffer();
    // Today's log file (the one the next line goes to); empty before InitializeLogConfig.
    static std::string GetLogPathFile();
};

} // namespace Drummel

#endif // IDMLOGCONFIG_H
