#ifndef CONTENTDECODER_H
#define CONTENTDECODER_H

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace Drummel {

// Decodes a compressed body (content coding gzip or deflate) through zlib, and tells whether the
// stream reached its end: curl's own decoder takes a stream cut short for a whole one.
class ContentDecoder
{
public:
    enum class Coding
    {
        Gzip,
        Deflate, // the zlib format, as HTTP names it
    };
    // Takes the next decoded piece; false stops the decoding (the taker has ended).
    using Sink = std::function<bool(QByteArrayView)>;

    explicit ContentDecoder(Coding coding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    struct Result
    {
        qsizetype taken = 0; // bytes of the input decoded; the rest waits for the next call
        QString failure; // why the body cannot be taken: it is no such stream, or it goes on after its end
    };
    // Decodes the next piece of the body into the sink, and stops once about maxOutput bytes (at least
    // one piece; below zero: no bound) have gone to it, so that a small input that decodes to a great
    // deal is taken in slices.
    Result decode(QByteArrayView input, const Sink& sink, qsizetype maxOutput = -1);
    // Whether the stream has reached its end; a body that ends before is cut short.
    bool ended() const { return m_ended; }
    // Whether the last decode stopped at its bound with output still to come, even without more input.
    bool hasMore() const { return m_more; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_ended = false;
    bool m_more = false;
};

} // namespace Drummel

#endif // CONTENTDECODER_H
