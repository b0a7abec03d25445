#ifndef VELLUM_RENDERPOSTPROCESSING_H
#define VELLUM_RENDERPOSTPROCESSING_H

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace vellum {

// The steps a render task applies to a rendered image, each working on whole scan lines. Null images pass
// through unchanged.
class RenderPostProcessing
{
public:
    // Fills the image with the paper colour in the given composition mode (Darken or Lighten).
    static void composeWithPaperColor(QImage& image, const QColor& paperColor,
                                      QPainter::CompositionMode mode);

    // Content bounds of the image, normalised to it: edges never move past one third from their side, and
    // the result grows by one hundredth per side. (0, 0, 1, 1) for a null image.
    static QRectF cropRect(const QImage& image, const QColor& paperColor);

    // Red, green and blue become (11 R + 16 G + 5 B) / 32; alpha is kept.
    static void convertToGrayscale(QImage& image);

    // Red, green and blue inverted; alpha is kept.
    static void invertColors(QImage& image);
};

} // namespace vellum

#endif // VELLUM_RENDERPOSTPROCESSING_H
