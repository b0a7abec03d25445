#include "connectproxy.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

namespace {

// Whatever arrives on one side goes out on the other; the end of either ends both.
void join(QTcpSocket* from, QTcpSocket* to)
{
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
}

} // namespace

ConnectProxy::ConnectProxy(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            onNewConnection(client);
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

ConnectProxy::~ConnectProxy()
{
    m_server.close();
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
        socket->abort();
    }
}

QString ConnectProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void ConnectProxy::onNewConnection(QTcpSocket* client)
{
    client->setParent(&m_server);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    auto head = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::readyRead, this, [this, client, head] {
        if (head->endsWith("\r\n\r\n")) {
            return; // tunnelled: the joined sockets carry the rest
        }
        *head += client->readAll();
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QByteArray line = head->left(head->indexOf("\r\n"));
        const QByteArray early = head->mid(end + 4); // the client's first bytes through the tunnel
        head->truncate(end + 4);
        m_requests << line;
        if (!line.startsWith("CONNECT ") || m_target == 0) {
            client->write(
                "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        auto* upstream = new QTcpSocket(client);
        connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            upstream->write(early);
            join(client, upstream);
            join(upstream, client);
            upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    });
}
