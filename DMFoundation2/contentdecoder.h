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

    // Decodes the next piece of the body into the sink. Empty, or why the body cannot be taken: it is
    // no such stream, or it goes on after the stream's end.
    QString decode(QByteArrayView input, const Sink& sink);
    // Whether the stream has reached its end; a body that ends before is cut short.
    bool ended() const { return m_ended; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_ended = false;
};

} // namespace Drummel

#endif // CONTENTDECODER_H
