#include "dmupdatesservice.h"
#include "dmbuildversion.h"
#include "dmcompanyname.h"
#include "dmdeviceidentifier.h"
#include "dmupdateendpoint.h"
#include "dmupdatesservicegui.h"
#include "idmappsettings.h"
#include "idmdata.h"
#include "idmdatetime.h"
#include "idmhttpfetch.h"
#include "idminstallprocess.h"
#include "idmjsonreader.h"
#include "idmjsonvalue.h"
#include "idmlogconfig.h"
#include "idmproductmeta.h"

#include <cstdint>
#include <utility>

namespace Drummel {
namespace {

const char* const kAutoUpdateEnableKey = "DMAutoUpdateEnableKey";
const char* const kAutoUpdatePeriodKey = "DMAutoUpdatePeriodKey";
const char* const kLastCheckUpdateDateKey = "DMLastCheckUpdateDateKey";

// Placeholder addresses on reserved ".example" names until the brands' real sites are known.
const char* const kHalvernEndpoint = "https://www.halvern.example/API/update_information/";
const char* const kOmmethEndpoint = "https://www.ommeth.example/API/update_information/";
const char* const kMarrowbyEndpoint = "https://www.marrowby.example/API/update_information/";

constexpr int kRequestTimeoutSeconds = 60;
constexpr int kCodeNewVersion = 400;
constexpr int kCodeUpToDate = 201;
constexpr std::int64_t kSecondsPerDay = 86400;

std::mutex s_presenterMutex; // guards s_presenter
DMUpdatesService::UpdatesWndPresenter s_presenter;

// A text member that is missing or null reads as the empty text; any other type makes the answer
// unusable.
bool readText(const IDMJsonValue& answer, const char* key, std::string* text)
{
    const DMJsonType type = answer.GetValueType(key);
    if (type != DMJsonTypeMissing && type != DMJsonTypeNull && type != DMJsonTypeString) {
        return false;
    }
    *text = answer.GetValueString(key);
    return true;
}

} // namespace

const std::size_t DMUpdatesService::kMaxAnswerBytes = 2 * 1024 * 1024;

DMUpdatesService::DMUpdatesService() = default;

std::shared_ptr<DMUpdatesService> DMUpdatesService::SharedUpdateService()
{
    static const std::shared_ptr<DMUpdatesService> service = std::make_shared<DMUpdatesService>();
    return service;
}

void DMUpdatesService::SetProduct(std::shared_ptr<const IDMProductMeta> product, bool autoCheck)
{
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        first = !m_product;
        m_product = std::move(product);
    }
    if (first) {
        if (const std::shared_ptr<IDMInstallProcess> installer = IDMInstallProcess::Shared()) {
            installer->ProgramStarted();
        }
    }
    if (first && autoCheck) {
        CheckUpdateIfNeed();
    }
}

std::shared_ptr<const IDMProductMeta> DMUpdatesService::GetProduct() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_product;
}

std::shared_ptr<const IDMError> DMUpdatesService::GetLatestVersion(VersionCallback callback)
{
    const std::shared_ptr<const IDMProductMeta> product = GetProduct();
    if (!product) {
        return IDMError::MallocError(__FILE__, __LINE__, "GetLatestVersion", -1, "Error",
                                     std::string("No product metadata is set"));
    }
    const std::shared_ptr<IDMHTTPFetch> fetch = CreateUpdateFetch(product);
    // The answer holds the fetch, so a later request that replaces it as the current one cannot
    // cancel this one or free it while its callback runs.
    const std::shared_ptr<const IDMError> started = fetch->Start(
        [self = shared_from_this(), fetch, callback = std::move(callback)](
            std::shared_ptr<const IDMData> data, std::shared_ptr<const IDMError> error) {
            std::shared_ptr<const IDMBuildVersion> version;
            if (error && error->Succeed()) {
                if (const auto answer = self->ParseHttpResultData(std::move(data))) {
                    version = self->VersionFromAnswer(*answer);
                }
            }
            if (callback) {
                callback(std::move(version));
            }
        },
        kRequestTimeoutSeconds);
    // Without an application object nothing is sent and no callback comes.
    if (!started || !started->Succeed()) {
        return started;
    }
    return IDMError::MallocError(__FILE__, __LINE__, "GetLatestVersion", DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed"));
}

bool DMUpdatesService::GetAutoUpdate() const
{
    const auto settings = IDMAppSettings::Shared();
    return settings->HasValue(kAutoUpdateEnableKey) ? settings->GetBool(kAutoUpdateEnableKey) : true;
}

void DMUpdatesService::SetAutoUpdate(bool enabled)
{
    IDMAppSettings::Shared()->SetBool(enabled, kAutoUpdateEnableKey);
}

int DMUpdatesService::GetAutoUpdatePeriod() const
{
    const auto settings = IDMAppSettings::Shared();
    return settings->HasValue(kAutoUpdatePeriodKey) ? settings->GetInt(kAutoUpdatePeriodKey) : 1;
}

void DMUpdatesService::SetAutoUpdatePeriod(int days)
{
    IDMAppSettings::Shared()->SetInt(days, kAutoUpdatePeriodKey);
}

void DMUpdatesService::BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version)
{
    UpdatesWndPresenter presenter;
    {
        const std::lock_guard<std::mutex> lock(s_presenterMutex);
        presenter = s_presenter;
    }
    if (presenter) {
        presenter(std::move(version));
        return;
    }
    DMUpdatesServiceGUI::ShareUpdateServiceGui()->BeginUpdatesWnd(std::move(version));
}

void DMUpdatesService::RequireAppExitToUpgrade(RequireExitHook hook)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_requireExit = std::move(hook);
}

void DMUpdatesService::CheckUpdateIfNeed()
{
    const std::shared_ptr<const IDMProductMeta> product = GetProduct();
    const std::string running = product ? product->GetVersion() : std::string();
    IDMLogConfig::Printf("DMUpdatesService: Current Version:%s", running.c_str());
    if (!GetAutoUpdate()) {
        IDMLogConfig::Printf("DMUpdatesService::Don't open auto check update");
        return;
    }
    if (const auto last = LastCheckDate()) {
        // A clock set back counts like one gone forward. Unsigned, so that the far ends of the range
        // (a damaged settings file) cannot overflow.
        const std::int64_t between = IDMDateTime::Now()->SecondsBetween(*last);
        const std::uint64_t distance =
            between < 0 ? 0 - static_cast<std::uint64_t>(between) : static_cast<std::uint64_t>(between);
        const int period = GetAutoUpdatePeriod();
        if (period > 0 && distance / kSecondsPerDay < static_cast<std::uint64_t>(period)) {
            IDMLogConfig::Printf("DMUpdatesService:Auto check update time has not arrived!");
            return;
        }
    }
    IDMLogConfig::Printf("DMUpdatesService: Auto check update start.....");
    const std::shared_ptr<const IDMError> error =
        GetLatestVersion([self = shared_from_this()](std::shared_ptr<const IDMBuildVersion> version) {
            self->OnAutoCheckAnswer(std::move(version));
        });
    if (error && !error->Succeed()) {
        IDMLogConfig::Warning("DMUpdatesService: no update check: " + error->Message());
        IDMLogConfig::Printf("DMUpdatesService: Auto check update end!");
    }
}

void DMUpdatesService::OnAutoCheckAnswer(std::shared_ptr<const IDMBuildVersion> version)
{
    if (version) {
        UpdateLastCheckDate();
        const std::shared_ptr<const IDMProductMeta> product = GetProduct();
        const std::string running = product ? product->GetVersion() : std::string();
        if (version->IsUpdateToDate(running)) {
            IDMLogConfig::Printf("DMUpdatesService: Current Version is newest!");
        } else {
            IDMLogConfig::Printf("DMUpdatesService: Has new version:%s", version->Version().c_str());
            if (version->IsSkiped()) {
                IDMLogConfig::Printf("DMUpdatesService: IS skip this new version!");
            } else {
                BeginUpdatesWnd(version);
            }
        }
    } else {
        IDMLogConfig::Printf("DMUpdatesService: Net work Access Faild! Don't Get The latest version");
    }
    IDMLogConfig::Printf("DMUpdatesService: Auto check update end!");
}

std::shared_ptr<IDMHTTPFetch> DMUpdatesService::CreateUpdateFetch()
{
    const std::shared_ptr<const IDMProductMeta> product = GetProduct();
    return product ? CreateUpdateFetch(product) : nullptr;
}

std::shared_ptr<IDMHTTPFetch>
DMUpdatesService::CreateUpdateFetch(const std::shared_ptr<const IDMProductMeta>& product)
{
    const std::shared_ptr<IDMHTTPFetch> fetch =
        IDMHTTPFetch::MallocHTTPFetch(APIUrlForUpdate(product->GetCompanyName()), HTTPFetchMethodPost);
    fetch->AddParameter("product_id", product->GetUUID());
    fetch->AddParameter("version", product->GetVersion());
    fetch->AddParameter("device_id", DMDeviceIdentifier::DeviceId());
    // A larger answer is refused while it arrives, not after.
    fetch->SetMaxAnswerSize(kMaxAnswerBytes);
    std::shared_ptr<IDMHTTPFetch> replaced;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        replaced = std::exchange(m_currentRequest, fetch);
    }
    // Released outside the lock: the end of a fetch waits for its callback, which may read the product.
    replaced.reset();
    return fetch;
}

std::string DMUpdatesService::APIUrlForUpdate(std::string companyName) const
{
    std::string overridden = DMUpdateEndpoint::Override();
    if (!overridden.empty()) {
        return overridden;
    }
    if (companyName == DMCompanyNameHalvern) {
        return kHalvernEndpoint;
    }
    if (companyName == DMCompanyNameOmmeth) {
        return kOmmethEndpoint;
    }
    return kMarrowbyEndpoint;
}

std::shared_ptr<IDMJsonValue> DMUpdatesService::ParseHttpResultData(std::shared_ptr<const IDMData> data)
{
    if (!data || data->Length() > kMaxAnswerBytes) {
        return nullptr;
    }
    return IDMJsonReader::ReadJsonString(data->ToString(), nullptr);
}

std::shared_ptr<const IDMBuildVersion> DMUpdatesService::VersionFromAnswer(const IDMJsonValue& answer) const
{
    const int code = answer.GetValueInt("code");
    if (code == kCodeUpToDate) {
        const std::shared_ptr<const IDMProductMeta> product = GetProduct();
        auto version = std::make_shared<DMBuildVersion>();
        version->SetVersion(product ? product->GetVersion() : std::string());
        return version;
    }
    if (code != kCodeNewVersion) {
        return nullptr;
    }
    std::string text;
    std::string publishTime;
    std::string updateText;
    std::string downloadUrl;
    if (!readText(answer, "version", &text) || !readText(answer, "publish_time", &publishTime) ||
        !readText(answer, "update_content", &updateText) || !readText(answer, "download_url", &downloadUrl)) {
        return nullptr;
    }
    auto version = std::make_shared<DMBuildVersion>();
    version->SetVersion(std::move(text));
    version->SetPublishDate(IDMDateTime::DataTimeFromFormatString(publishTime, std::string()));
    version->SetUpdateText(std::move(updateText));
    version->SetDownloadUrl(std::move(downloadUrl));
    return version;
}

std::shared_ptr<const IDMDateTime> DMUpdatesService::LastCheckDate() const
{
    const auto settings = IDMAppSettings::Shared();
    if (!settings->HasValue(kLastCheckUpdateDateKey)) {
        return nullptr;
    }
    return IDMDateTime::DateTime(settings->GetLong(kLastCheckUpdateDateKey));
}

void DMUpdatesService::UpdateLastCheckDate()
{
    const auto settings = IDMAppSettings::Shared();
    settings->SetLong(IDMDateTime::Now()->ToSeconds(), kLastCheckUpdateDateKey);
    settings->Save();
}

IDMUpdatesService::RequireExitHook DMUpdatesService::GetFunctionRequireExit() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requireExit;
}

void DMUpdatesService::SetUpdatesWndPresenter(UpdatesWndPresenter presenter)
{
    const std::lock_guard<std::mutex> lock(s_presenterMutex);
    s_presenter = std::move(presenter);
}

} // namespace Drummel
