/*
 * Tests the page post-processing helpers: the margin-trimming crop rectangle, grayscale
 * conversion, colour inversion and composition with a paper colour. Crop results are checked
 * against fixed rectangles and against referenceCropRect, a slow per-pixel restatement of the
 * rule, first on hand-built images and then on seeded random images in several pixel formats. The
 * three in-place helpers work on a QImage directly, and each is expected to leave a null image
 * null.
 */
#include "items/renderpostprocessing.h"

#include <QRandomGenerator>
#include <QTest>

using vellum::RenderPostProcessing;

// Lets QImage::Format be a QTest data column, as cropRectMatchesThePerPixelDefinition_data needs.
Q_DECLARE_METATYPE(QImage::Format)

namespace {

// The crop rectangle exactly as defined, one QImage::pixel() at a time: the reference the scan-line version
// must match bit for bit.
QRectF referenceCropRect(const QImage& image, const QColor& paperColor)
{
    // A null image is kept whole, as the unit rectangle.
    if (image.isNull()) {
        return QRectF(0, 0, 1, 1);
    }
    const int W = image.width();
    const int H = image.height();
    // Forcing the top byte opaque on both sides means only colour decides, and any alpha the paper
    // colour carries is ignored.
    const QRgb P = paperColor.rgb() | 0xff000000u;
    const auto content = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        // Content is any pixel that is not fully transparent and whose colour, alpha ignored,
        // differs from the paper; so paper under partial alpha, such as 0x80ffffff on white, is
        // not content.
        return qAlpha(c) != 0 && (c | 0xff000000u) != P;
    };
    const auto columnHasContent = [&](int x) {
        for (int y = 0; y < H; ++y) {
            if (content(x, y)) {
                return true;
            }
        }
        return false;
    };
    const auto rowHasContent = [&](int y) {
        for (int x = 0; x < W; ++x) {
            if (content(x, y)) {
                return true;
            }
        }
        return false;
    };

    // With no content column, left stays at W; the clamp below then pulls it to W / 3.
    int left = W;
    for (int x = 0; x < W; ++x) {
        if (columnHasContent(x)) {
            left = x;
            break;
        }
    }
    // The crop never starts right of the first third, nor ends left of the last third: for an
    // all-paper image 300 wide, left = min(300, 100) = 100 and right = max(99, 200) = 200.
    left = qMin(left, W / 3);
    // Starting one left of left means the backward scan, which stops at left, leaves right
    // unchanged when it finds nothing.
    int right = left - 1;
    for (int x = W - 1; x >= left; --x) {
        if (columnHasContent(x)) {
            right = x;
            break;
        }
    }
    right = qMax(right, 2 * W / 3);
    int top = H;
    for (int y = 0; y < H; ++y) {
        if (rowHasContent(y)) {
            top = y;
            break;
        }
    }
    top = qMin(top, H / 3);
    int bottom = top - 1;
    for (int y = H - 1; y >= top; --y) {
        if (rowHasContent(y)) {
            bottom = y;
            break;
        }
    }
    bottom = qMax(bottom, 2 * H / 3);

    // One percent is added on each side, clamped to the image: left 100 and right 200 at W = 300
    // give L = 97 and R = 203, a width of 106 / 300. Images under 100 pixels get no margin at all.
    const int L = qMax(0, left - W / 100);
    const int T = qMax(0, top - H / 100);
    const int R = qMin(right + W / 100, W);
    const int B = qMin(bottom + H / 100, H);
    // The result is in fractions of the image size, not in pixels.
    return QRectF(double(L) / W, double(T) / H, double(R - L) / W, double(B - T) / H);
}

// Builds an image of one colour, ARGB32 unless another format is asked for.
QImage filled(const QSize& size, QRgb pixel, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(size, format);
    image.fill(pixel);
    return image;
}

// Raw words, so that opaque formats can carry any byte where alpha would be.
void setWord(QImage& image, int x, int y, QRgb word)
{
    // Valid only for 32-bit formats; setPixel on RGB32 would force the top byte to 0xff.
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = word;
}

} // namespace

class TestRenderPostProcessing : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a hand-built image whose expected rectangle follows from the clamps and margins
    // of the rule.
    void cropRect_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QColor>("paper");
        QTest::addColumn<QRectF>("expected");

        const QColor white(Qt::white);
        // In pixels of a 300 by 300 image this is (97, 97, 106, 106), the result whenever all
        // content lies inside the middle third.
        const QRectF middleThird(97.0 / 300, 97.0 / 300, 106.0 / 300, 106.0 / 300);

        QTest::newRow("null image") << QImage() << white << QRectF(0, 0, 1, 1);
        QTest::newRow("all paper") << filled(QSize(300, 300), 0xffffffff) << white << middleThird;
        QTest::newRow("all transparent") << filled(QSize(300, 300), 0x00000000) << white << middleThird;
        QTest::newRow("paper colour under partial alpha is paper")
            << filled(QSize(300, 300), 0x80ffffff) << white << middleThird;

        // Content touching all four borders: left 0 and right 299, with the margin clamped to the
        // image, give L = 0 and R = 300, the whole image.
        QImage edges = filled(QSize(300, 300), 0xffffffff);
        for (int i = 0; i < 300; ++i) {
            setWord(edges, i, 0, 0xff000000);
            setWord(edges, i, 299, 0xff000000);
            setWord(edges, 0, i, 0xff000000);
            setWord(edges, 299, i, 0xff000000);
        }
        QTest::newRow("content on all edges") << edges << white << QRectF(0, 0, 1, 1);

        // At 50 by 40 the one percent margin is zero, so R = right = 49 and B = bottom = 39,
        // giving 49 / 50 by 39 / 40.
        QImage smallEdges = filled(QSize(50, 40), 0xffffffff);
        setWord(smallEdges, 0, 0, 0xff000000);
        setWord(smallEdges, 49, 39, 0xff000000);
        QTest::newRow("content on the edges of a small image does not grow")
            << smallEdges << white << QRectF(0, 0, 49.0 / 50, 39.0 / 40);

        // A full column at x = 10: left is 10 and right becomes max(10, 200) = 200, so L = 7 and R
        // = 203, width 196; every row has content, so the height is 1.
        QImage leftColumn = filled(QSize(300, 300), 0xffffffff);
        for (int y = 0; y < 300; ++y) {
            setWord(leftColumn, 10, y, 0xff000000);
        }
        QTest::newRow("one column near the left edge keeps the right edge at two thirds")
            << leftColumn << white << QRectF(7.0 / 300, 0, 196.0 / 300, 1);

        QImage middleDot = filled(QSize(300, 300), 0xffffffff);
        setWord(middleDot, 150, 150, 0xff000000);
        QTest::newRow("content in the middle third") << middleDot << white << middleThird;

        // Paper 0x204060 with one white speck at (280, 20): left clamps to 100 and right stays 280
        // (R = 283, width 186); top is 20 and bottom rises to 200, so T = 17 and B = 203.
        QImage coloured = filled(QSize(300, 300), 0xff204060);
        setWord(coloured, 280, 20, 0xffffffff);
        QTest::newRow("paper that is not white") << coloured << QColor(0x20, 0x40, 0x60)
                                                 << QRectF(97.0 / 300, 17.0 / 300, 186.0 / 300, 186.0 / 300);

        // RGB32 filled with a zero top byte still reads as opaque white through pixel(), and the
        // zero word at (290, 290) reads as opaque black, the only content: right and bottom 290
        // give R = B = 293, a size of 196.
        QImage opaque = filled(QSize(300, 300), 0x00ffffff, QImage::Format_RGB32);
        setWord(opaque, 290, 290, 0x00000000);
        QTest::newRow("an opaque format reads its alpha byte as opaque")
            << opaque << white << QRectF(97.0 / 300, 97.0 / 300, 196.0 / 300, 196.0 / 300);
    }

    void cropRect()
    {
        QFETCH(QImage, image);
        QFETCH(QColor, paper);
        QFETCH(QRectF, expected);

        // The reference meets the same fixed rectangles, so a passing row shows both functions
        // agree with the worked numbers.
        QCOMPARE(referenceCropRect(image, paper), expected);
        QCOMPARE(RenderPostProcessing::cropRect(image, paper), expected);
    }

    void cropRectMatchesThePerPixelDefinition_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QColor>("paper");
        QTest::newRow("ARGB32") << QImage::Format_ARGB32 << QColor(Qt::white);
        QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied << QColor(Qt::white);
        QTest::newRow("RGB32") << QImage::Format_RGB32 << QColor(Qt::white);
        QTest::newRow("RGB32 on black paper") << QImage::Format_RGB32 << QColor(Qt::black);
        QTest::newRow("RGBA8888, converted") << QImage::Format_RGBA8888 << QColor(Qt::white);
    }

    void cropRectMatchesThePerPixelDefinition()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QColor, paper);

        // A fixed seed builds the same 120 images on every run.
        QRandomGenerator random(4711);
        const QRgb paperWord = paper.rgb();
        for (int round = 0; round < 120; ++round) {
            const QSize size(1 + random.bounded(160), 1 + random.bounded(160));
            QImage image(size, QImage::Format_ARGB32);
            image.fill(paperWord);
            // A few specks of content, of paper under other alpha, and of transparency.
            const int specks = random.bounded(round % 2 == 0 ? 6 : 60);
            // Even rounds get up to 5 specks and odd rounds up to 59, so both sparse and crowded
            // images come up.
            for (int i = 0; i < specks; ++i) {
                const int x = random.bounded(size.width());
                const int y = random.bounded(size.height());
                // Case 0 is a random word of any alpha, case 1 the paper colour under a random
                // alpha (zero included), case 2 a random colour with alpha zero.
                switch (random.bounded(3)) {
                case 0:
                    image.setPixel(x, y, random.generate());
                    break;
                case 1:
                    image.setPixel(x, y, (paperWord & 0x00ffffffu) | (random.bounded(256u) << 24));
                    break;
                default:
                    image.setPixel(x, y, random.generate() & 0x00ffffffu);
                    break;
                }
            }
            if (format == QImage::Format_RGB32) {
                // Keep whatever byte sits where alpha would be.
                image.reinterpretAsFormat(QImage::Format_RGB32);
            } else {
                // Other formats go through a real conversion, and both functions then see the
                // converted pixels.
                image.convertTo(format);
            }
            // Only agreement with the reference is checked here, not any fixed rectangle.
            QCOMPARE(RenderPostProcessing::cropRect(image, paper), referenceCropRect(image, paper));
        }
    }

    void grayscale_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<QRgb>("expected");
        // (11 * 100 + 16 * 150 + 5 * 30) / 32 = 114
        QTest::newRow("opaque") << qRgba(100, 150, 30, 255) << qRgba(114, 114, 114, 255);
        // Alpha passes through untouched, also below 255.
        QTest::newRow("alpha kept") << qRgba(100, 150, 30, 77) << qRgba(114, 114, 114, 77);
        QTest::newRow("integer division truncates") << qRgba(1, 1, 0, 255) << qRgba(0, 0, 0, 255);
        QTest::newRow("white stays white") << qRgba(255, 255, 255, 255) << qRgba(255, 255, 255, 255);
        // Blue alone gives 5 * 255 / 32 = 39.8, truncated to 39; an alpha of zero is kept as it
        // was.
        QTest::newRow("pure blue") << qRgba(0, 0, 255, 0) << qRgba(39, 39, 39, 0);
    }

    void grayscale()
    {
        QFETCH(QRgb, pixel);
        QFETCH(QRgb, expected);

        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(pixel);
        RenderPostProcessing::convertToGrayscale(image);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QCOMPARE(image.pixel(x, y), expected);
            }
        }
    }

    // An RGBA8888 image comes back as ARGB32 with its device pixel ratio kept, and its grey is the
    // same 114 as from ARGB32.
    void grayscaleBringsOtherLayoutsIntoArgbFirst()
    {
        QImage image(2, 2, QImage::Format_RGBA8888);
        image.fill(QColor(100, 150, 30, 200));
        image.setDevicePixelRatio(2.0);
        RenderPostProcessing::convertToGrayscale(image);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.pixelColor(1, 1), QColor(114, 114, 114, 200));
    }

    // Each colour channel becomes 255 minus itself while alpha stays: 100 becomes 155 and 1
    // becomes 254.
    void invert()
    {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(100, 150, 30, 77));
        image.setPixel(1, 0, qRgba(0, 255, 1, 255));
        RenderPostProcessing::invertColors(image);
        QCOMPARE(image.pixel(0, 0), qRgba(155, 105, 225, 77));
        QCOMPARE(image.pixel(1, 0), qRgba(255, 0, 254, 255));
    }

    void composeCoversTheWholeImageAtAnyRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << 1.0;
        QTest::newRow("2") << 2.0;
        QTest::newRow("1.5") << 1.5;
    }

    // Darken with paper (200, 100, 50) over near-white 250 takes the smaller channel each time, so
    // every covered pixel equals the paper; a painting that stopped at the logical size, 15.5 by
    // 8.5 at ratio 2, would miss the corner (30, 16).
    void composeCoversTheWholeImageAtAnyRatio()
    {
        QFETCH(qreal, ratio);
        QImage image(31, 17, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(250, 250, 250));
        image.setDevicePixelRatio(ratio);
        RenderPostProcessing::composeWithPaperColor(image, QColor(200, 100, 50),
                                                    QPainter::CompositionMode_Darken);
        QCOMPARE(image.pixelColor(0, 0), QColor(200, 100, 50));
        QCOMPARE(image.pixelColor(30, 16), QColor(200, 100, 50));
    }

    // Composition, grayscale and inversion each leave a null image null.
    void nullImagesPassThrough()
    {
        QImage image;
        RenderPostProcessing::composeWithPaperColor(image, Qt::red, QPainter::CompositionMode_Darken);
        RenderPostProcessing::convertToGrayscale(image);
        RenderPostProcessing::invertColors(image);
        QVERIFY(image.isNull());
    }
};

// A core application is enough, as no window system is needed.
QTEST_GUILESS_MAIN(TestRenderPostProcessing)
#include "tst_renderpostprocessing.moc"
