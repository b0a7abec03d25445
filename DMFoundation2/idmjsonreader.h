#ifndef IDMJSONREADER_H
#define IDMJSONREADER_H

#include "dmfoundation2_global.h"
#include "idmerror.h"

#include <memory>
#include <string>

namespace Drummel {

class IDMJsonValue;

class DMFOUNDATION2_EXPORT IDMJsonReader
{
public:
    // The JSON object in the text, or null when the text is no JSON or its top level is not an
    // object; the reason goes to *error when error is not null.
    static std::shared_ptr<IDMJsonValue> ReadJsonString(const std::string& text,
                                                        std::shared_ptr<const IDMError>* error);
};

} // namespace Drummel

#endif // IDMJSONREADER_H
