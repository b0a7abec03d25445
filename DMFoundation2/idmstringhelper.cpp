/*
 * Splits text on a separator and converts UTF-8 text to C-string form, re-encoding it into the
 * local 8-bit encoding through QString when asked.
 */
#include "idmstringhelper.h"

#include <QString>

namespace Drummel {

std::vector<std::string> IDMStringHelper::Split(const std::string& text, const std::string& separator)
{
    if (separator.empty()) {
        return {text};
    }
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        // The search resumes after each match, so "a,,b" split on "," gives "a", "", "b", and a
        // trailing separator leaves a final empty part.
        const std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

std::string IDMStringHelper::ToCString(const std::string& text, int encoding)
{
    // Without a NUL, find gives npos and substr keeps the whole text.
    const std::string cut = text.substr(0, text.find('\0'));
    if (encoding == DMStringEncodingLocal8Bit) {
        return QString::fromStdString(cut).toLocal8Bit().toStdString();
    }
    return cut;
}

} // namespace Drummel
