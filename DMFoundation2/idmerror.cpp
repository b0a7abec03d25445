/*
 * Builds immutable error records. Both factories end in the DMError constructor, which maps null
 * file, function and short-name pointers to empty text and passes the message through
 * redactCredentials, so every message is redacted whichever overload made it. The variadic factory
 * formats its arguments into text first and then follows the same path.
 */
#include "idmerror.h"
#include "credentialredaction.h"
#include "formattext.h"

#include <cstdarg>

namespace Drummel {
namespace {

class DMError final : public IDMError
{
public:
    DMError(const char* file, int line, const char* function, int code, const char* shortName,
            std::string message)
        : m_file(file ? file : ""), m_line(line), m_function(function ? function : ""), m_code(code),
          m_shortName(shortName ? shortName : ""), m_message(redactCredentials(message))
    {
    }

    // Success depends on the code alone: a record with DMErrorCodeSucceed succeeds whatever its
    // message says.
    bool Succeed() const override { return m_code == DMErrorCodeSucceed; }
    int Code() const override { return m_code; }
    std::string Message() const override { return m_message; }
    std::string ShortName() const override { return m_shortName; }
    std::string File() const override { return m_file; }
    int Line() const override { return m_line; }
    std::string Function() const override { return m_function; }

private:
    const std::string m_file;
    const int m_line;
    const std::string m_function;
    const int m_code;
    const std::string m_shortName;
    const std::string m_message;
};

} // namespace

std::shared_ptr<const IDMError> IDMError::MallocError(const char* file, int line, const char* function,
                                                      int code, const char* shortName, const char* format,
                                                      ...)
{
    // The va_list is valid only inside this call, so it is consumed by formatText and ended before
    // the record is built.
    va_list args;
    va_start(args, format);
    std::string message = formatText(format, args);
    va_end(args);
    return std::make_shared<DMError>(file, line, function, code, shortName, std::move(message));
}

std::shared_ptr<const IDMError> IDMError::MallocError(const char* file, int line, const char* function,
                                                      int code, const char* shortName,
                                                      const std::string& message)
{
    return std::make_shared<DMError>(file, line, function, code, shortName, message);
}

} // namespace Drummel
