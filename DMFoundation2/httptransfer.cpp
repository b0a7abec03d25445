#include "httptransfer.h"
#include "foundationthread.h"
#include "idmerror.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace Drummel {
namespace {

constexpr int kMaxRedirects = 10;

std::shared_ptr<const IDMError> transferError(int code, const char* shortName, const std::string& message)
{
    return IDMError::MallocError(__FILE__, __LINE__, "HttpTransfer", code, shortName, message);
}

} // namespace

HttpTransfer::Config HttpTransfer::Config::forAddress(const std::string& address, int timeoutSeconds)
{
    Config config;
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

bool HttpTransfer::post(Config config, std::shared_ptr<TransferShared> shared,
                        std::shared_ptr<const IDMError> refused, Finished finished, Progress progress)
{
    if (refused) {
        return FoundationThread::post(
            [shared = std::move(shared), refused = std::move(refused), finished = std::move(finished)] {
                if (!shared->abandoned) {
                    finished(QByteArray(), refused);
                }
            });
    }
    return FoundationThread::post([config = std::move(config), shared = std::move(shared),
                                   finished = std::move(finished), progress = std::move(progress)]() mutable {
        start(std::move(config), std::move(shared), std::move(finished), std::move(progress));
    });
}

void HttpTransfer::postCancel(std::shared_ptr<TransferShared> shared)
{
    FoundationThread::post([shared = std::move(shared)] { cancel(shared); });
}

void HttpTransfer::start(Config config, std::shared_ptr<TransferShared> shared, Finished finished,
                         Progress progress)
{
    auto* transfer =
        new HttpTransfer(std::move(config), std::move(shared), std::move(finished), std::move(progress));
    transfer->begin();
}

void HttpTransfer::cancel(const std::shared_ptr<TransferShared>& shared)
{
    if (shared->transfer) {
        shared->transfer->failNow(
            transferError(DMErrorCodeCancelled, "Cancelled", "the transfer was cancelled"));
    }
}

HttpTransfer::HttpTransfer(Config config, std::shared_ptr<TransferShared> shared, Finished finished,
                           Progress progress)
    : QObject(FoundationThread::context()), m_config(std::move(config)), m_shared(std::move(shared)),
      m_finished(std::move(finished)), m_progress(std::move(progress))
{
    m_shared->transfer = this;
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_config.timeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &HttpTransfer::onIdle);
}

HttpTransfer::~HttpTransfer()
{
    if (m_shared->transfer == this) {
        m_shared->transfer = nullptr;
    }
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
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
                             "address not allowed: " + m_config.url.toString().toStdString()));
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
    }

    QNetworkRequest request(m_config.url);
    // Every redirect is checked against the transfer rules before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkAccessManager* network = FoundationThread::network();
    if (m_config.targetFile.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        m_reply = network->post(request, m_config.formBody);
    } else {
        m_reply = network->get(request);
    }

    connect(m_reply, &QNetworkReply::readyRead, this, &HttpTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpTransfer::onDownloadProgress);
    connect(m_reply, &QNetworkReply::uploadProgress, &m_idle, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_idle, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::redirected, this, &HttpTransfer::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &HttpTransfer::onFinished);
    m_idle.start();
}

bool HttpTransfer::statusIsSuccess() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

void HttpTransfer::onReadyRead()
{
    m_idle.start();
    const QByteArray chunk = m_reply->readAll();
    if (!statusIsSuccess()) {
        return; // the body of a failure is not kept
    }
    if (m_file) {
        if (m_file->write(chunk) != chunk.size()) {
            failNow(transferError(DMErrorCodeFile, "FileError",
                                  "cannot write " + m_config.targetFile.toStdString() + ": " +
                                      m_file->errorString().toStdString()));
        }
        return;
    }
    m_body += chunk;
    if (m_config.maxBodySize > 0 && m_body.size() > m_config.maxBodySize) {
        failNow(
            transferError(DMErrorCodeTooLarge, "TooLarge", "the answer is larger than the fetch accepts"));
    }
}

void HttpTransfer::onDownloadProgress(qint64 received, qint64 total)
{
    m_idle.start();
    // Without an announced length Qt still reports the final count as the total; that is no progress.
    const bool announced = m_reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    if (m_progress && total > 0 && announced && !m_done && statusIsSuccess()) {
        m_progress(received, total);
    }
}

void HttpTransfer::onRedirected(const QUrl& target)
{
    m_idle.start();
    const bool downgrade =
        m_reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    if (downgrade || !isAllowedUrl(target)) {
        failNow(transferError(DMErrorCodeAddressRefused, "RedirectRefused",
                              "redirect refused: " + target.toString().toStdString()));
        return;
    }
    emit m_reply->redirectAllowed();
}

void HttpTransfer::onIdle()
{
    failNow(transferError(DMErrorCodeTimedOut, "TimedOut", "no data arrived within the time-out"));
}

void HttpTransfer::failNow(std::shared_ptr<const IDMError> error)
{
    if (m_done) {
        return;
    }
    if (!m_failure) {
        m_failure = std::move(error);
    }
    if (m_reply && !m_reply->isFinished()) {
        m_reply->abort(); // finishes the reply, which comes back through onFinished
    }
    if (!m_done) {
        finish(m_failure);
    }
}

void HttpTransfer::onFinished()
{
    if (m_done) {
        return;
    }
    m_idle.stop();
    if (m_failure) {
        finish(m_failure);
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Allowed redirects are followed, so a redirect that ends the transfer was refused; Qt itself
    // refuses one from https to http before asking onRedirected and ends with its answer.
    if (m_reply->error() == QNetworkReply::InsecureRedirectError ||
        (status.toInt() >= 300 && status.toInt() < 400)) {
        finish(transferError(
            DMErrorCodeAddressRefused, "RedirectRefused",
            "redirect not followed: " +
                m_reply->header(QNetworkRequest::LocationHeader).toUrl().toString().toStdString()));
        return;
    }
    if (status.isValid() && !statusIsSuccess()) {
        const std::string reason =
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
        finish(transferError(DMErrorCodeHTTPStatus, "HTTPStatus",
                             "the server answered with status " + std::to_string(status.toInt()) +
                                 (reason.empty() ? std::string() : " " + reason)));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError || !status.isValid()) {
        finish(transferError(DMErrorCodeNetwork, "NetworkError", m_reply->errorString().toStdString()));
        return;
    }
    onReadyRead();
    if (m_done) {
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

void HttpTransfer::finish(std::shared_ptr<const IDMError> error)
{
    if (m_done) {
        return;
    }
    m_done = true;
    m_idle.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    if (m_shared->transfer == this) {
        m_shared->transfer = nullptr;
    }
    // Moved out first: the callback may drop the last reference to the public object, or own it.
    Finished finished = std::move(m_finished);
    m_progress = nullptr;
    const QByteArray body = error->Succeed() ? std::exchange(m_body, QByteArray()) : QByteArray();
    if (finished && !m_shared->abandoned) {
        finished(body, std::move(error));
    }
    deleteLater();
}

} // namespace Drummel
