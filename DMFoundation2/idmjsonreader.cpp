/*
 * Parses UTF-8 text into a shared JsonObjectValue and reports through an optional error slot. A
 * parse failure and a valid document whose top level is an array or scalar both give null.
 */
#include "idmjsonreader.h"
#include "idmerror.h"
#include "jsonobjectvalue.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace Drummel {

std::shared_ptr<IDMJsonValue> IDMJsonReader::ReadJsonString(const std::string& text,
                                                            std::shared_ptr<const IDMError>* error)
{
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &parseError);
    // Both failures share one error code, and only the reason text tells them apart: "[1,2]"
    // parses without error but fails isObject.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error) {
            const std::string reason = parseError.error != QJsonParseError::NoError
                                           ? parseError.errorString().toStdString()
                                           : std::string("the top level is not an object");
            *error = IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeInvalidArgument, "NoJSON",
                                           "no JSON object: " + reason);
        }
        return nullptr;
    }
    // The slot is also written on success, so a caller that reuses it never sees a stale failure.
    if (error) {
        *error = IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeSucceed, "Succeed",
                                       std::string("Operation was succeed"));
    }
    return std::make_shared<JsonObjectValue>(document.object());
}

} // namespace Drummel
