#ifndef CURLEXCHANGE_H
#define CURLEXCHANGE_H

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

#include <curl/curl.h>

class QSocketNotifier;

namespace Drummel {

class ContentDecoder;
struct CurlLibrary;

// One HTTP request and its answer through libcurl, on the thread that made it: curl's multi interface
// runs on this thread's event loop (socket notifiers and a timer), so that curl and every callback run
// here. The request has a connection of its own, which abort() closes at once; curl reads no more than
// its buffer ahead of the callbacks. TLS is checked against the system's certificate authorities and
// those the application added to Qt's default TLS configuration. Proxies come from the environment as
// curl reads it (https_proxy or HTTPS_PROXY, http_proxy, all_proxy, no_proxy), never for a loopback
// address. Redirects are not followed: the caller decides on them. Every request is HTTP/1.1.
//
// Beyond what curl refuses itself, an answer whose head leaves its length open to two readings, names
// another HTTP version than its connection's, or a content coding that was not asked for is refused
// once the head has arrived, before a byte of its body is handed on. A compressed body is decoded here
// (zlib), and the answer is complete only where its stream ends: neither cut short nor followed by more.
// It is decoded in slices, each a queued call of its own, with curl paused meanwhile: a small read that
// decodes to a great deal lets the event loop (a cancel, other transfers, the end of the thread) run.
class CurlExchange final : public QObject
{
public:
    struct Head
    {
        int status = 0;
        QByteArray location; // the Location header as sent; empty: none
        qint64 length = -1;  // the announced length of the body as handed on; -1: none, or compressed
    };

    // Every callback may call abort(); none follows it then. A failure shows no user information of an
    // address in it.
    struct Handler
    {
        std::function<void()> activity;                  // bytes moved either way
        std::function<void(const Head&)> head;           // the final answer's status and headers
        std::function<void(QByteArrayView)> body;        // the next piece of the body, decoded
        std::function<void(const QString& failure)> end; // empty: the answer is complete
    };

    CurlExchange(QObject* parent, Handler handler);
    ~CurlExchange() override;

    // A form POST of formBody, or a GET when it is null.
    void start(const QUrl& url, const QByteArray& formBody);
    void abort();

private:
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t down, curl_off_t upTotal,
                          curl_off_t up);

    // Lets curl go on with the socket (or its timers, for CURL_SOCKET_TIMEOUT), then reports its end.
    void drive(curl_socket_t socket, int events);
    // Reports the end of the answer once curl has it, and nothing of the body waits to be decoded.
    void collect();
    void done(CURLcode result);
    // The final head (or an interim one) has arrived: judges it and hands it on.
    void headEnded();
    void end(const QString& failure);
    // Frees curl's handles, which closes the connection, and the notifiers; never inside curl.
    void release();

    struct Watch
    {
        QSocketNotifier* read = nullptr; // children
        QSocketNotifier* write = nullptr;
    };
    // Stops the notifiers of a socket; they are deleted later, as one of them may be emitting now.
    static void unwatch(const Watch& watch);

    // Runs the work of one of curl's callbacks: nothing thrown there unwinds through curl; it ends the
    // exchange instead. False when it threw.
    bool runGuarded(const char* callback, const std::function<void()>& work) noexcept;
    // Hands a piece of the body on, decoded (a slice of it, the rest kept for later slices).
    void takeBody(QByteArrayView piece);
    // Decodes a slice of the input; the bytes of it taken.
    qsizetype decodeSlice(QByteArrayView input);
    // Whether body bytes that curl has handed over still wait to be decoded.
    bool hasBacklog() const;
    // The next slice of the backlog, queued; then curl goes on once the backlog is decoded.
    void continueBacklog();

    Handler m_handler;
    std::unique_ptr<ContentDecoder> m_decoder; // for a compressed body
    QString m_codingRefusal;                   // why the body's content coding is not taken; empty: it is
    QByteArray m_backlog;                      // compressed bytes taken from curl, not decoded yet
    bool m_paused = false;                     // curl keeps the body back until the backlog is decoded
    bool m_donePending = false;                // curl has ended the answer with m_doneResult ...
    CURLcode m_doneResult = CURLE_OK;          // ... which is reported once the backlog is decoded
    const CurlLibrary* m_curl = nullptr;       // once started; the handles below are only made with it
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    QHash<curl_socket_t, Watch> m_watches;
    QTimer m_timer; // curl's own time-outs
    char m_error[CURL_ERROR_SIZE] = {};
    curl_off_t m_down = 0; // bytes moved so far, as curl last reported them
    curl_off_t m_up = 0;
    int m_inCurl = 0;    // calls into curl on the stack: its handles are freed only after them
    int m_headLines = 0; // of the head being read, its status line included
    bool m_headSeen = false;
    bool m_ended = false;
};

} // namespace Drummel

#endif // CURLEXCHANGE_H
