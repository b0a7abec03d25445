#include "contentdecoder.h"

#include <zlib.h>

#include <utility>

namespace Drummel {
namespace {

// Decoded in pieces of this size, so that a small input that decodes to a great deal is handed on (and
// can be refused at a bound) a piece at a time.
constexpr uInt kPieceSize = 16 * 1024;

} // namespace

struct ContentDecoder::Stream
{
    z_stream zlib{};
    bool ready = false;
    unsigned char piece[kPieceSize];
};

ContentDecoder::ContentDecoder(Coding coding) : m_stream(std::make_unique<Stream>())
{
    // 15 bits of window; +16 reads the gzip wrapper instead of zlib's.
    const int windowBits = coding == Coding::Gzip ? 15 + 16 : 15;
    m_stream->ready = inflateInit2(&m_stream->zlib, windowBits) == Z_OK;
}

ContentDecoder::~ContentDecoder()
{
    if (m_stream->ready) {
        inflateEnd(&m_stream->zlib);
    }
}

ContentDecoder::Result ContentDecoder::decode(QByteArrayView input, const Sink& sink, qsizetype maxOutput)
{
    Result result;
    if (!m_stream->ready) {
        result.failure = QStringLiteral("the server's compressed answer cannot be decoded (out of memory)");
        return result;
    }
    const bool more = std::exchange(m_more, false);
    if (input.isEmpty() && !more) {
        return result;
    }
    if (m_ended) {
        result.failure = QStringLiteral("the server's compressed answer goes on after the end of its stream");
        return result;
    }
    z_stream& zlib = m_stream->zlib;
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    zlib.avail_in = uInt(input.size());
    const auto taken = [&] {
        return input.size() - qsizetype(zlib.avail_in);
    };
    qsizetype output = 0;
    while (true) {
        zlib.next_out = m_stream->piece;
        zlib.avail_out = kPieceSize;
        const int code = inflate(&zlib, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(kPieceSize - zlib.avail_out);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            result.failure = QStringLiteral("the server's compressed answer cannot be decoded (%1)")
                                 .arg(QString::fromLatin1(zlib.msg ? zlib.msg : "zlib error"));
            return result;
        }
        result.taken = taken();
        if (produced > 0 && !sink(QByteArrayView(reinterpret_cast<const char*>(m_stream->piece), produced))) {
            return result;
        }
        if (code == Z_STREAM_END) {
            m_ended = true;
            if (zlib.avail_in > 0) {
                result.failure =
                    QStringLiteral("the server's compressed answer goes on after the end of its stream");
            }
            return result;
        }
        // Z_BUF_ERROR: no progress was possible, so all of the input has been taken.
        if (zlib.avail_in == 0 && produced < qsizetype(kPieceSize)) {
            return result;
        }
        output += produced;
        if (maxOutput >= 0 && output >= maxOutput) {
            // zlib may hold more output of the input taken so far.
            m_more = true;
            return result;
        }
    }
}

} // namespace Drummel
