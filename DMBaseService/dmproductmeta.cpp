#include "dmproductmeta.h"
#include "idmdata.h"
#include "idmfileprovider.h"
#include "idmjsonvalue.h"

namespace Drummel {
namespace {

const char* const kNameKey = "DMProductNameKey";
const char* const kPrettyNameKey = "DMProductPrettyNameKey";
const char* const kUUIDKey = "DMProductUUIDKey";
const char* const kVersionKey = "DMProductVersionKey";
const char* const kCopyrightKey = "DMProductCopyrightKey";
const char* const kIconDataKey = "DMProductIconDataKey";
const char* const kCompanyNameKey = "DMProductCompanyNameKey";
const char* const kHomeURLKey = "DMProductHomeURLKey";
const char* const kBuyURLKey = "DMProductBuyURLKey";
const char* const kSupportURLKey = "DMProductSupportURLKey";
const char* const kManualURLKey = "DMProductManualURLKey";
const char* const kFAQURLKey = "DMProductFAQURLKey";
const char* const kDownloadURLKey = "DMProductDownloadURLKey";

} // namespace

DMProductMeta::DMProductMeta(const std::string& productId) : m_json(IDMJsonValue::JsonValueNull())
{
    m_json->SetValueString(kUUIDKey, productId);
}

void DMProductMeta::SetupMetaData() {}

std::string DMProductMeta::GetName() const
{
    return IDMFileProvider::GetApplicationName();
}

std::string DMProductMeta::GetPrettyName() const
{
    return m_json->GetValueString(kPrettyNameKey);
}

std::string DMProductMeta::GetUUID() const
{
    return m_json->GetValueString(kUUIDKey);
}

std::string DMProductMeta::GetVersion() const
{
    return m_json->GetValueString(kVersionKey);
}

std::string DMProductMeta::GetCopyright() const
{
    return m_json->GetValueString(kCopyrightKey);
}

std::shared_ptr<const IDMData> DMProductMeta::GetIconData() const
{
    return m_json->GetData(kIconDataKey);
}

std::string DMProductMeta::GetCompanyName() const
{
    return m_json->GetValueString(kCompanyNameKey);
}

std::string DMProductMeta::GetHomeURL() const
{
    return m_json->GetValueString(kHomeURLKey);
}

std::string DMProductMeta::GetBuyURL() const
{
    return m_json->GetValueString(kBuyURLKey);
}

std::string DMProductMeta::GetSupportURL() const
{
    return m_json->GetValueString(kSupportURLKey);
}

std::string DMProductMeta::GetManualURL() const
{
    return m_json->GetValueString(kManualURLKey);
}

std::string DMProductMeta::GetFAQURL() const
{
    return m_json->GetValueString(kFAQURLKey);
}

std::string DMProductMeta::GetDownloadURL() const
{
    return m_json->GetValueString(kDownloadURLKey);
}

void DMProductMeta::SetName(const std::string& value)
{
    m_json->SetValueString(kNameKey, value);
}

void DMProductMeta::SetPrettyName(const std::string& value)
{
    m_json->SetValueString(kPrettyNameKey, value);
}

void DMProductMeta::SetUUID(const std::string& value)
{
    m_json->SetValueString(kUUIDKey, value);
}

void DMProductMeta::SetVersion(const std::string& value)
{
    m_json->SetValueString(kVersionKey, value);
}

void DMProductMeta::SetCopyright(const std::string& value)
{
    m_json->SetValueString(kCopyrightKey, value);
}

void DMProductMeta::SetIconData(std::shared_ptr<const IDMData> value)
{
    m_json->SetData(kIconDataKey, std::move(value));
}

void DMProductMeta::SetCompanyName(const std::string& value)
{
    m_json->SetValueString(kCompanyNameKey, value);
}

void DMProductMeta::SetHomeURL(const std::string& value)
{
    m_json->SetValueString(kHomeURLKey, value);
}

void DMProductMeta::SetBuyURL(const std::string& value)
{
    m_json->SetValueString(kBuyURLKey, value);
}

void DMProductMeta::SetSupportURL(const std::string& value)
{
    m_json->SetValueString(kSupportURLKey, value);
}

void DMProductMeta::SetManualURL(const std::string& value)
{
    m_json->SetValueString(kManualURLKey, value);
}

void DMProductMeta::SetFAQURL(const std::string& value)
{
    m_json->SetValueString(kFAQURLKey, value);
}

void DMProductMeta::SetDownloadURL(const std::string& value)
{
    m_json->SetValueString(kDownloadURLKey, value);
}

std::shared_ptr<IDMProductMeta> DMProductMeta::Clone() const
{
    auto clone = std::make_shared<DMProductMeta>(GetUUID());
    clone->m_json = m_json->Copy();
    return clone;
}

} // namespace Drummel
