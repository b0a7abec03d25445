/*
 * Implements the JSON object interface over a QJsonObject held by value. Getters look the key up
 * and fall back to 0, empty text or null when the member is missing or of another type; setters
 * insert or replace. Byte buffers are stored as Base64 strings: SetData writes them and GetData
 * decodes them.
 */
#include "idmjsonvalue.h"
#include "idmdata.h"
#include "jsonobjectvalue.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace Drummel {

JsonObjectValue::JsonObjectValue(QJsonObject object) : m_object(std::move(object)) {}

bool JsonObjectValue::HasValue(const std::string& key) const
{
    return m_object.contains(QString::fromStdString(key));
}

int JsonObjectValue::GetValueInt(const std::string& key) const
{
    const QJsonValue value = m_object.value(QString::fromStdString(key));
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // The range test keeps the cast defined: 3e9 and 2.5 both read 0, while 42.0 reads 42.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(number);
}

std::string JsonObjectValue::GetValueString(const std::string& key) const
{
    // toString on a missing or non-string member gives an empty QString, so the result is "".
    return m_object.value(QString::fromStdString(key)).toString().toStdString();
}

std::shared_ptr<const IDMData> JsonObjectValue::GetData(const std::string& key) const
{
    const QJsonValue value = m_object.value(QString::fromStdString(key));
    if (!value.isString()) {
        return nullptr;
    }
    // AbortOnBase64DecodingErrors makes any stray character fail the decode instead of being
    // skipped. Latin-1 conversion suffices because valid Base64 is ASCII.
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The result converts to false on failure, so malformed text reads as a null buffer, just like
    // a missing key.
    if (!decoded) {
        return nullptr;
    }
    return IDMData::MallocData(decoded.decoded.toStdString());
}

DMJsonType JsonObjectValue::GetValueType(const std::string& key) const
{
    switch (m_object.value(QString::fromStdString(key)).type()) {
    case QJsonValue::Null:
        return DMJsonTypeNull;
    case QJsonValue::Bool:
        return DMJsonTypeBool;
    case QJsonValue::Double:
        return DMJsonTypeNumber;
    case QJsonValue::String:
        return DMJsonTypeString;
    case QJsonValue::Array:
        return DMJsonTypeArray;
    case QJsonValue::Object:
        return DMJsonTypeObject;
    // value() gives Undefined for a missing key, which is why this case maps to DMJsonTypeMissing.
    case QJsonValue::Undefined:
        break;
    }
    return DMJsonTypeMissing;
}

void JsonObjectValue::SetValueInt(const std::string& key, int value)
{
    m_object.insert(QString::fromStdString(key), value);
}

void JsonObjectValue::SetValueString(const std::string& key, const std::string& value)
{
    m_object.insert(QString::fromStdString(key), QString::fromStdString(value));
}

void JsonObjectValue::SetData(const std::string& key, std::shared_ptr<const IDMData> value)
{
    // Removing the member keeps the round trip consistent: GetData then reads null back.
    if (!value) {
        m_object.remove(QString::fromStdString(key));
        return;
    }
    // Base64 and then Latin-1 text is the exact inverse of the decode in GetData.
    const QByteArray bytes(value->Bytes(), static_cast<qsizetype>(value->Length()));
    m_object.insert(QString::fromStdString(key), QString::fromLatin1(bytes.toBase64()));
}

std::shared_ptr<IDMJsonValue> JsonObjectValue::Copy() const
{
    // QJsonObject copies share their data until one of them is written, which then detaches: to every
    // observer that is a deep copy.
    return std::make_shared<JsonObjectValue>(m_object);
}

std::string JsonObjectValue::ToJsonString() const
{
    return QJsonDocument(m_object).toJson(QJsonDocument::Compact).toStdString();
}

std::shared_ptr<IDMJsonValue> IDMJsonValue::JsonValueNull()
{
    // The object starts empty, so GetValueType reports DMJsonTypeMissing for every key.
    return std::make_shared<JsonObjectValue>(QJsonObject());
}

} // namespace Drummel
