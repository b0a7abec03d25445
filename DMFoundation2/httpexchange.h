#ifndef HTTPEXCHANGE_H
#define HTTPEXCHANGE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

class QTcpSocket;

namespace Drummel {

// One HTTP/1.1 request and its answer over a connection of its own (TLS for https, with the default
// TLS configuration and its checks), on the thread that made it. The socket reads no further ahead
// than a small buffer that the exchange empties as the answer arrives, and abort() closes the
// connection at once: a server can never push more than that buffer and the system's socket buffers
// past the moment its answer is refused. Redirects are not followed; the caller decides on them.
class HttpExchange final : public QObject
{
public:
    struct Head
    {
        int status = 0;
        QByteArray reason;
        QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case, in order
        qint64 length = -1;                               // the announced body length; -1: none

        QByteArray header(const QByteArray& lowerCaseName) const;
    };

    // Every callback may call abort(); none follows it then.
    struct Handler
    {
        std::function<void()> activity;                  // bytes moved either way
        std::function<void(const Head&)> head;           // the final answer's status line and headers
        std::function<void(const QByteArray&)> body;     // the next piece of the body, decoded
        std::function<void(const QString& failure)> end; // empty: the answer is complete
    };

    HttpExchange(QObject* parent, Handler handler);
    ~HttpExchange() override;

    // method "GET" or "POST"; contentType and body only for a request with a body.
    void start(const QUrl& url, const QByteArray& method, const QByteArray& contentType,
               const QByteArray& body);
    void abort();

private:
    enum class State
    {
        StatusLine,
        Headers,
        Length,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        UntilClose,
        Done,
    };

    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError();
    // Parses what has arrived; false once the exchange has ended (or was aborted by a callback).
    bool consume();
    bool takeLine(QByteArray* line);
    bool headEnded();
    bool deliver(const QByteArray& piece);
    void end(const QString& failure);
    // Ends with the failure; false, for consume() to return.
    bool fail(const QString& failure);

    Handler m_handler;
    QTcpSocket* m_socket = nullptr; // a child
    QByteArray m_request;
    QByteArray m_method;
    QByteArray m_input; // read but not yet parsed
    State m_state = State::StatusLine;
    Head m_head;
    qint64 m_headBytes = 0;
    qint64 m_left = 0; // of the body (Length) or of the chunk (ChunkData)
    bool m_ended = false;
};

} // namespace Drummel

#endif // HTTPEXCHANGE_H
