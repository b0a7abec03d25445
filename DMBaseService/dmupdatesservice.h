#ifndef DMUPDATESSERVICE_H
#define DMUPDATESSERVICE_H

#include "idmupdatesservice.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace Drummel {

class IDMData;
class IDMDateTime;
class IDMHTTPFetch;
class IDMJsonValue;

// The update service. The program reaches the one instance through IDMUpdatesService::Shared(); tests
// make their own with std::make_shared (an instance must be owned by a shared pointer, because an
// answer in flight holds it).
class DMBASESERVICE_EXPORT DMUpdatesService final : public IDMUpdatesService,
                                                    public std::enable_shared_from_this<DMUpdatesService>
{
public:
    // Replaces the update windows, for tests: receives what BeginUpdatesWnd is given.
    using UpdatesWndPresenter = std::function<void(std::shared_ptr<const IDMBuildVersion>)>;

    // Answers larger than this are no answer.
    static const std::size_t kMaxAnswerBytes;

    DMUpdatesService();

    static std::shared_ptr<DMUpdatesService> SharedUpdateService();

    void SetProduct(std::shared_ptr<const IDMProductMeta> product, bool autoCheck) override;
    std::shared_ptr<const IDMProductMeta> GetProduct() const override;
    std::shared_ptr<const IDMError> GetLatestVersion(VersionCallback callback) override;
    bool GetAutoUpdate() const override;
    void SetAutoUpdate(bool enabled) override;
    int GetAutoUpdatePeriod() const override;
    void SetAutoUpdatePeriod(int days) override;
    void BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version) override;
    void RequireAppExitToUpgrade(RequireExitHook hook) override;

    // The automatic check: asks the endpoint unless it is switched off or the period has not passed.
    void CheckUpdateIfNeed();
    // A new request for the current product, which becomes the current request; null without product.
    std::shared_ptr<IDMHTTPFetch> CreateUpdateFetch();
    // The update endpoint of the brand, or the endpoint override when one is set.
    std::string APIUrlForUpdate(std::string companyName) const;
    // The answer's JSON object; null for no body, a body beyond kMaxAnswerBytes or no JSON object.
    std::shared_ptr<IDMJsonValue> ParseHttpResultData(std::shared_ptr<const IDMData> data);
    // The time of the last answered automatic check; null when there was none.
    std::shared_ptr<const IDMDateTime> LastCheckDate() const;
    void UpdateLastCheckDate();
    // A copy of the hook; empty when none was set.
    RequireExitHook GetFunctionRequireExit() const;

    static void SetUpdatesWndPresenter(UpdatesWndPresenter presenter);

private:
    std::shared_ptr<IDMHTTPFetch> CreateUpdateFetch(const std::shared_ptr<const IDMProductMeta>& product);
    std::shared_ptr<const IDMBuildVersion> VersionFromAnswer(const IDMJsonValue& answer) const;
    void OnAutoCheckAnswer(std::shared_ptr<const IDMBuildVersion> version);

    // Guards the three members below: the product is replaced on the caller's thread while an answer
    // reads it on a foundation thread. Never held while calling out of the service.
    mutable std::mutex m_mutex;
    std::shared_ptr<const IDMProductMeta> m_product;
    RequireExitHook m_requireExit;
    std::shared_ptr<IDMHTTPFetch> m_currentRequest;
};

} // namespace Drummel

#endif // DMUPDATESSERVICE_H
