#ifndef IDMDATA_H
#define IDMDATA_H

#include "dmfoundation2_global.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Drummel {

// An immutable byte buffer (an answer's body, an icon).
class DMFOUNDATION2_EXPORT IDMData
{
public:
    static std::shared_ptr<const IDMData> MallocData(const void* bytes, std::size_t length);
    static std::shared_ptr<const IDMData> MallocData(std::string bytes);

    virtual const char* Bytes() const = 0;
    virtual std::size_t Length() const = 0;
    // The bytes as they are, in a std::string (UTF-8 for a text body).
    virtual std::string ToString() const = 0;

protected:
    ~IDMData() = default;
};

} // namespace Drummel

#endif // IDMDATA_H
