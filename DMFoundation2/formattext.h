#ifndef FORMATTEXT_H
#define FORMATTEXT_H

#include <cstdarg>
#include <string>

namespace Drummel {

// printf formatting into a std::string: empty for a null format or a formatting failure.
std::string formatText(const char* format, va_list args);

} // namespace Drummel

#endif // FORMATTEXT_H
