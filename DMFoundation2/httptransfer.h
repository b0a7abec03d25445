#ifndef HTTPTRANSFER_H
#define HTTPTRANSFER_H

#include "idmhttpfetch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QSaveFile;

namespace Drummel {

class CurlExchange;
class IDMError;
class HttpTransfer;

// Shared by a public fetch or download object (any thread) and its transfer (foundation thread).
struct TransferShared
{
    // Runs a callback of the public object unless that object is gone.
    template <typename Function> void callUnlessAbandoned(Function&& function)
    {
        const std::lock_guard<std::mutex> lock(callbackMutex);
        if (!abandoned) {
            function();
        }
    }
    // The public object is going: no callback begins after this, and one running on the foundation
    // thread has ended when this returns (unless it is the caller itself).
    void abandon();

    std::mutex callbackMutex; // held while a callback runs
    std::atomic<bool> abandoned{false};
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

        std::string address; // as the public object got it
        QUrl url;
        QByteArray formBody; // sent as a form POST
        QString targetFile;  // empty: keep the body in memory
        int timeoutMs = 60000;
        // The most the body may take; -1: no limit. Beyond it the connection is closed at once. A file
        // also takes no more than half the free space its file system had at the start, and stops once
        // that file system has lost more than the file may take, whoever took it.
        qint64 maxBodySize = -1;
        DMTransferTimeLimits limits;
    };
    using Finished = std::function<void(const QByteArray& body, std::shared_ptr<const IDMError> error)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Any thread, the end of a public object's Start: queues the transfer to the foundation thread, or
    // the report of its refusal (refused, or else an address the rules refuse), which is dropped if the
    // public object is gone by then. Returns what Start returns: the refusal, a failure when no
    // foundation thread runs, or success.
    static std::shared_ptr<const IDMError> submit(Config config, std::shared_ptr<TransferShared> shared,
                                                  std::shared_ptr<const IDMError> refused, Finished finished,
                                                  Progress progress);
    // Any thread: the public object was cancelled or destroyed after it posted its transfer.
    static void postCancel(std::shared_ptr<TransferShared> shared);

    ~HttpTransfer() override;

    // The transfer rules: https, or plain http to a loopback address.
    static bool isAllowedUrl(const QUrl& url);

private:
    HttpTransfer(QObject* context, Config config, std::shared_ptr<TransferShared> shared, Finished finished,
                 Progress progress);

    // Foundation thread: starts the transfer, which deletes itself when it ends.
    static void start(Config config, std::shared_ptr<TransferShared> shared, Finished finished,
                      Progress progress);
    // Foundation thread: ends the transfer, if it still runs, as cancelled.
    static void cancel(const std::shared_ptr<TransferShared>& shared);

    void begin();
    // One request of the transfer: the first, or the next after a redirect.
    void send(const QUrl& url, bool withBody);
    void onHead(int status, const QByteArray& location, qint64 length);
    void onRedirect(int status, const QByteArray& location);
    void onBody(QByteArrayView piece);
    void onEnd(const QString& failure);
    // Ends the transfer as cancelled when its public object was cancelled or dropped since it last
    // looked, before the posted cancel comes.
    bool cancelledMeanwhile();
    void onIdle();
    // The head has not come in time, or the body has fallen below its average rate.
    void onDeadline();
    // Arms the deadline for the moment the body, as much as has arrived, falls below its rate.
    void armRateDeadline();
    // Whether the file system of the file has lost more than the file may take since the start.
    bool fileSystemShrank();
    void finish(std::shared_ptr<const IDMError> error);
    void dropExchange();

    Config m_config;
    std::shared_ptr<TransferShared> m_shared;
    Finished m_finished;
    Progress m_progress;
    CurlExchange* m_exchange = nullptr; // a child; the current request
    QUrl m_url;                         // of the current request
    int m_redirects = 0;
    bool m_withBody = false; // the current request sends the form
    qint64 m_received = 0;
    qint64 m_total = -1; // the announced length of the body; -1: none
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_freeAtStart = -1; // of the file's file system; -1: unknown
    QElapsedTimer m_sinceSpaceCheck;
    QByteArray m_body;
    QTimer m_idle;
    QTimer m_deadline;         // of the head, then of the body's rate
    QElapsedTimer m_sinceHead; // valid once the final head has arrived
    bool m_secure = false;     // https so far: the transfer never goes on over http
    bool m_done = false;
};

} // namespace Drummel

#endif // HTTPTRANSFER_H
