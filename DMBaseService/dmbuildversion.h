#ifndef DMBUILDVERSION_H
#define DMBUILDVERSION_H

#include "idmbuildversion.h"

namespace Drummel {

// Made with std::make_shared<DMBuildVersion>(), filled, then handed on as
// std::shared_ptr<const IDMBuildVersion>.
class DMBASESERVICE_EXPORT DMBuildVersion : public IDMBuildVersion
{
public:
    std::string Version() const override;
    std::string UpdateText() const override;
    std::shared_ptr<const IDMDateTime> PublishDate() const override;
    std::string DownloadUrl() const override;
    bool IsSkiped() const override;
    void SkipThisVersion() const override;

    void SetVersion(std::string version);
    void SetUpdateText(std::string text);
    void SetPublishDate(std::shared_ptr<const IDMDateTime> date);
    void SetDownloadUrl(std::string url);

    // Forgets the skipped version and saves the store.
    static void ClearSkip();

private:
    std::string m_version;
    std::string m_updateText;
    std::string m_downloadUrl;
    std::shared_ptr<const IDMDateTime> m_publishDate;
};

} // namespace Drummel

#endif // DMBUILDVERSION_H
