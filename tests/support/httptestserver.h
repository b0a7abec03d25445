#ifndef HTTPTESTSERVER_H
#define HTTPTESTSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <utility>

class QTcpSocket;

// A small HTTP server for tests on 127.0.0.1 and a free port. It lives on the thread that made it:
// keep that thread's event loop running while a client waits (QTRY_VERIFY, QSignalSpy::wait).
// Every path answers as set with setResponse (others: 404); every answer closes its connection.
//
//   HttpTestServer server;
//   server.setResponse("/api", {200, R"({"code":201})"});
//   fetch(server.url("/api")); ... QTRY_COMPARE(server.requestCount("/api"), 1);
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        Response(int status = 200, QByteArray body = {}) : status(status), body(std::move(body)) {}

        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers; // extra header lines, e.g. {"Location", url}
        bool announceLength = true; // send Content-Length; without it the body ends with the connection
        int chunkSize = 0;          // > 0: send the body in pieces of this many bytes,
        int chunkIntervalMs = 0;    //      one piece every this many milliseconds (slow but steady)
        qint64 stallAfter = -1;     // >= 0: send this many body bytes, then nothing, with the connection open
        qint64 dropAfter = -1;      // >= 0: send this many body bytes, then close; 0: close before answering
        bool endless = false;       // send the body over and over, as fast as the client takes it, until it
                                    // closes the connection
        int chunkedPieces = 0;      // > 0: "Transfer-Encoding: chunked", the body in pieces of this size
        QByteArray raw;             // not null: the whole answer, status line and headers included, sent byte
                                    // for byte (in pieces as chunkSize and chunkIntervalMs say) before the
                                    // connection closes; the other fields are ignored
    };

    struct Request
    {
        QByteArray method;
        QByteArray path; // without the query
        QByteArray query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Serve https with this certificate and key (call before the first request).
    void enableTls(const QSslCertificate& certificate, const QSslKey& key);

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port><path>" (https after enableTls).
    QUrl url(const QString& path) const;
    // "http://127.0.0.1:<port><path>" with a port nothing listens on: a request there cannot connect.
    static QUrl closedPortUrl(const QString& path);

    void setResponse(const QByteArray& path, const Response& response);
    int requestCount(const QByteArray& path) const { return m_counts.value(path); }
    QList<Request> requests() const { return m_requests; }
    // Body bytes of endless answers on the path that the system has taken from the server so far, and
    // how many such answers are still being sent.
    qint64 bytesSent(const QByteArray& path) const { return m_sent.value(path); }
    int endlessAnswersRunning() const { return m_endlessRunning; }

    // Name to value of an application/x-www-form-urlencoded body ("+" read as a space).
    static QHash<QString, QString> parseForm(const QByteArray& body);

signals:
    void requestReceived(const QByteArray& path);

private:
    class TlsServer;
    void onNewConnection(QTcpSocket* socket);
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void sendEndlessly(QTcpSocket* socket, const QByteArray& path, const QByteArray& body);

    QTcpServer& m_server;
    QHash<QByteArray, Response> m_responses;
    QHash<QByteArray, int> m_counts;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_input;
    QHash<QByteArray, qint64> m_sent;
    int m_endlessRunning = 0;
};

#endif // HTTPTESTSERVER_H
