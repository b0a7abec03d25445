#ifndef IDMSTRINGHELPER_H
#define IDMSTRINGHELPER_H

#include "dmfoundation2_global.h"

#include <string>
#include <vector>

namespace Drummel {

enum DMStringEncoding : int
{
    DMStringEncodingUTF8 = 0,
    DMStringEncodingLocal8Bit = 1, // the system's 8-bit encoding for file names and C interfaces
};

class DMFOUNDATION2_EXPORT IDMStringHelper
{
public:
    // The parts between the separators, in order, empty parts included ("" gives one empty part);
    // an empty separator gives the whole text as one part.
    static std::vector<std::string> Split(const std::string& text, const std::string& separator);
    // The UTF-8 text as a C string in the encoding, cut at the first NUL.
    static std::string ToCString(const std::string& text, int encoding);
};

} // namespace Drummel

#endif // IDMSTRINGHELPER_H
