#ifndef IDMLOGCONFIG_H
#define IDMLOGCONFIG_H

#include "dmfoundation2_global.h"
#include "idmerror.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Drummel {

class IDMData;

// The foundation log: one file a day, "<yyyy-MM-dd>.log" in the folder given to InitializeLogConfig,
// lines "<yyyy-MM-dd HH:mm:ss.zzz> <INFO|WARN|FATAL> [<thread>] <text>". Lines are written in order:
// information lines gather in a buffer for up to a second, a warning or fatal line is handed to the
// system at once with everything before it, and a fatal line is also synced to the disk; FlushBuffer
// puts everything written so far on the disk. Any thread may call any function at any time. Before
// InitializeLogConfig, lines go to the standard error output.
//
// A text is written on one line whatever it holds: line breaks, the other C0 and C1 controls, DEL,
// the line and paragraph separators and the bidirectional overrides and isolates become "\n", "\r",
// "\t", "\xHH" or "\uHHHH", and so do bytes that are no UTF-8. Before that, user information in it
// is hidden (Redacted).
//
// The day's file is only ever a regular file of the folder: anything else in its place (a link that
// leads out of the folder, a FIFO, a device, a folder) is renamed to "<name>.bad-<yyyyMMdd-HHmmss>",
// never written through, and a new file is made.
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
    // The last maxBytes bytes of a log file, from the first line that begins in them; null when the
    // path is no regular file of its folder under the rules above. Never blocks on what it finds.
    static std::shared_ptr<const IDMData> ReadTail(const std::string& path, std::size_t maxBytes);

    // An address as a log line or an error message may show it: without its user information (a
    // password among it), query and fragment. One that cannot be read as an address is not shown, nor
    // is one with an '@' but no host ("u:pw@host/x", "mailto:u:pw@host", "http:\\u:pw@host").
    static std::string Address(const std::string& address);
    // Free text as a log line or a message may show it: the user information of everything
    // address-like in it, with a scheme or without, replaced by "***" (credentialredaction.h says what
    // counts). Every line of the log passes it on its way to the file; a message shown to the user
    // or handed on as an error passes it where it is made.
    static std::string Redacted(const std::string& text);
};

} // namespace Drummel

#endif // IDMLOGCONFIG_H
