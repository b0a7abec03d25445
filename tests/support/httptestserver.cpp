/*
 * A local HTTP or HTTPS server that answers canned responses by path. Accepted sockets are made
 * children of the listening server, and their bytes gather in m_input until the header and any
 * Content-Length body have arrived. The request is then recorded, counted by path, signalled, and
 * answered from m_responses, or with a 404 when the path has none. A response can be sent whole,
 * chunk-encoded, as raw bytes, in timed pieces, cut short to stall or drop, or endlessly.
 */
#include "httptestserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace {

// Writes the bytes at once (pieceSize 0), or a piece of them every intervalMs; then calls end.
void sendInPieces(QTcpSocket* socket, const QByteArray& bytes, int pieceSize, int intervalMs,
                  const std::function<void()>& end)
{
    // A piece size of zero or less writes everything at once and calls end right away.
    if (pieceSize <= 0) {
        socket->write(bytes);
        end();
        return;
    }
    // The timer is a child of the socket, so it dies with it. The first piece goes out only after
    // one interval. The lambda's copies share one counter: for 10 bytes in pieces of 4, the writes
    // are 4, 4 and 2, and the counter goes to 12, which stops it.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent, pieceSize, end] {
        socket->write(bytes.mid(*sent, pieceSize));
        *sent += pieceSize;
        if (*sent >= bytes.size()) {
            timer->stop();
            end();
        }
    });
    timer->start(intervalMs);
}

} // namespace

class HttpTestServer::TlsServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

    QSslCertificate certificate;
    QSslKey key;
    bool tls = false;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        // A descriptor that can't be adopted drops the connection.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // enableTls must come before a connection arrives, because only later connections get the
        // certificate and key.
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        addPendingConnection(socket);
        // The socket is queued before the handshake starts, so readers see it at once and later
        // receive its decrypted data.
        socket->startServerEncryption();
    }
};

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent), m_server(*new TlsServer(this))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            onNewConnection(socket);
        }
    });
    // Port 0 lets the system choose a free port.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer()
{
    // Stalled answers keep their sockets open until here.
    m_server.close();
    // These are children because onNewConnection reparents every socket. abort() drops a socket
    // without flushing what it still has to write.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->abort();
    }
}

void HttpTestServer::enableTls(const QSslCertificate& certificate, const QSslKey& key)
{
    // The cast holds because the constructor made m_server a TlsServer.
    auto& server = static_cast<TlsServer&>(m_server);
    server.certificate = certificate;
    server.key = key;
    server.tls = true;
}

QUrl HttpTestServer::url(const QString& path) const
{
    const bool tls = static_cast<const TlsServer&>(m_server).tls;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(tls ? "https" : "http").arg(port()).arg(path));
}

QUrl HttpTestServer::closedPortUrl(const QString& path)
{
    // Nothing listens on the port once the probe closes, unless another socket claims it
    // meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void HttpTestServer::setResponse(const QByteArray& path, const Response& response)
{
    m_responses.insert(path, response);
}

QHash<QString, QString> HttpTestServer::parseForm(const QByteArray& body)
{
    QHash<QString, QString> form;
    // '+' becomes a space before percent-decoding, so "%2B" stays a plus. "a=1&b+c=%41&d" gives
    // a→"1", "b c"→"A" and d→"". A repeated name keeps its last value.
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        form.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return form;
}

void HttpTestServer::onNewConnection(QTcpSocket* socket)
{
    socket->setParent(&m_server);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer is keyed by the socket's pointer, so it is dropped on destruction and a later
    // socket at the same address starts empty.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_input.remove(socket); });
}

void HttpTestServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& input = m_input[socket];
    if (input.isNull()) {
        input = QByteArray("");
    }
    // After the one answer, further input is read and discarded.
    if (input == "answered") {
        socket->readAll();
        return;
    }
    input += socket->readAll();
    // The header is parsed again from the start on every read until the blank line arrives.
    const qsizetype headerEnd = input.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = input.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    // Without a Content-Length the body is empty. With the header ending at 100 and a length of 5,
    // the request needs 109 bytes and the body is mid(104, 5).
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (input.size() < headerEnd + 4 + length) {
        return;
    }
    request.body = input.mid(headerEnd + 4, length);
    input = "answered";
    m_requests << request;
    ++m_counts[request.path];
    emit requestReceived(request.path);
    answer(socket, request);
}

void HttpTestServer::answer(QTcpSocket* socket, const Request& request)
{
    const auto found = m_responses.constFind(request.path);
    Response response;
    if (found == m_responses.cend()) {
        response.status = 404;
        response.body = "not found";
    } else {
        response = *found;
    }
    // A dropAfter of 0 aborts without sending a single byte.
    if (response.dropAfter == 0) {
        socket->abort();
        return;
    }
    // Raw bytes go out with no status line or headers, and the socket then closes gracefully.
    if (!response.raw.isNull()) {
        sendInPieces(socket, response.raw, response.chunkSize, response.chunkIntervalMs,
                     [socket] { socket->disconnectFromHost(); });
        return;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\nConnection: close\r\n";
    // In chunked mode no Content-Length is sent. "hello" in pieces of 2 becomes three chunks of 2,
    // 2 and 1 bytes, each with ";ext=1", followed by a zero chunk and a trailer.
    if (response.chunkedPieces > 0) {
        head += "Transfer-Encoding: chunked\r\n";
        QByteArray encoded;
        for (qsizetype at = 0; at < response.body.size(); at += response.chunkedPieces) {
            const QByteArray piece = response.body.mid(at, response.chunkedPieces);
            encoded += QByteArray::number(piece.size(), 16) + ";ext=1\r\n" + piece + "\r\n";
        }
        response.body = encoded + "0\r\nTrailer: yes\r\n\r\n";
    } else if (response.announceLength) {
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    socket->write(head + "\r\n");
    // An endless body ignores stallAfter and dropAfter.
    if (response.endless) {
        sendEndlessly(socket, request.path, response.body);
        return;
    }

    QByteArray body = response.body;
    // When both limits are set, the smaller one wins. A stalled answer leaves the socket open
    // until the destructor.
    if (response.stallAfter >= 0) {
        body.truncate(response.stallAfter);
    }
    if (response.dropAfter > 0) {
        body.truncate(response.dropAfter);
    }
    auto end = [socket, response]() {
        // The flush pushes the truncated body out before the abort resets the connection.
        if (response.dropAfter > 0) {
            socket->flush();
            socket->abort();
        } else if (response.stallAfter < 0) {
            socket->disconnectFromHost();
        }
    };
    sendInPieces(socket, body, response.chunkSize, response.chunkIntervalMs, end);
}

void HttpTestServer::sendEndlessly(QTcpSocket* socket, const QByteArray& path, const QByteArray& body)
{
    // Refilled only when little is left to write, so the server's own memory stays small; what the
    // system has taken is counted as sent.
    constexpr qint64 kLowWater = 64 * 1024;
    auto refill = [socket, body] {
        // The loop stops once the socket leaves the connected state.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kLowWater) {
            socket->write(body);
        }
    };
    // Bytes of the head still queued are not counted as body. For a 100-byte head and a first
    // bytesWritten of 150, 100 bytes go to the head and 50 to m_sent.
    auto headLeft = std::make_shared<qint64>(socket->bytesToWrite());
    connect(socket, &QTcpSocket::bytesWritten, this, [this, path, headLeft, refill](qint64 written) {
        const qint64 ofHead = qMin(*headLeft, written);
        *headLeft -= ofHead;
        m_sent[path] += written - ofHead;
        refill();
    });
    ++m_endlessRunning;
    // The running count falls only when the socket is destroyed, which follows its disconnect.
    connect(socket, &QObject::destroyed, this, [this] { --m_endlessRunning; });
    refill();
}
