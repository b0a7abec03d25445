#include "contentdecoder.h"

#include <zlib.h>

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

QString ContentDecoder::decode(QByteArrayView input, const Sink& sink)
{
    if (!m_stream->ready) {
        return QStringLiteral("the server's compressed answer cannot be decoded (out of memory)");
    }
    if (input.isEmpty()) {
        return {};
    }
    if (m_ended) {
        return QStringLiteral("the server's compressed answer goes on after the end of its stream");
    }
    z_stream& zlib = m_stream->zlib;
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    zlib.avail_in = uInt(input.size());
    while (true) {
        zlib.next_out = m_stream->piece;
        zlib.avail_out = kPieceSize;
        const int result = inflate(&zlib, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(kPieceSize - zlib.avail_out);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            return QStringLiteral("the server's compressed answer cannot be decoded (%1)")
                .arg(QString::fromLatin1(zlib.msg ? zlib.msg : "zlib error"));
        }
        if (produced > 0 && !sink(QByteArrayView(reinterpret_cast<const char*>(m_stream->piece), produced))) {
            return {};
        }
        if (result == Z_STREAM_END) {
            m_ended = true;
            if (zlib.avail_in > 0) {
                return QStringLiteral("the server's compressed answer goes on after the end of its stream");
            }
            return {};
        }
        // Z_BUF_ERROR: no progress was possible, so all of the input has been taken.
        if (zlib.avail_in == 0 && produced < qsizetype(kPieceSize)) {
            return {};
        }
    }
}

} // namespace Drummel
