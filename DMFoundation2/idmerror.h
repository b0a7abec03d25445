#ifndef IDMERROR_H
#define IDMERROR_H

#include "dmfoundation2_global.h"

#include <memory>
#include <string>

namespace Drummel {

// Error codes of the foundation. Other libraries may use codes of their own (such as -1).
enum DMErrorCode : int
{
    DMErrorCodeSucceed = 0,
    DMErrorCodeCancelled = 1,
    DMErrorCodeTimedOut = 2,        // no bytes moved for the whole time-out, or a time limit passed
    DMErrorCodeNetwork = 3,         // connection, TLS or protocol failure
    DMErrorCodeHTTPStatus = 4,      // the server answered with a status other than 200 (or a redirect)
    DMErrorCodeAddressRefused = 5,  // an address or redirect that the transfer policy does not allow
    DMErrorCodeFile = 6,            // a file or folder could not be read, written, created or removed
    DMErrorCodeInvalidArgument = 7, // a call that cannot work with what it was given
    DMErrorCodeUnavailable = 8,     // no application object, or it has already ended
    DMErrorCodeTooLarge = 9,        // an answer bigger than the fetch or the download accepts
    DMErrorCodeNoTransfers = 10,    // libcurl cannot be loaded here: no transfer can be made at all
    DMErrorCodeCallback = 11,       // a callback of the caller threw; the transfer was stopped
};

// An immutable error record. Succeed() is true for the code DMErrorCodeSucceed: fallible calls return
// a success record as well, so a caller may test either for null or for Succeed(). The message keeps
// no user information of an address in it (IDMLogConfig::Redacted): callers log it and show it.
class DMFOUNDATION2_EXPORT IDMError
{
public:
    // The message is printf-formatted; pass outside text (a server's answer, a file name) through the
    // overload below, never as the format.
    static std::shared_ptr<const IDMError> MallocError(const char* file, int line, const char* function,
                                                       int code, const char* shortName, const char* format,
                                                       ...) DM_PRINTF_FORMAT(6, 7);
    static std::shared_ptr<const IDMError> MallocError(const char* file, int line, const char* function,
                                                       int code, const char* shortName,
                                                       const std::string& message);

    virtual bool Succeed() const = 0;
    virtual int Code() const = 0;
    virtual std::string Message() const = 0;
    virtual std::string ShortName() const = 0;
    virtual std::string File() const = 0;
    virtual int Line() const = 0;
    virtual std::string Function() const = 0;

protected:
    ~IDMError() = default;
};

} // namespace Drummel

#endif // IDMERROR_H
