/*
 * Adapts IDMHTTPDownload to HttpTransfer. Setters only store values until Start, which copies them
 * into an HttpTransfer::Config with the target file and size bound and hands it to
 * HttpTransfer::submit together with m_shared. Cancel and the destructor reach the running
 * transfer only through that shared TransferShared, posting a cancel only once Start has run.
 * m_started lets Start succeed at most once.
 */
#include "idmhttpdownload.h"
#include "httptransfer.h"
#include "idmerror.h"

#include <QUrl>

#include <atomic>
#include <utility>

namespace Drummel {
namespace {

// 4 GiB, 4294967296 bytes: the default and the largest accepted file bound.
constexpr std::int64_t kMaxFileSize = std::int64_t(4) * 1024 * 1024 * 1024;

class DMHTTPDownload final : public IDMHTTPDownload
{
public:
    DMHTTPDownload(std::string url, std::string file) : m_url(std::move(url)), m_file(std::move(file)) {}

    ~DMHTTPDownload()
    {
        // abandon comes first, before any cancel is posted, and postCancel is skipped for a
        // download never started.
        m_shared->abandon();
        if (m_started) {
            HttpTransfer::postCancel(m_shared);
        }
    }

    void SetProgressCallback(ProgressCallback callback) override { m_progress = std::move(callback); }

    void SetTimeLimits(const DMTransferTimeLimits& limits) override { m_limits = limits; }

    void SetMaxFileSize(std::int64_t bytes) override
    {
        // -1 or anything from 4 GiB up becomes 4 GiB; 0 passes the test and is kept as 0; 1000
        // stays 1000.
        m_maxFileSize = bytes >= 0 && bytes < kMaxFileSize ? bytes : kMaxFileSize;
    }

    std::shared_ptr<const IDMError> Start(Callback callback, int timeoutSeconds) override
    {
        // exchange makes a second Start, even one racing on another thread, fail here without
        // reaching submit.
        if (m_started.exchange(true)) {
            return IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeInvalidArgument, "Error",
                                         "the download has already been started");
        }
        HttpTransfer::Config config = HttpTransfer::Config::forAddress(m_url, timeoutSeconds);
        config.targetFile = QString::fromStdString(m_file);
        config.maxBodySize = m_maxFileSize;
        config.limits = m_limits;

        std::shared_ptr<const IDMError> refused;
        // A missing target is not returned at once: it is passed to submit as the refusal,
        // together with the callback.
        if (m_file.empty()) {
            refused = IDMError::MallocError(__FILE__, __LINE__, __func__, DMErrorCodeInvalidArgument, "Error",
                                            "no target file given");
        }

        // The body argument is ignored because the answer goes to the target file, not to memory.
        auto finished = [callback = std::move(callback)](const QByteArray&,
                                                         std::shared_ptr<const IDMError> error) {
            if (callback) {
                callback(std::move(error));
            }
        };
        HttpTransfer::Progress progress;
        if (m_progress) {
            // received / total as a double: 512 of 2048 bytes gives 0.25.
            progress = [callback = std::move(m_progress)](qint64 received, qint64 total) {
                callback(received, total, double(received) / double(total));
            };
        }
        return HttpTransfer::submit(std::move(config), m_shared, std::move(refused), std::move(finished),
                                    std::move(progress));
    }

    void Cancel() override
    {
        // The flag is set even before Start, and the cancel is posted only once there is a
        // transfer to reach.
        m_shared->cancelRequested = true;
        if (m_started) {
            HttpTransfer::postCancel(m_shared);
        }
    }

private:
    const std::string m_url;
    const std::string m_file;
    ProgressCallback m_progress;
    std::int64_t m_maxFileSize = kMaxFileSize;
    DMTransferTimeLimits m_limits;
    // Shared with the transfer, so the state it points to stays valid after this object is
    // destroyed.
    const std::shared_ptr<TransferShared> m_shared = std::make_shared<TransferShared>();
    std::atomic<bool> m_started{false};
};

} // namespace

std::shared_ptr<IDMHTTPDownload> IDMHTTPDownload::MallocHTTPDownload(const std::string& url,
                                                                     const std::string& file)
{
    return std::make_shared<DMHTTPDownload>(url, file);
}

} // namespace Drummel
