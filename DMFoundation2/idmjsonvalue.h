#ifndef IDMJSONVALUE_H
#define IDMJSONVALUE_H

#include "dmfoundation2_global.h"
#include "idmdata.h"

#include <memory>
#include <string>

namespace Drummel {

enum DMJsonType : int
{
    DMJsonTypeMissing = 0,
    DMJsonTypeNull = 1,
    DMJsonTypeBool = 2,
    DMJsonTypeNumber = 3,
    DMJsonTypeString = 4,
    DMJsonTypeArray = 5,
    DMJsonTypeObject = 6,
};

// A JSON object. Reads of a missing key, or of a member of another type, give 0, the empty text or
// null. Concurrent const reads are safe; a write needs the caller's exclusive access.
class DMFOUNDATION2_EXPORT IDMJsonValue
{
public:
    // A new empty object.
    static std::shared_ptr<IDMJsonValue> JsonValueNull();

    virtual bool HasValue(const std::string& key) const = 0;
    // A JSON number that is a whole number within 32 bits; anything else reads 0.
    virtual int GetValueInt(const std::string& key) const = 0;
    virtual std::string GetValueString(const std::string& key) const = 0;
    // Byte buffers are kept as Base64 text members, so the object stays plain JSON.
    virtual std::shared_ptr<const IDMData> GetData(const std::string& key) const = 0;
    // What the member holds, so that a reader can tell a member of another type from a missing one.
    virtual DMJsonType GetValueType(const std::string& key) const = 0;

    virtual void SetValueInt(const std::string& key, int value) = 0;
    virtual void SetValueString(const std::string& key, const std::string& value) = 0;
    // A null buffer removes the member.
    virtual void SetData(const std::string& key, std::shared_ptr<const IDMData> value) = 0;

    // A copy that shares nothing observable with this object.
    virtual std::shared_ptr<IDMJsonValue> Copy() const = 0;
    // Compact JSON text of the object.
    virtual std::string ToJsonString() const = 0;

protected:
    ~IDMJsonValue() = default;
};

} // namespace Drummel

#endif // IDMJSONVALUE_H
