#ifndef CONNECTPROXY_H
#define CONNECTPROXY_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A proxy for tests on 127.0.0.1 and a free port that takes CONNECT requests only. It records every
// request line and joins a CONNECT to the local port given to tunnelTo, whatever host it names, so that
// a transfer to a name outside this machine ends at a test's own server. Anything else, and a CONNECT
// before tunnelTo, is answered with an error. Lives on the thread that made it, like HttpTestServer.
//
//   ConnectProxy proxy;
//   proxy.tunnelTo(server.port());
//   qputenv("https_proxy", proxy.url().toUtf8());   // https://updates.example/ now reaches the server
class ConnectProxy : public QObject
{
public:
    explicit ConnectProxy(QObject* parent = nullptr);
    ~ConnectProxy() override;

    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>"
    QString url() const;
    void tunnelTo(quint16 port) { m_target = port; }
    // The request lines the proxy has read, in order, e.g. "CONNECT updates.example:443 HTTP/1.1".
    QList<QByteArray> requests() const { return m_requests; }

private:
    void onNewConnection(class QTcpSocket* client);

    QTcpServer m_server;
    quint16 m_target = 0;
    QList<QByteArray> m_requests;
};

#endif // CONNECTPROXY_H
