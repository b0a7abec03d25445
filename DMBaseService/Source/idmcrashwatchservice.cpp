/*
 * Implements the crash-watch calls as static forwarders to DMCrashwatchServiceMac, and every Fatal
 * overload that passes its checks ends in one finished message string. The variadic form packs its
 * arguments into a va_list for the va_list form, which formats them. GetCrashwatchdb builds the
 * report folder's path under the temporary path and creates the folder when it is missing.
 */
#include "idmcrashwatchservice.h"
#include "dmcrashwatchservicemac.h"
#include "idmfileprovider.h"

#include <cstdio>
#include <vector>

namespace Drummel {

std::shared_ptr<const IDMError> IDMCrashwatchService::StartCrashwatchWith(const std::string& key)
{
    DMCrashwatchServiceMac::StartCrashwatchWith(key);
    return IDMError::MallocError(__FILE__, __LINE__, "StartCrashwatchWith", DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed"));
}

void IDMCrashwatchService::EndCrashwatch() {}

void IDMCrashwatchService::Fatal(const std::string& tag, const std::string& message)
{
    DMCrashwatchServiceMac::Fatal(tag, message);
}

void IDMCrashwatchService::Fatal(const std::string& tag, const char* format, ...)
{
    if (!format) {
        return;
    }
    va_list args;
    va_start(args, format);
    Fatal(tag, format, args);
    va_end(args);
}

void IDMCrashwatchService::Fatal(const std::string& tag, const char* format, va_list args)
{
    if (!format) {
        return;
    }
    // Measuring uses up a va_list, so a copy is measured and the original stays for the real
    // formatting; a null buffer of size zero makes vsnprintf only return the length.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return;
    }
    // One more byte for the terminating NUL: a length of 5 gives 6 chars, of which the string
    // takes 5.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    DMCrashwatchServiceMac::Fatal(tag, std::string(buffer.data(), static_cast<std::size_t>(length)));
}

void IDMCrashwatchService::Fatal(const std::string& tag, std::shared_ptr<const IDMError> error)
{
    if (!error) {
        return;
    }
    const std::string message = error->Message();
    if (message.empty()) {
        return;
    }
    DMCrashwatchServiceMac::Fatal(tag, message);
}

std::string IDMCrashwatchService::GetCrashwatchdb()
{
    const std::string path =
        IDMFileProvider::AppendPathComponent(IDMFileProvider::GetTmpPath(), "crashwatchdb");
    if (!IDMFileProvider::PathFileExist(path)) {
        IDMFileProvider::CreateDir(path);
    }
    return path;
}

} // namespace Drummel
