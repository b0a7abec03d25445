/*
 * Runs one HTTP/1.1 request over a plain or TLS socket and parses the answer as it arrives,
 * handing it to the handler's callbacks. start() builds the whole request text and connects, and
 * onConnected() writes it. onReadyRead() appends socket data to m_input and drives consume(), a
 * state machine that goes from the status line through the headers to a body framed by length, by
 * chunks or by the connection's close. A handler may delete or abort the exchange in any callback,
 * so every call to it is followed by a liveness check. end() reports at most once, with an empty
 * string for success.
 */
#include "httpexchange.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace Drummel {
namespace {

// What the socket reads ahead of the exchange, and the largest piece handed on at once.
constexpr qint64 kReadAhead = 256 * 1024;
// A status line and headers beyond this are no answer of a server we talk to.
constexpr qint64 kMaxHeadBytes = 64 * 1024;

// Gives 443 for https in any letter case and 80 otherwise; start() uses the same test to choose
// TLS.
int defaultPort(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// "host", "[v6 address]" or either with ":port" when the port is not the scheme's own.
QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 literal has a colon, and the Host header writes it bracketed: ::1 becomes
    // [::1].
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    // For example, http on port 8080 gives host:8080, while https on 443 gives the host alone.
    const int port = url.port(defaultPort(url));
    if (port != defaultPort(url)) {
        host += ':' + QByteArray::number(port);
    }
    return host;
}

} // namespace

// Returns the first header of that name; consume() stores names lowercased, so the argument must
// be lowercase too. Empty when absent, which callers cannot tell from an empty value.
QByteArray HttpExchange::Head::header(const QByteArray& lowerCaseName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return {};
}

HttpExchange::HttpExchange(QObject* parent, Handler handler) : QObject(parent), m_handler(std::move(handler))
{
}

HttpExchange::~HttpExchange()
{
    // abort() cuts the socket's signals off from this object and does not call the handler's end.
    abort();
}

void HttpExchange::start(const QUrl& url, const QByteArray& method, const QByteArray& contentType,
                         const QByteArray& body)
{
    m_method = method;
    // The target is the path and query only; an empty result, as for a bare host, becomes /.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty()) {
        target = "/";
    }
    // With Connection: close, a server that sends no length ends the body by closing, which
    // UntilClose relies on; identity encoding keeps out compressed bodies, which the parser hands
    // on undecoded.
    m_request = method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(url) +
                "\r\nConnection: close\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/5.0\r\n";
    // Every method but GET carries Content-Length, even 0 for an empty body.
    if (method != "GET") {
        if (!contentType.isEmpty()) {
            m_request += "Content-Type: " + contentType + "\r\n";
        }
        m_request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    m_request += "\r\n" + body;

    const QString host = url.host();
    const auto port = static_cast<quint16>(url.port(defaultPort(url)));
    // TLS follows the scheme, not the port: https on port 80 is still encrypted.
    if (defaultPort(url) == 443) {
        auto* socket = new QSslSocket(this);
        m_socket = socket;
        // Over TLS the request waits for the handshake to finish, not just for the TCP connection.
        connect(socket, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
        // Certificate errors are never ignored: the socket ends the handshake and reports the error.
        socket->setReadBufferSize(kReadAhead);
        socket->connectToHostEncrypted(host, port);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::onConnected);
        m_socket->setReadBufferSize(kReadAhead);
        m_socket->connectToHost(host, port);
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpExchange::onError);
    // The handler hears of progress while a large request body goes out.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_handler.activity) {
            m_handler.activity();
        }
    });
}

void HttpExchange::abort()
{
    // The parse loops check m_ended after every callback; disconnecting first keeps the socket's
    // abort from reaching the slots.
    m_ended = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpExchange::onConnected()
{
    if (m_handler.activity) {
        m_handler.activity();
    }
    m_socket->write(m_request);
    m_request.clear();
}

void HttpExchange::onReadyRead()
{
    // The handler may delete this exchange inside a callback; the QPointer then turns null and no
    // member is touched afterwards.
    const QPointer<HttpExchange> alive(this);
    while (alive && !m_ended && m_socket->bytesAvailable() > 0) {
        m_input += m_socket->read(kReadAhead);
        if (m_handler.activity) {
            m_handler.activity();
        }
        // False from consume() means the exchange ended or cannot go on, so the rest of the socket
        // data stays unread.
        if (!alive || m_ended || !consume()) {
            return;
        }
    }
}

void HttpExchange::onDisconnected()
{
    if (m_ended) {
        return;
    }
    // Whatever is still buffered belongs to the answer.
    onReadyRead();
    // The drained data may have completed the answer and ended it already.
    if (m_ended) {
        return;
    }
    // Only a body framed by the close ends well here. In StatusLine, an m_headBytes of 0 tells a
    // server that sent nothing from one that stopped midway, such as after an interim answer.
    if (m_state == State::UntilClose) {
        end(QString());
    } else {
        end(m_state == State::StatusLine && m_headBytes == 0
                ? QStringLiteral("the server closed the connection without an answer")
                : QStringLiteral("the server closed the connection before the answer was complete"));
    }
}

void HttpExchange::onError()
{
    // A remote close raises this error alongside disconnected; only onDisconnected() can judge
    // whether the answer was complete.
    if (m_ended || m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        return; // the end of the connection, handled by onDisconnected
    }
    end(m_socket->errorString());
}

bool HttpExchange::takeLine(QByteArray* line)
{
    // A bare LF also ends a line; without any LF the partial line stays buffered for the next
    // read.
    const qsizetype newline = m_input.indexOf('\n');
    if (newline < 0) {
        return false;
    }
    *line = m_input.left(newline);
    if (line->endsWith('\r')) {
        line->chop(1);
    }
    m_input.remove(0, newline + 1);
    return true;
}

bool HttpExchange::consume()
{
    // Returns true when the buffered input runs out and more is awaited, false once the exchange
    // has ended or failed.
    while (!m_ended) {
        switch (m_state) {
        case State::StatusLine:
        case State::Headers:
        case State::Trailers: {
            QByteArray line;
            if (!takeLine(&line)) {
                // An unfinished line counts against the head limit too, so a server that never
                // sends a newline cannot grow m_input without bound.
                if (m_headBytes + m_input.size() > kMaxHeadBytes) {
                    return fail(QStringLiteral("the server's answer has no valid head"));
                }
                return true;
            }
            if (m_state == State::Trailers) {
                // Trailer lines are counted but otherwise skipped; the blank line after them ends
                // a chunked answer.
                m_headBytes += line.size() + 2;
                if (line.isEmpty()) {
                    end(QString());
                    return false;
                }
                continue;
            }
            // The +2 counts the line ending that takeLine() removed, even when only an LF came.
            m_headBytes += line.size() + 2;
            if (m_headBytes > kMaxHeadBytes) {
                return fail(QStringLiteral("the server's answer has no valid head"));
            }
            if (m_state == State::StatusLine) {
                // "HTTP/1.x 200 Reason"
                const QList<QByteArray> parts = line.split(' ');
                bool numeric = false;
                // Reset for each status line, since the head of an interim answer is dropped when
                // the next one begins.
                m_head = Head();
                m_head.status = parts.value(1).toInt(&numeric);
                if (!line.startsWith("HTTP/1.") || !numeric || m_head.status < 100 || m_head.status > 999) {
                    return fail(QStringLiteral("the server's answer is no HTTP"));
                }
                // For "HTTP/1.1 404 Not Found": the parts have 8 and 3 bytes, plus 2 spaces gives
                // 13, so the reason is "Not Found".
                m_head.reason = line.mid(parts.value(0).size() + parts.value(1).size() + 2);
                m_state = State::Headers;
            } else if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                // A line without a colon, or with one at its start, is dropped.
                if (colon > 0) {
                    m_head.headers.append(
                        {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
                }
            } else if (!headEnded()) {
                return false;
            }
            break;
        }
        case State::Length:
        case State::ChunkData: {
            if (m_input.isEmpty()) {
                return true;
            }
            // Takes no more than the frame's remaining bytes; the rest stays for the next chunk
            // line.
            const QByteArray piece = m_input.left(qMin<qint64>(m_left, m_input.size()));
            m_input.remove(0, piece.size());
            m_left -= piece.size();
            if (m_left == 0) {
                m_state = m_state == State::Length ? State::Done : State::ChunkEnd;
            }
            if (!deliver(piece)) {
                return false;
            }
            if (m_state == State::Done) {
                end(QString());
                return false;
            }
            break;
        }
        case State::ChunkSize: {
            QByteArray line;
            if (!takeLine(&line)) {
                // A chunk-size line longer than 1024 bytes is treated as broken rather than waited
                // for.
                if (m_input.size() > 1024) {
                    return fail(QStringLiteral("the server's answer has a broken chunk"));
                }
                return true;
            }
            const qsizetype extension = line.indexOf(';');
            bool valid = false;
            // The size is hex, and extensions after ';' are ignored: "1a;x=y" gives 26 bytes.
            m_left = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&valid, 16);
            if (!valid || m_left < 0) {
                return fail(QStringLiteral("the server's answer has a broken chunk"));
            }
            // A size of zero marks the last chunk; only trailers and a blank line follow it.
            m_state = m_left == 0 ? State::Trailers : State::ChunkData;
            break;
        }
        case State::ChunkEnd: {
            QByteArray line;
            if (!takeLine(&line)) {
                // Only CRLF may follow chunk data, so more than two bytes without a newline cannot
                // be it.
                if (m_input.size() > 2) {
                    return fail(QStringLiteral("the server's answer has a broken chunk"));
                }
                return true;
            }
            if (!line.isEmpty()) {
                return fail(QStringLiteral("the server's answer has a broken chunk"));
            }
            m_state = State::ChunkSize;
            break;
        }
        case State::UntilClose: {
            if (m_input.isEmpty()) {
                return true;
            }
            // Hands over everything buffered and empties the buffer in one step.
            if (!deliver(std::exchange(m_input, QByteArray()))) {
                return false;
            }
            break;
        }
        case State::Done:
            return false;
        }
    }
    return false;
}

// The blank line after the headers: an interim answer (1xx) is passed over, a final one handed on.
bool HttpExchange::headEnded()
{
    // Any 1xx status other than 101 is interim, and parsing starts over at the next status line. A
    // 101 counts as final, with no body.
    if (m_head.status < 200 && m_head.status != 101) {
        m_state = State::StatusLine;
        return true;
    }
    const QByteArray length = m_head.header("content-length");
    bool known = false;
    // An absent Content-Length gives -1, meaning unknown; one that does not parse, or is negative,
    // fails the answer.
    m_head.length = length.isEmpty() ? -1 : length.toLongLong(&known);
    if (!length.isEmpty() && (!known || m_head.length < 0)) {
        return fail(QStringLiteral("the server's answer has an invalid length"));
    }
    // Chunked framing wins over any Content-Length, which the head then reports as -1.
    if (m_head.header("transfer-encoding").toLower().contains("chunked")) {
        m_head.length = -1;
        m_state = State::ChunkSize;
    } else if (m_head.status == 204 || m_head.status == 304 || m_head.status == 101 || m_head.length == 0) {
        m_state = State::Done;
    } else if (m_head.length > 0) {
        m_left = m_head.length;
        m_state = State::Length;
    } else {
        // With no length known, the body runs until the server closes, which onDisconnected()
        // counts as success.
        m_state = State::UntilClose;
    }
    const QPointer<HttpExchange> alive(this);
    if (m_handler.head) {
        m_handler.head(m_head);
    }
    // The head handler may have deleted or aborted the exchange.
    if (!alive || m_ended) {
        return false;
    }
    if (m_state == State::Done) {
        end(QString());
        return false;
    }
    return true;
}

bool HttpExchange::deliver(const QByteArray& piece)
{
    const QPointer<HttpExchange> alive(this);
    if (m_handler.body) {
        m_handler.body(piece);
    }
    // False stops every parse loop once the body handler has deleted or ended the exchange.
    return alive && !m_ended;
}

bool HttpExchange::fail(const QString& failure)
{
    end(failure);
    return false;
}

void HttpExchange::end(const QString& failure)
{
    if (m_ended) {
        return;
    }
    // abort() runs first, so m_ended is set and the socket is cut off before the handler runs;
    // nothing of this object is touched after the call, so the handler may delete it.
    abort();
    if (m_handler.end) {
        m_handler.end(failure);
    }
}

} // namespace Drummel
