#ifndef IDMDATETIME_H
#define IDMDATETIME_H

#include "dmfoundation2_global.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Drummel {

// A point in time with one-second resolution, as seconds since 1970-01-01 00:00 UTC.
class DMFOUNDATION2_EXPORT IDMDateTime
{
public:
    // Format of DataTimeFromFormatString when it is given an empty format (Qt's date format syntax).
    static const char* const DefaultFormat; // "yyyy-MM-dd HH:mm:ss"

    static std::shared_ptr<const IDMDateTime> Now();
    static std::shared_ptr<const IDMDateTime> DateTime(std::int64_t seconds);
    // Reads the text as a UTC time in the given format (QDateTime::fromString's syntax); null when the
    // text does not match it.
    static std::shared_ptr<const IDMDateTime> DataTimeFromFormatString(const std::string& text,
                                                                       const std::string& format);

    virtual std::int64_t ToSeconds() const = 0;
    // This time minus the other: positive when the other lies in the past of this one. A difference
    // beyond 64 bits gives the nearest 64-bit value.
    virtual std::int64_t SecondsBetween(const IDMDateTime& other) const = 0;
    // The UTC time in the given format (empty: DefaultFormat).
    virtual std::string ToString(const std::string& format) const = 0;

protected:
    ~IDMDateTime() = default;
};

} // namespace Drummel

#endif // IDMDATETIME_H
