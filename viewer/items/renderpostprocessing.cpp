#include "renderpostprocessing.h"

namespace vellum {

namespace {

bool isArgb32Family(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// The words of the pixel loops below hold 0xAARRGGBB; anything else is brought into that layout first.
void ensureArgb32Family(QImage& image)
{
    if (!isArgb32Family(image.format())) {
        const qreal ratio = image.devicePixelRatio();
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
        return QRectF(0.0, 0.0, 1.0, 1.0);
    }
    const QImage image =
        isArgb32Family(source.format()) ? source : source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const QRgb paper = paperColor.rgb() | 0xff000000u;
    // A pixel of an opaque format reads as opaque whatever its unused byte holds.
    const QRgb forcedAlpha = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0u;

    const auto isContent = [paper, forcedAlpha](QRgb pixel) {
        pixel |= forcedAlpha;
        return qAlpha(pixel) != 0 && (pixel | 0xff000000u) != paper;
    };

    // Bounding box of all content: the first and last column and row holding any.
    int minX = width;
    int maxX = -1;
    int minY = height;
    int maxY = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < width && !isContent(line[first])) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        minX = qMin(minX, first);
        if (minY == height) {
            minY = y;
        }
        maxY = y;
        for (int x = width - 1; x > maxX && x >= first; --x) {
            if (isContent(line[x])) {
                maxX = x;
                break;
            }
        }
    }

    const int left = qMin(minX, width / 3);
    const int right = qMax(maxX >= 0 ? maxX : left - 1, 2 * width / 3);
    const int top = qMin(minY, height / 3);
    const int bottom = qMax(maxY >= 0 ? maxY : top - 1, 2 * height / 3);

    const int l = qMax(0, left - width / 100);
    const int t = qMax(0, top - height / 100);
    const int r = qMin(right + width / 100, width);
    const int b = qMin(bottom + height / 100, height);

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
    image.invertPixels(QImage::InvertRgb);
}

} // namespace vellum
