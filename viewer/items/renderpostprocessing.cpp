/*
 * Post-processes rendered page images in place: it composes them with the paper colour, finds the
 * rectangle that trimming the margins keeps, turns them grey and inverts them. The pixel loops
 * read each pixel as one 32-bit word in 0xAARRGGBB order, so other formats are converted first:
 * the grey conversion converts the image itself and keeps its pixel ratio, while the crop converts
 * a copy. Each step leaves a null image alone.
 */
#include "renderpostprocessing.h"

namespace vellum {

namespace {

// These three formats store every pixel as one 32-bit word in the layout that QRgb reads.
bool isArgb32Family(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// The words of the pixel loops below hold 0xAARRGGBB; anything else is brought into that layout first.
void ensureArgb32Family(QImage& image)
{
    if (!isArgb32Family(image.format())) {
        // Read before the conversion and set after it, so the image keeps the logical size it
        // reported.
        const qreal ratio = image.devicePixelRatio();
        // An image with alpha keeps it; any other image goes to the opaque format.
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
    }
}

} // namespace

void RenderPostProcessing::composeWithPaperColor(QImage& image, const QColor& paperColor,
                                                 QPainter::CompositionMode mode)
{
    if (image.isNull()) {
        return;
    }
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    // The painter works in logical pixels; this rectangle covers the whole image at any pixel ratio.
    painter.fillRect(QRectF(QPointF(0.0, 0.0), image.deviceIndependentSize()), paperColor);
}

QRectF RenderPostProcessing::cropRect(const QImage& source, const QColor& paperColor)
{
    if (source.isNull()) {
        // The whole unit rectangle, which trims nothing.
        return QRectF(0.0, 0.0, 1.0, 1.0);
    }
    // Converting a copy leaves the caller's image unchanged.
    const QImage image =
        isArgb32Family(source.format()) ? source : source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const QRgb paper = paperColor.rgb() | 0xff000000u;
    // A pixel of an opaque format reads as opaque whatever its unused byte holds.
    const QRgb forcedAlpha = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;

    const auto isContent = [paper, forcedAlpha](QRgb pixel) {
        pixel |= forcedAlpha;
        // A pixel is margin when it is fully transparent or matches the paper in RGB. With white
        // paper, 0x00123456 and 0xfeffffff are both margin.
        return qAlpha(pixel) != 0 && (pixel | 0xff000000u) != paper;
    };

    const auto line = [&image](int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y));
    };
    const auto firstContent = [&isContent](const QRgb* pixels, int from, int to) {
        for (int x = from; x < to; ++x) {
            if (isContent(pixels[x])) {
                return x;
            }
        }
        return -1;
    };
    const auto lastContent = [&isContent](const QRgb* pixels, int from, int to) {
        for (int x = to - 1; x >= from; --x) {
            if (isContent(pixels[x])) {
                return x;
            }
        }
        return -1;
    };

    // Bounding box of all content. Only the first and last rows holding any are scanned whole; between
    // them a row can only widen the box, so only what lies outside it is looked at.
    int minX = width;
    int maxX = -1;
    int minY = height;
    int maxY = -1;
    // Stops at the first row with content, because finding one moves minY off height.
    for (int y = 0; y < height && minY == height; ++y) {
        const int first = firstContent(line(y), 0, width);
        if (first >= 0) {
            minY = maxY = y;
            minX = first;
            maxX = lastContent(line(y), first, width);
        }
    }
    // Scans up from the bottom until one row raises maxY above minY. It never revisits minY.
    for (int y = height - 1; y > minY && maxY == minY; --y) {
        const int first = firstContent(line(y), 0, width);
        if (first >= 0) {
            maxY = y;
            minX = qMin(minX, first);
            maxX = qMax(maxX, lastContent(line(y), first, width));
        }
    }
    // Only the columns left of minX and right of maxX can still widen the box.
    for (int y = minY + 1; y < maxY; ++y) {
        const QRgb* pixels = line(y);
        const int first = firstContent(pixels, 0, minX);
        if (first >= 0) {
            minX = first;
        }
        const int last = lastContent(pixels, maxX + 1, width);
        if (last >= 0) {
            maxX = last;
        }
    }

    // The box always keeps at least the middle third. With a width of 300 and content starting at
    // x = 150, left becomes 100. On a blank image, minX is still width and maxX is -1, so the
    // result is exactly the middle third.
    const int left = qMin(minX, width / 3);
    const int right = qMax(maxX >= 0 ? maxX : left - 1, 2 * width / 3);
    const int top = qMin(minY, height / 3);
    const int bottom = qMax(maxY >= 0 ? maxY : top - 1, 2 * height / 3);

    // A margin of one percent is added on each side and clamped to the image: with a width of 300,
    // l = 97 and r = min(203, 300) = 203.
    const int l = qMax(0, left - width / 100);
    const int t = qMax(0, top - height / 100);
    const int r = qMin(right + width / 100, width);
    const int b = qMin(bottom + height / 100, height);

    // Normalized to the image size, for example 97/300 ≈ 0.323 wide at x and (203 − 97)/300 ≈
    // 0.353 across.
    return QRectF(qreal(l) / width, qreal(t) / height, qreal(r - l) / width, qreal(b - t) / height);
}

void RenderPostProcessing::convertToGrayscale(QImage& image)
{
    if (image.isNull()) {
        return;
    }
    ensureArgb32Family(image);
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            // The weights 11, 16 and 5 out of 32 sum to one, so white stays 255: 32 × 255 / 32 =
            // 255. As a weighted mean, grey never exceeds the largest channel, so a premultiplied
            // pixel stays valid under its unchanged alpha.
            const uint grey = (11u * qRed(pixel) + 16u * qGreen(pixel) + 5u * qBlue(pixel)) / 32u;
            line[x] = (pixel & 0xff000000u) | (grey << 16) | (grey << 8) | grey;
        }
    }
}

void RenderPostProcessing::invertColors(QImage& image)
{
    if (image.isNull()) {
        return;
    }
    // InvertRgb leaves the alpha channel as it is.
    image.invertPixels(QImage::InvertRgb);
}

} // namespace vellum
