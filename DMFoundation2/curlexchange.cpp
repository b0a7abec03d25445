#include "curlexchange.h"

#include "contentdecoder.h"
#include "credentialredaction.h"
#include "curllibrary.h"

#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <exception>
#include <optional>

namespace Drummel {
namespace {

// The most of a compressed body decoded at once before the event loop runs again.
constexpr qsizetype kSliceBytes = 1024 * 1024;

bool isDigits(const QByteArray& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Why the final answer whose head has just arrived must not be read, or an empty text. curl reads the
// body by the last of two lengths, takes "+5" or "5x" for 5, decodes a transfer coding that was never
// asked for, and takes "Content-Length :" (a blank before the colon) for no length at all, where other
// readers of the same bytes find another body. An answer that leaves its length open so is refused.
QString framingRefusal(const CurlLibrary& curl, CURL* easy)
{
    QByteArray length;
    int codings = 0;
    QByteArray coding;
    for (curl_header* header = nullptr; (header = curl.easyNextheader(easy, CURLH_HEADER, -1, header));) {
        if (QByteArrayView(header->name).contains(' ') || QByteArrayView(header->name).contains('\t')) {
            return QStringLiteral("the server's answer has a header name with white space");
        }
        if (qstricmp(header->name, "content-length") == 0) {
            const QByteArray value(header->value);
            bool fits = false;
            value.toLongLong(&fits);
            if (!isDigits(value) || !fits) {
                return QStringLiteral("the server's answer has an invalid length");
            }
            if (!length.isNull() && value != length) {
                return QStringLiteral("the server's answer has two different lengths");
            }
            length = value;
        } else if (qstricmp(header->name, "transfer-encoding") == 0) {
            ++codings;
            coding = QByteArray(header->value).trimmed();
        }
    }
    if (codings > 1 || (codings == 1 && coding.compare("chunked", Qt::CaseInsensitive) != 0)) {
        return QStringLiteral("the server's answer has a transfer coding other than chunked");
    }
    if (codings == 1 && !length.isNull()) {
        return QStringLiteral("the server's answer has both a length and chunked transfer coding");
    }
    return {};
}

// The content coding of the final answer whose head has just arrived, or why it is refused: only the
// codings asked for (Accept-Encoding, below) are taken, one at most ("identity" is none).
QString codingRefusal(const CurlLibrary& curl, CURL* easy, std::optional<ContentDecoder::Coding>* coding)
{
    QList<QByteArray> codings;
    for (curl_header* header = nullptr; (header = curl.easyNextheader(easy, CURLH_HEADER, -1, header));) {
        if (qstricmp(header->name, "content-encoding") == 0) {
            for (const QByteArray& name : QByteArray(header->value).split(',')) {
                const QByteArray trimmed = name.trimmed().toLower();
                if (!trimmed.isEmpty() && trimmed != "identity") {
                    codings << trimmed;
                }
            }
        }
    }
    if (codings.isEmpty()) {
        return {};
    }
    if (codings.size() == 1 && (codings.first() == "gzip" || codings.first() == "x-gzip")) {
        *coding = ContentDecoder::Coding::Gzip;
        return {};
    }
    if (codings.size() == 1 && codings.first() == "deflate") {
        *coding = ContentDecoder::Coding::Deflate;
        return {};
    }
    return QStringLiteral("the server's answer has a content coding that was not asked for: %1")
        .arg(QString::fromLatin1(codings.join(", ")));
}

// Every request asks for HTTP/1.1 (below), so every connection is one: an answer of another major
// version on it (a status line "HTTP/2 200", which curl reads as HTTP/2) is no answer of this connection.
QString versionRefusal(const CurlLibrary& curl, CURL* easy)
{
    long version = CURL_HTTP_VERSION_NONE;
    curl.easyGetinfo(easy, CURLINFO_HTTP_VERSION, &version);
    if (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1) {
        return {};
    }
    return QStringLiteral("the server's answer names another HTTP version than its HTTP/1.1 connection");
}

// The certificate authorities the application added to Qt's default TLS configuration, after those
// of curl's own bundle file, in PEM; empty when it added none and curl's store serves as it is. (A
// bundle given to curl takes the place of its file; the file is read as it is, since Qt's parsing of
// the system's store takes a second.)
QByteArray withAddedAuthorities(const CurlLibrary& curl, CURL* easy)
{
    const QList<QSslCertificate> added = QSslConfiguration::defaultConfiguration().caCertificates();
    if (added.isEmpty()) {
        return {};
    }
    QByteArray pem;
    char* bundle = nullptr;
    if (curl.easyGetinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
        QFile file(QFile::decodeName(bundle));
        if (file.open(QIODevice::ReadOnly)) {
            pem = file.readAll() + '\n';
        }
    }
    for (const QSslCertificate& certificate : added) {
        pem += certificate.toPem();
    }
    return pem;
}

} // namespace

CurlExchange::CurlExchange(QObject* parent, Handler handler) : QObject(parent), m_handler(std::move(handler))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
}

CurlExchange::~CurlExchange()
{
    m_ended = true;
    release();
}

void CurlExchange::start(const QUrl& url, const QByteArray& formBody)
{
    m_curl = CurlLibrary::instance();
    if (!m_curl) {
        end(QStringLiteral("no transfer can be made (%1)").arg(CurlLibrary::loadError()));
        return;
    }
    m_multi = m_curl->multiInit();
    m_easy = m_curl->easyInit();
    if (!m_multi || !m_easy) {
        end(QStringLiteral("no transfer can be made (out of memory)"));
        return;
    }
    m_curl->multiSetopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlExchange::onSocket);
    m_curl->multiSetopt(m_multi, CURLMOPT_SOCKETDATA, this);
    m_curl->multiSetopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlExchange::onTimer);
    m_curl->multiSetopt(m_multi, CURLMOPT_TIMERDATA, this);

    m_curl->easySetopt(m_easy, CURLOPT_URL, url.toEncoded(QUrl::RemoveFragment).constData());
    m_curl->easySetopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    m_curl->easySetopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    m_curl->easySetopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    // A connection of its own, closed with the exchange; and a cancel never waits for a name lookup.
    m_curl->easySetopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
    m_curl->easySetopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    m_curl->easySetopt(m_easy, CURLOPT_QUICK_EXIT, 1L);
    // HTTP/1.1 only: the framing checks of the head are those of HTTP/1.1, and each request has a
    // connection of its own, so nothing is gained from another version.
    m_curl->easySetopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // The codings zlib decodes are asked for, and decoded here rather than by curl, whose decoder takes
    // a stream cut short for a whole one.
    m_curl->easySetopt(m_easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    m_curl->easySetopt(m_easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    m_curl->easySetopt(m_easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    m_curl->easySetopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlExchange::onHeader);
    m_curl->easySetopt(m_easy, CURLOPT_HEADERDATA, this);
    m_curl->easySetopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlExchange::onWrite);
    m_curl->easySetopt(m_easy, CURLOPT_WRITEDATA, this);
    m_curl->easySetopt(m_easy, CURLOPT_XFERINFOFUNCTION, &CurlExchange::onProgress);
    m_curl->easySetopt(m_easy, CURLOPT_XFERINFODATA, this);
    m_curl->easySetopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    // A proxy's answer to CONNECT is no head of the server's.
    m_curl->easySetopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (QHostAddress(url.host()).isLoopback()) {
        // A proxy cannot reach this machine's loopback address.
        m_curl->easySetopt(m_easy, CURLOPT_PROXY, "");
    }
    const QByteArray authorities = withAddedAuthorities(*m_curl, m_easy);
    if (!authorities.isEmpty()) {
        curl_blob blob{const_cast<char*>(authorities.constData()), size_t(authorities.size()),
                       CURL_BLOB_COPY};
        m_curl->easySetopt(m_easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (!formBody.isNull()) {
        // The form goes at once, without waiting for a "100 Continue" first.
        m_headers = m_curl->slistAppend(m_headers, "Expect:");
        m_curl->easySetopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        m_curl->easySetopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formBody.size()));
        m_curl->easySetopt(m_easy, CURLOPT_COPYPOSTFIELDS, formBody.constData());
    }
    if (m_curl->multiAddHandle(m_multi, m_easy) != CURLM_OK) {
        end(QStringLiteral("no transfer can be made"));
    }
}

void CurlExchange::abort()
{
    m_ended = true;
    if (m_inCurl == 0) {
        release();
    }
}

void CurlExchange::release()
{
    ++m_inCurl; // curl calls onSocket and onTimer from here as it lets go of its sockets
    if (m_multi && m_easy) {
        m_curl->multiRemoveHandle(m_multi, m_easy);
    }
    if (m_easy) {
        m_curl->easyCleanup(std::exchange(m_easy, nullptr));
    }
    if (m_multi) {
        m_curl->multiCleanup(std::exchange(m_multi, nullptr));
    }
    if (m_headers) {
        m_curl->slistFreeAll(std::exchange(m_headers, nullptr));
    }
    --m_inCurl;
    m_timer.stop();
    for (const Watch& watch : std::as_const(m_watches)) {
        unwatch(watch);
    }
    m_watches.clear();
}

void CurlExchange::unwatch(const Watch& watch)
{
    for (QSocketNotifier* notifier : {watch.read, watch.write}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
}

int CurlExchange::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* exchange = static_cast<CurlExchange*>(self);
    if (what == CURL_POLL_REMOVE) {
        unwatch(exchange->m_watches.take(socket));
        return 0;
    }
    Watch& watch = exchange->m_watches[socket];
    if (!watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, exchange);
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, exchange);
        connect(watch.read, &QSocketNotifier::activated, exchange,
                [exchange, socket] { exchange->drive(socket, CURL_CSELECT_IN); });
        connect(watch.write, &QSocketNotifier::activated, exchange,
                [exchange, socket] { exchange->drive(socket, CURL_CSELECT_OUT); });
    }
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlExchange::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* exchange = static_cast<CurlExchange*>(self);
    if (timeoutMs < 0) {
        exchange->m_timer.stop();
    } else {
        // Even a time-out of 0 runs from the event loop: curl must not be called from inside itself.
        exchange->m_timer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    }
    return 0;
}

void CurlExchange::drive(curl_socket_t socket, int events)
{
    if (m_ended || !m_multi) {
        return;
    }
    int running = 0;
    ++m_inCurl;
    m_curl->multiSocketAction(m_multi, socket, events, &running);
    --m_inCurl;
    collect();
    if (m_ended) {
        release();
    }
}

void CurlExchange::collect()
{
    while (!m_ended && !m_donePending) {
        int left = 0;
        const CURLMsg* message = m_curl->multiInfoRead(m_multi, &left);
        if (!message) {
            break;
        }
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        if (hasBacklog()) {
            // The last of the body is still to be decoded; its end is told after it.
            m_donePending = true;
            m_doneResult = message->data.result;
            break;
        }
        done(message->data.result);
    }
}

void CurlExchange::done(CURLcode result)
{
    if (result == CURLE_OK && m_headSeen && !m_codingRefusal.isEmpty()) {
        end(m_codingRefusal);
    } else if (result == CURLE_OK && m_headSeen && m_decoder && !m_decoder->ended()) {
        end(QStringLiteral("the server's compressed answer is cut short before the end of its stream"));
    } else if (result == CURLE_OK && m_headSeen) {
        end(QString());
    } else if (result == CURLE_OK) {
        end(QStringLiteral("the server's answer has no final head"));
    } else if (result == CURLE_BAD_FUNCTION_ARGUMENT && !m_headSeen && m_headLines == 1) {
        // curl refuses a line that begins with white space right after the status line (it would
        // continue a header, and there is none) before it hands the line on, and calls that a bad
        // argument.
        end(QStringLiteral("the server's answer has a header line that begins with white space right "
                           "after its status line"));
    } else {
        end(QString::fromUtf8(m_error[0] ? m_error : m_curl->easyStrerror(result)));
    }
}

size_t CurlExchange::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* exchange = static_cast<CurlExchange*>(self);
    const size_t bytes = size * count;
    if (exchange->m_ended) {
        return CURL_WRITEFUNC_ERROR;
    }
    exchange->runGuarded("header", [exchange, data, bytes] {
        if (exchange->m_handler.activity) {
            exchange->m_handler.activity();
        }
        // The blank line that ends a head; trailers come after the body, when the head has been seen.
        const QByteArrayView line(data, qsizetype(bytes));
        if (exchange->m_headSeen) {
            return;
        }
        if (line == "\r\n" || line == "\n") {
            exchange->m_headLines = 0;
            exchange->headEnded();
            return;
        }
        ++exchange->m_headLines;
    });
    return exchange->m_ended ? CURL_WRITEFUNC_ERROR : bytes;
}

bool CurlExchange::runGuarded(const char* callback, const std::function<void()>& work) noexcept
{
    QString failure;
    try {
        work();
        return true;
    } catch (const std::exception& exception) {
        failure = QStringLiteral("the transfer's %1 callback failed: %2")
                      .arg(QLatin1String(callback), QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        failure = QStringLiteral("the transfer's %1 callback failed").arg(QLatin1String(callback));
    }
    try {
        end(failure);
    } catch (...) {
        // The handler's own end failed as well: the exchange has ended all the same.
        m_ended = true;
    }
    return false;
}

void CurlExchange::headEnded()
{
    long status = 0;
    m_curl->easyGetinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
        return; // an interim answer: the final one follows
    }
    m_headSeen = true;
    std::optional<ContentDecoder::Coding> coding;
    QString refusal = versionRefusal(*m_curl, m_easy);
    if (refusal.isEmpty()) {
        refusal = framingRefusal(*m_curl, m_easy);
    }
    if (!refusal.isEmpty()) {
        end(refusal);
        return;
    }
    // Judged now, but only a body is refused for it: the head of a redirect or a failure is read as it is.
    m_codingRefusal = codingRefusal(*m_curl, m_easy, &coding);
    if (coding) {
        m_decoder = std::make_unique<ContentDecoder>(*coding);
    }
    Head head;
    head.status = int(status);
    curl_header* location = nullptr;
    if (m_curl->easyHeader(m_easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
        head.location = location->value;
    }
    curl_off_t length = -1;
    if (!m_decoder && m_curl->easyGetinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        head.length = length;
    }
    if (m_handler.head) {
        m_handler.head(head);
    }
}

size_t CurlExchange::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* exchange = static_cast<CurlExchange*>(self);
    const size_t bytes = size * count;
    if (exchange->m_ended || !exchange->m_headSeen) {
        return CURL_WRITEFUNC_ERROR;
    }
    if (exchange->hasBacklog()) {
        // curl keeps this piece and hands it over again once resumed.
        exchange->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    exchange->runGuarded("body", [exchange, data, bytes] {
        if (exchange->m_handler.activity) {
            exchange->m_handler.activity();
        }
        exchange->takeBody(QByteArrayView(data, qsizetype(bytes)));
    });
    return exchange->m_ended ? CURL_WRITEFUNC_ERROR : bytes;
}

void CurlExchange::takeBody(QByteArrayView piece)
{
    if (!m_codingRefusal.isEmpty()) {
        end(m_codingRefusal);
        return;
    }
    if (!m_decoder) {
        if (m_handler.body) {
            m_handler.body(piece);
        }
        return;
    }
    const qsizetype taken = decodeSlice(piece);
    if (!m_ended && hasBacklog()) {
        m_backlog = piece.sliced(taken).toByteArray();
        QMetaObject::invokeMethod(this, &CurlExchange::continueBacklog, Qt::QueuedConnection);
    }
}

qsizetype CurlExchange::decodeSlice(QByteArrayView input)
{
    const ContentDecoder::Result result = m_decoder->decode(
        input,
        [this](QByteArrayView decoded) {
            if (m_handler.body) {
                m_handler.body(decoded);
            }
            return !m_ended;
        },
        kSliceBytes);
    if (!result.failure.isEmpty()) {
        end(result.failure);
    }
    return result.taken;
}

bool CurlExchange::hasBacklog() const
{
    return !m_backlog.isEmpty() || (m_decoder && m_decoder->hasMore());
}

void CurlExchange::continueBacklog()
{
    if (m_ended || !m_multi) {
        return;
    }
    runGuarded("body", [this] {
        if (m_handler.activity) {
            m_handler.activity();
        }
        m_backlog.remove(0, decodeSlice(m_backlog));
    });
    if (m_ended) {
        release();
        return;
    }
    if (hasBacklog()) {
        QMetaObject::invokeMethod(this, &CurlExchange::continueBacklog, Qt::QueuedConnection);
        return;
    }
    if (m_donePending) {
        done(m_doneResult);
    } else if (std::exchange(m_paused, false)) {
        // curl hands over what it kept back from within this call.
        ++m_inCurl;
        m_curl->easyPause(m_easy, CURLPAUSE_CONT);
        --m_inCurl;
        collect();
    }
    if (m_ended) {
        release();
    }
}

int CurlExchange::onProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* exchange = static_cast<CurlExchange*>(self);
    if (exchange->m_ended) {
        return 1;
    }
    if ((down != exchange->m_down || up != exchange->m_up) && exchange->m_handler.activity) {
        exchange->m_down = down;
        exchange->m_up = up;
        exchange->runGuarded("progress", [exchange] { exchange->m_handler.activity(); });
    }
    return exchange->m_ended ? 1 : 0;
}

void CurlExchange::end(const QString& failure)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    if (m_handler.end) {
        // curl repeats what it could not read in full (a proxy variable with its password), and a
        // server's or a callback's words may hold an address: none goes on with user information.
        m_handler.end(failure.contains(QLatin1Char('@'))
                          ? QString::fromStdString(redactCredentials(failure.toStdString()))
                          : failure);
    }
}

} // namespace Drummel
