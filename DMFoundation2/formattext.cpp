/*
 * Formats printf-style arguments into a std::string in two passes: one measures the length, the
 * other writes the text.
 */
#include "formattext.h"

#include <cstdio>
#include <vector>

namespace Drummel {

std::string formatText(const char* format, va_list args)
{
    if (!format) {
        return {};
    }
    va_list measure;
    // The measuring pass uses up its list, so args stays unused for the write.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace Drummel
