/*
 * Implements IDMJsonValue over a QJsonObject held by value, with std::string keys on every
 * accessor; the object in m_object is the class's only state, and Copy and ToJsonString are
 * declared beside the typed getters and setters.
 */
#ifndef JSONOBJECTVALUE_H
#define JSONOBJECTVALUE_H

#include "idmjsonvalue.h"

#include <QJsonObject>

namespace Drummel {

class JsonObjectValue final : public IDMJsonValue
{
public:
    // Takes the object by value, so the caller can move its own object in.
    explicit JsonObjectValue(QJsonObject object);

    bool HasValue(const std::string& key) const override;
    int GetValueInt(const std::string& key) const override;
    std::string GetValueString(const std::string& key) const override;
    std::shared_ptr<const IDMData> GetData(const std::string& key) const override;
    DMJsonType GetValueType(const std::string& key) const override;
    void SetValueInt(const std::string& key, int value) override;
    void SetValueString(const std::string& key, const std::string& value) override;
    void SetData(const std::string& key, std::shared_ptr<const IDMData> value) override;
    std::shared_ptr<IDMJsonValue> Copy() const override;
    std::string ToJsonString() const override;

private:
    QJsonObject m_object;
};

} // namespace Drummel

#endif // JSONOBJECTVALUE_H
