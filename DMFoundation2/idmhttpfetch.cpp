/*
 * Adapts IDMHTTPFetch to HttpTransfer for form POSTs answered in memory. Parameters and limits are
 * collected until Start, which form-encodes the parameters into one body, builds an
 * HttpTransfer::Config and hands it to HttpTransfer::submit together with m_shared. The completion
 * lambda wraps the received body as IDMData only on success. The destructor abandons m_shared and
 * posts a cancel once the fetch was started.
 */
#include "idmhttpfetch.h"
#include "curllibrary.h"
#include "httptransfer.h"
#include "idmdata.h"
#include "idmerror.h"

#include <QUrl>

#include <atomic>
#include <utility>
#include <vector>

namespace Drummel {
namespace {

// 8 MiB, 8388608 bytes: the default and the largest accepted answer bound.
constexpr qint64 kMaxAnswerSize = 8 * 1024 * 1024;

// Form encoding of raw bytes: everything but the unreserved characters becomes %XX, so "+", "&" and
// "=" inside a value reach the server as themselves.
QByteArray formEncode(const std::string& text)
{
    // toPercentEncoding keeps only letters, digits and "-._~"; "a b&c" becomes "a%20b%26c".
    return QByteArray::fromStdString(text).toPercentEncoding();
}

class DMHTTPFetch final : public IDMHTTPFetch
{
public:
    DMHTTPFetch(std::string url, HTTPFetchMethod method) : m_url(std::move(url)), m_method(method) {}

    ~DMHTTPFetch()
    {
        m_shared->abandon();
        if (m_started) {
            HttpTransfer::postCancel(m_shared);
        }
    }

    void AddParameter(const std::string& name, const std::string& value) override
    {
        m_parameters.emplace_back(name, value);
    }

    void SetMaxAnswerSize(std::size_t bytes) override
    {
        // 0 and anything from 8 MiB up keep 8 MiB; 1000 stays 1000.
        m_maxAnswerSize = bytes > 0 && bytes < std::size_t(kMaxAnswerSize) ? qint64(bytes) : kMaxAnswerSize;
    }

    void SetTimeLimits(const DMTransferTimeLimits& limits) override { m_limits = limits; }

    std::shared_ptr<const IDMError> Start(Callback callback, int timeoutSeconds) override
    {
        if (m_started.exchange(true)) {
            return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeInvalidArgument, "Error",
                                         "the fetch has already been started");
        }
        HttpTransfer::Config config = HttpTransfer::Config::forAddress(m_url, timeoutSeconds);
        config.maxBodySize = m_maxAnswerSize;
        config.limits = m_limits;
        // Parameters join in the order they were added, duplicates included: ("q", "a b") then
        // ("n", "1") give "q=a%20b&n=1".
        for (const auto& [name, value] : m_parameters) {
            if (!config.formBody.isEmpty()) {
                config.formBody += '&';
            }
            config.formBody += formEncode(name) + '=' + formEncode(value);
        }

        std::shared_ptr<const IDMError> refused;
        // Any method other than POST is passed to submit as the refusal instead of being returned
        // at once, like a refused address.
        if (m_method != HTTPFetchMethodPost) {
            refused = IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeInvalidArgument, "Error",
                                            "unknown fetch method %d", int(m_method));
        }

        auto finished = [callback = std::move(callback)](const QByteArray& body,
                                                         std::shared_ptr<const IDMError> error) {
            if (callback) {
                // The answer is built from the body only on success; on failure the callback gets
                // null with the error.
                auto answer = error->Succeed() ? IDMData::MallocData(body.toStdString()) : nullptr;
                callback(std::move(answer), std::move(error));
            }
        };
        // A fetch reports no progress, so no progress function is passed.
        return HttpTransfer::submit(std::move(config), m_shared, std::move(refused), std::move(finished),
                                    nullptr);
    }

private:
    const std::string m_url;
    const HTTPFetchMethod m_method;
    std::vector<std::pair<std::string, std::string>> m_parameters;
    qint64 m_maxAnswerSize = kMaxAnswerSize;
    DMTransferTimeLimits m_limits;
    const std::shared_ptr<TransferShared> m_shared = std::make_shared<TransferShared>();
    std::atomic<bool> m_started{false};
};

} // namespace

std::shared_ptr<IDMHTTPFetch> IDMHTTPFetch::MallocHTTPFetch(const std::string& url, HTTPFetchMethod method)
{
    return std::make_shared<DMHTTPFetch>(url, method);
}

bool IDMHTTPFetch::TransfersAvailable()
{
    // Asking for the instance is what loads libcurl; null means it could not be loaded here.
    return CurlLibrary::instance() != nullptr;
}

bool IDMHTTPFetch::IsAllowedAddress(const std::string& url)
{
    // StrictMode parsing makes a malformed address invalid instead of being repaired, before the
    // transfer rules judge it.
    return HttpTransfer::isAllowedUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace Drummel
