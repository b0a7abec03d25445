#ifndef LEAF_TEST_GZIPBOMB_H
#define LEAF_TEST_GZIPBOMB_H

#include <QByteArray>

#include <zlib.h>

namespace leaftest {

// A gzip stream of 1 GiB of zeros: about 1 MiB that one read of a socket hands over in a few bursts.
// Empty when zlib refuses.
inline const QByteArray& gzipBomb()
{
    static const QByteArray s_bomb = [] {
        z_stream stream{};
        if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            return QByteArray();
        }
        const QByteArray zeros(1024 * 1024, '\0');
        QByteArray out(2 * 1024 * 1024, Qt::Uninitialized);
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        for (int block = 0; block < 1024; ++block) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            stream.avail_in = uInt(zeros.size());
            deflate(&stream, block == 1023 ? Z_FINISH : Z_NO_FLUSH);
        }
        out.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return out;
    }();
    return s_bomb;
}

} // namespace leaftest

#endif // LEAF_TEST_GZIPBOMB_H
