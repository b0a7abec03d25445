#ifndef HTTPTRANSFER_H
#define HTTPTRANSFER_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QNetworkReply;
class QSaveFile;

namespace Drummel {

class IDMError;
class HttpTransfer;

// Shared by a public fetch or download object (any thread) and its transfer (foundation thread).
struct TransferShared
{
    std::atomic<bool> abandoned{false};       // the public object is gone: no callback any more
    std::atomic<bool> cancelRequested{false}; // set by Cancel() before it posts the cancel
    HttpTransfer* transfer = nullptr;         // foundation thread only
};

// One HTTP transfer on the foundation thread: a fetch into memory or a download into a file.
class HttpTransfer final : public QObject
{
public:
    struct Config
    {
        // The address as the public object got it, and its inactivity time-out in seconds (none above
        // zero: 60 seconds).
        static Config forAddress(const std::string& address, int timeoutSeconds);

        QUrl url;
        QByteArray formBody; // sent as a form POST
        QString targetFile;  // empty: keep the body in memory
        int timeoutMs = 60000;
        qint64 maxBodySize = 0; // in memory only; 0: no limit
    };
    using Finished = std::function<void(const QByteArray& body, std::shared_ptr<const IDMError> error)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Any thread: queues the transfer to the foundation thread, or, when refused is set, the report of
    // that refusal, which is dropped if the public object is gone by then. False when no foundation
    // thread runs.
    static bool post(Config config, std::shared_ptr<TransferShared> shared,
                     std::shared_ptr<const IDMError> refused, Finished finished, Progress progress);
    // Any thread: the public object was cancelled or destroyed after it posted its transfer.
    static void postCancel(std::shared_ptr<TransferShared> shared);

    ~HttpTransfer() override;

    // The transfer rules: https, or plain http to a loopback address.
    static bool isAllowedUrl(const QUrl& url);

private:
    HttpTransfer(Config config, std::shared_ptr<TransferShared> shared, Finished finished, Progress progress);

    // Foundation thread: starts the transfer, which deletes itself when it ends.
    static void start(Config config, std::shared_ptr<TransferShared> shared, Finished finished,
                      Progress progress);
    // Foundation thread: ends the transfer, if it still runs, as cancelled.
    static void cancel(const std::shared_ptr<TransferShared>& shared);

    void begin();
    void onReadyRead();
    void onDownloadProgress(qint64 received, qint64 total);
    void onRedirected(const QUrl& target);
    void onFinished();
    void onIdle();
    void failNow(std::shared_ptr<const IDMError> error);
    void finish(std::shared_ptr<const IDMError> error);
    bool statusIsSuccess() const;

    Config m_config;
    std::shared_ptr<TransferShared> m_shared;
    Finished m_finished;
    Progress m_progress;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_body;
    QTimer m_idle;
    std::shared_ptr<const IDMError> m_failure; // decided before the reply finished (cancel, time-out, ...)
    bool m_done = false;
};

} // namespace Drummel

#endif // HTTPTRANSFER_H
