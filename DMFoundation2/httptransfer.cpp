#include "httptransfer.h"
#include "curlexchange.h"
#include "curllibrary.h"
#include "foundationthread.h"
#include "idmerror.h"
#include "idmlogconfig.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QStorageInfo>

#include <exception>

namespace Drummel {
namespace {

constexpr int kMaxRedirects = 10;
// How often a download looks at the free space of its file system while it writes.
constexpr qint64 kSpaceCheckMs = 1000;
// The longest a timer waits at once; a deadline further off is looked at again then.
constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;

std::shared_ptr<const IDMError> transferError(int code, const char* shortName, const std::string& message)
{
    return IDMError::MallocError(__FILE__, __LINE__, "HttpTransfer", code, shortName, message);
}

bool isHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

std::shared_ptr<const IDMError> tooLarge(bool toFile, qint64 bound)
{
    return transferError(DMErrorCodeTooLarge, "TooLarge",
                         std::string(toFile ? "the download" : "the answer") + " is larger than the " +
                             std::to_string(bound) + " bytes it may take");
}

// The statuses that lead elsewhere; any other but 200 is a failure (304 among them: nothing here asks
// conditionally; nor for a part of the body, so a 206 is no answer either).
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The free space of the file system that holds the folder of the file; -1 when unknown.
qint64 freeSpaceFor(const QString& file)
{
    const QStorageInfo storage(QFileInfo(file).absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// Runs a callback of the caller's. Whatever it throws ends here, logged: it must not unwind through the
// transfer, curl or the foundation thread's event loop. False when it threw.
template <typename Function> bool callGuarded(const char* which, Function&& function)
{
    try {
        function();
        return true;
    } catch (const std::exception& exception) {
        IDMLogConfig::Warning(std::string("HttpTransfer: the caller's ") + which +
                              " callback threw: " + exception.what());
    } catch (...) {
        IDMLogConfig::Warning(std::string("HttpTransfer: the caller's ") + which + " callback threw");
    }
    return false;
}

} // namespace

void TransferShared::abandon()
{
    // A callback runs on the foundation thread only: there, none of this object runs now but the caller.
    if (FoundationThread::isCurrent()) {
        abandoned = true;
        return;
    }
    const std::lock_guard<std::mutex> lock(callbackMutex);
    abandoned = true;
}

HttpTransfer::Config HttpTransfer::Config::forAddress(const std::string& address, int timeoutSeconds)
{
    Config config;
    config.address = address;
    config.url = QUrl(QString::fromStdString(address), QUrl::StrictMode);
    if (timeoutSeconds > 0) {
        config.timeoutMs = timeoutSeconds * 1000;
    }
    return config;
}

bool HttpTransfer::isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    // Plain http only to this machine, named by its address: local test servers, never the network.
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

std::shared_ptr<const IDMError> HttpTransfer::submit(Config config, std::shared_ptr<TransferShared> shared,
                                                     std::shared_ptr<const IDMError> refused,
                                                     Finished finished, Progress progress)
{
    if (!refused && !isAllowedUrl(config.url)) {
        refused = transferError(DMErrorCodeAddressRefused, "AddressRefused",
                                "address not allowed: " + IDMLogConfig::Address(config.address));
    }
    bool posted = false;
    if (refused) {
        posted =
            FoundationThread::post([shared = std::move(shared), refused, finished = std::move(finished)] {
                shared->callUnlessAbandoned(
                    [&] { callGuarded("completion", [&] { finished(QByteArray(), refused); }); });
            });
    } else {
        posted = FoundationThread::post([config = std::move(config), shared = std::move(shared),
                                         finished = std::move(finished),
                                         progress = std::move(progress)]() mutable {
            start(std::move(config), std::move(shared), std::move(finished), std::move(progress));
        });
    }
    if (!posted) {
        return transferError(DMErrorCodeUnavailable, "Unavailable",
                             "no application object runs the foundation thread");
    }
    if (refused) {
        return refused;
    }
    return IDMError::MallocError(__FILE__, __LINE__, "HttpTransfer", DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed"));
}

void HttpTransfer::postCancel(std::shared_ptr<TransferShared> shared)
{
    FoundationThread::post([shared = std::move(shared)] { cancel(shared); });
}

void HttpTransfer::start(Config config, std::shared_ptr<TransferShared> shared, Finished finished,
                         Progress progress)
{
    QObject* context = FoundationThread::context();
    if (!context) {
        // Queued just before the application object began to end.
        shared->callUnlessAbandoned([&] {
            callGuarded("completion", [&] {
                finished(QByteArray(), transferError(DMErrorCodeUnavailable, "Unavailable",
                                                     "the application object is ending"));
            });
        });
        return;
    }
    auto* transfer = new HttpTransfer(context, std::move(config), std::move(shared), std::move(finished),
                                      std::move(progress));
    transfer->begin();
}

void HttpTransfer::cancel(const std::shared_ptr<TransferShared>& shared)
{
    if (shared->transfer) {
        shared->transfer->finish(
            transferError(DMErrorCodeCancelled, "Cancelled", "the transfer was cancelled"));
    }
}

HttpTransfer::HttpTransfer(QObject* context, Config config, std::shared_ptr<TransferShared> shared,
                           Finished finished, Progress progress)
    : QObject(context), m_config(std::move(config)), m_shared(std::move(shared)),
      m_finished(std::move(finished)), m_progress(std::move(progress)), m_secure(isHttps(m_config.url))
{
    m_shared->transfer = this;
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_config.timeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &HttpTransfer::onIdle);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HttpTransfer::onDeadline);
}

HttpTransfer::~HttpTransfer()
{
    if (m_shared->transfer == this) {
        m_shared->transfer = nullptr;
    }
    dropExchange();
    if (m_file) {
        m_file->cancelWriting();
    }
}

void HttpTransfer::begin()
{
    if (m_shared->cancelRequested || m_shared->abandoned) {
        finish(transferError(DMErrorCodeCancelled, "Cancelled", "the transfer was cancelled"));
        return;
    }
    if (!isAllowedUrl(m_config.url)) {
        finish(transferError(DMErrorCodeAddressRefused, "AddressRefused",
                             "address not allowed: " + IDMLogConfig::Address(m_config.address)));
        return;
    }
    if (!CurlLibrary::instance()) {
        finish(transferError(DMErrorCodeNoTransfers, "NoTransfers",
                             "no transfer can be made: " + CurlLibrary::loadError().toStdString()));
        return;
    }
    if (!m_config.targetFile.isEmpty()) {
        m_file = std::make_unique<QSaveFile>(m_config.targetFile);
        if (!m_file->open(QIODevice::WriteOnly)) {
            finish(transferError(DMErrorCodeFile, "FileError",
                                 "cannot write " + m_config.targetFile.toStdString() + ": " +
                                     m_file->errorString().toStdString()));
            return;
        }
        // Half the free space stays free, whatever the server sends.
        m_freeAtStart = freeSpaceFor(m_config.targetFile);
        if (m_freeAtStart >= 0) {
            qint64& limit = m_config.maxBodySize;
            limit = limit >= 0 ? qMin(limit, m_freeAtStart / 2) : m_freeAtStart / 2;
        }
        m_sinceSpaceCheck.start();
    }
    m_withBody = m_config.targetFile.isEmpty();
    // One deadline for the head, across the redirects before it.
    if (m_config.limits.headMs > 0) {
        m_deadline.start(m_config.limits.headMs);
    }
    send(m_config.url, m_withBody);
}

void HttpTransfer::send(const QUrl& url, bool withBody)
{
    dropExchange();
    m_url = url;
    CurlExchange::Handler handler;
    handler.activity = [this] {
        m_idle.start();
    };
    handler.head = [this](const CurlExchange::Head& head) {
        onHead(head.status, head.location, head.length);
    };
    handler.body = [this](QByteArrayView piece) {
        onBody(piece);
    };
    handler.end = [this](const QString& failure) {
        onEnd(failure);
    };
    m_exchange = new CurlExchange(this, std::move(handler));
    m_idle.start();
    m_exchange->start(url, withBody ? m_config.formBody : QByteArray());
}

void HttpTransfer::dropExchange()
{
    if (m_exchange) {
        // Never deleted inside its own callbacks.
        m_exchange->abort();
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }
}

void HttpTransfer::onHead(int status, const QByteArray& location, qint64 length)
{
    if (isRedirect(status)) {
        onRedirect(status, location);
        return;
    }
    if (status != 200) {
        // The body of a failure is not read.
        finish(transferError(DMErrorCodeHTTPStatus, "HTTPStatus",
                             "the server answered with status " + std::to_string(status)));
        return;
    }
    m_total = length;
    m_sinceHead.start();
    m_deadline.stop();
    armRateDeadline();
    // An answer announced too large is refused before a byte of it is read.
    if (m_config.maxBodySize >= 0 && m_total > m_config.maxBodySize) {
        finish(tooLarge(bool(m_file), m_config.maxBodySize));
    }
}

void HttpTransfer::onRedirect(int status, const QByteArray& location)
{
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    // Judged against every address the transfer has been at, so that it never goes from https to http.
    const bool downgrade = m_secure && !isHttps(target);
    // Credentials come from the caller only, never from a server (curl would send them, even empty ones).
    const bool credentials = target.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
    if (location.isEmpty() || ++m_redirects > kMaxRedirects || downgrade || credentials ||
        !isAllowedUrl(target)) {
        finish(transferError(DMErrorCodeAddressRefused, "RedirectRefused",
                             "redirect not followed: " +
                                 IDMLogConfig::Address(target.toString(QUrl::FullyEncoded).toStdString())));
        return;
    }
    m_secure = m_secure || isHttps(target);
    // Like a browser: the form goes again only where the server asks for exactly that (307, 308).
    m_withBody = m_withBody && (status == 307 || status == 308);
    send(target, m_withBody);
}

void HttpTransfer::onBody(QByteArrayView piece)
{
    // Looked at for every piece: a compressed burst may decode for long before a posted cancel runs.
    if (cancelledMeanwhile()) {
        return;
    }
    m_received += piece.size();
    if (m_config.maxBodySize >= 0 && m_received > m_config.maxBodySize) {
        finish(tooLarge(bool(m_file), m_config.maxBodySize));
        return;
    }
    if (m_file) {
        if (m_file->write(piece.data(), piece.size()) != piece.size()) {
            finish(transferError(DMErrorCodeFile, "FileError",
                                 "cannot write " + m_config.targetFile.toStdString() + ": " +
                                     m_file->errorString().toStdString()));
            return;
        }
        if (m_sinceSpaceCheck.elapsed() >= kSpaceCheckMs) {
            m_sinceSpaceCheck.restart();
            if (fileSystemShrank()) {
                finish(transferError(DMErrorCodeTooLarge, "TooLarge",
                                     "the file system of " + m_config.targetFile.toStdString() +
                                         " has lost more than the download may take"));
                return;
            }
        }
    } else {
        m_body.append(piece);
    }
    if (m_progress && m_total > 0) {
        bool called = true;
        m_shared->callUnlessAbandoned(
            [&] { called = callGuarded("progress", [&] { m_progress(m_received, m_total); }); });
        if (!called) {
            finish(transferError(DMErrorCodeCallback, "CallbackFailed", "the progress callback threw"));
        }
    }
}

bool HttpTransfer::cancelledMeanwhile()
{
    if (!m_shared->cancelRequested && !m_shared->abandoned) {
        return false;
    }
    finish(transferError(DMErrorCodeCancelled, "Cancelled", "the transfer was cancelled"));
    return true;
}

bool HttpTransfer::fileSystemShrank()
{
    if (m_freeAtStart < 0 || m_config.maxBodySize < 0) {
        return false;
    }
    const qint64 freeNow = freeSpaceFor(m_config.targetFile);
    return freeNow >= 0 && m_freeAtStart - freeNow > m_config.maxBodySize;
}

void HttpTransfer::onEnd(const QString& failure)
{
    if (cancelledMeanwhile()) {
        return;
    }
    if (!failure.isEmpty()) {
        finish(transferError(DMErrorCodeNetwork, "NetworkError", failure.toStdString()));
        return;
    }
    if (m_file && !m_file->commit()) {
        finish(transferError(DMErrorCodeFile, "FileError",
                             "cannot write " + m_config.targetFile.toStdString() + ": " +
                                 m_file->errorString().toStdString()));
        return;
    }
    m_file.reset();
    finish(IDMError::MallocError(__FILE__, __LINE__, "HttpTransfer", DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed")));
}

void HttpTransfer::onIdle()
{
    finish(transferError(DMErrorCodeTimedOut, "TimedOut", "no data arrived within the time-out"));
}

void HttpTransfer::onDeadline()
{
    if (!m_sinceHead.isValid()) {
        finish(transferError(DMErrorCodeTimedOut, "TimedOut",
                             "the server's head did not arrive whole within " +
                                 std::to_string(m_config.limits.headMs) + " ms"));
        return;
    }
    const qint64 rate = m_config.limits.minBytesPerSecond;
    const qint64 counted = m_sinceHead.elapsed() - qMax(0, m_config.limits.bodyGraceMs);
    if (counted > 0 && m_received < rate * counted / 1000) {
        finish(transferError(DMErrorCodeTimedOut, "TimedOut",
                             "the body arrived at less than " + std::to_string(rate) + " bytes a second"));
        return;
    }
    armRateDeadline();
}

void HttpTransfer::armRateDeadline()
{
    const qint64 rate = m_config.limits.minBytesPerSecond;
    if (rate <= 0) {
        return;
    }
    // What has arrived falls short from this many ms after the head on (the least whole ms in which the
    // rate asks for one byte more), so the next look is then.
    const qint64 shortFrom =
        qMax(0, m_config.limits.bodyGraceMs) + ((m_received + 1) * 1000 + rate - 1) / rate;
    m_deadline.start(int(qBound<qint64>(1, shortFrom - m_sinceHead.elapsed(), kLongestWaitMs)));
}

void HttpTransfer::finish(std::shared_ptr<const IDMError> error)
{
    if (m_done) {
        return;
    }
    m_done = true;
    m_idle.stop();
    m_deadline.stop();
    // Closed at once: nothing more is read of an answer that was refused.
    dropExchange();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    if (m_shared->transfer == this) {
        m_shared->transfer = nullptr;
    }
    // Every failure but a cancel says why in the log, whoever asked (the address without what may be
    // secret: user information and query).
    if (!error->Succeed() && error->Code() != DMErrorCodeCancelled) {
        const QUrl address = m_url.isValid() ? m_url : m_config.url;
        IDMLogConfig::Info(
            "HttpTransfer: " + IDMLogConfig::Address(address.toString(QUrl::FullyEncoded).toStdString()) +
            " failed: " + error->Message());
    }
    // Moved out first: the callback may drop the last reference to the public object, or own it.
    Finished finished = std::move(m_finished);
    m_progress = nullptr;
    const QByteArray body = error->Succeed() ? std::exchange(m_body, QByteArray()) : QByteArray();
    deleteLater();
    if (finished) {
        m_shared->callUnlessAbandoned(
            [&] { callGuarded("completion", [&] { finished(body, std::move(error)); }); });
    }
}

} // namespace Drummel
