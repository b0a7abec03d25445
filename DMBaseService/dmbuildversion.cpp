#include "dmbuildversion.h"
#include "idmappsettings.h"

namespace Drummel {
namespace {

const char* const kSkipVersionKey = "DMSkipVersionKey";

} // namespace

std::string DMBuildVersion::Version() const
{
    return m_version;
}

std::string DMBuildVersion::UpdateText() const
{
    return m_updateText;
}

std::shared_ptr<const IDMDateTime> DMBuildVersion::PublishDate() const
{
    return m_publishDate;
}

std::string DMBuildVersion::DownloadUrl() const
{
    return m_downloadUrl;
}

bool DMBuildVersion::IsSkiped() const
{
    return IDMAppSettings::Shared()->GetString(kSkipVersionKey) == m_version;
}

void DMBuildVersion::SkipThisVersion() const
{
    const auto settings = IDMAppSettings::Shared();
    settings->SetString(m_version, kSkipVersionKey);
    settings->Save();
}

void DMBuildVersion::SetVersion(std::string version)
{
    m_version = std::move(version);
}

void DMBuildVersion::SetUpdateText(std::string text)
{
    m_updateText = std::move(text);
}

void DMBuildVersion::SetPublishDate(std::shared_ptr<const IDMDateTime> date)
{
    m_publishDate = std::move(date);
}

void DMBuildVersion::SetDownloadUrl(std::string url)
{
    m_downloadUrl = std::move(url);
}

void DMBuildVersion::ClearSkip()
{
    const auto settings = IDMAppSettings::Shared();
    settings->SetString(std::string(), kSkipVersionKey);
    settings->Save();
}

} // namespace Drummel
