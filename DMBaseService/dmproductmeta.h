#ifndef DMPRODUCTMETA_H
#define DMPRODUCTMETA_H

#include "idmproductmeta.h"

namespace Drummel {

class IDMJsonValue;

// Keeps every field as one member of a JSON object, under a key that is the field's key name
// ("DMProductVersionKey" for the version). Unset fields read as the empty text, the icon as null.
class DMBASESERVICE_EXPORT DMProductMeta : public IDMProductMeta
{
public:
    explicit DMProductMeta(const std::string& productId);

    void SetupMetaData();

    std::string GetName() const override;
    std::string GetPrettyName() const override;
    std::string GetUUID() const override;
    std::string GetVersion() const override;
    std::string GetCopyright() const override;
    std::shared_ptr<const IDMData> GetIconData() const override;
    std::string GetCompanyName() const override;
    std::string GetHomeURL() const override;
    std::string GetBuyURL() const override;
    std::string GetSupportURL() const override;
    std::string GetManualURL() const override;
    std::string GetFAQURL() const override;
    std::string GetDownloadURL() const override;

    void SetName(const std::string& value) override;
    void SetPrettyName(const std::string& value) override;
    void SetUUID(const std::string& value) override;
    void SetVersion(const std::string& value) override;
    void SetCopyright(const std::string& value) override;
    void SetIconData(std::shared_ptr<const IDMData> value) override;
    void SetCompanyName(const std::string& value) override;
    void SetHomeURL(const std::string& value) override;
    void SetBuyURL(const std::string& value) override;
    void SetSupportURL(const std::string& value) override;
    void SetManualURL(const std::string& value) override;
    void SetFAQURL(const std::string& value) override;
    void SetDownloadURL(const std::string& value) override;

    std::shared_ptr<IDMProductMeta> Clone() const override;

private:
    std::shared_ptr<IDMJsonValue> m_json;
};

} // namespace Drummel

#endif // DMPRODUCTMETA_H
