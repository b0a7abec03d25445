/*
 * Renders a small graphics scene into an image, with one rectangle carrying a
 * GraphicsCompositionModeEffect, and checks single pixel colours to show how the chosen
 * composition mode blends that rectangle with what lies below it. renderHighlight builds the
 * shared scene of a white half and a black half. The grey test and the painter-state test build
 * their own scenes. The painter-state test also checks that the painter's mode is back to
 * SourceOver once render returns.
 */
#include "view/graphicscompositionmodeeffect.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTest>

using vellum::GraphicsCompositionModeEffect;

namespace {

// Used both as the fill colour and as the expected pixel. Under Multiply, white keeps each channel
// as it is, since 255 × c / 255 = c, and black turns every channel into 0.
const QColor kHighlight(200, 120, 40);

// A white area on the left and a black one on the right, with a coloured rectangle across both.
QImage renderHighlight(QGraphicsEffect* effect)
{
    // The scene rectangle equals the 200×100 image and render maps the same rectangle onto it, so
    // scene point (150, 50) is pixel (150, 50).
    QGraphicsScene scene(0, 0, 200, 100);
    scene.addRect(0, 0, 100, 100, Qt::NoPen, Qt::white);
    scene.addRect(100, 0, 100, 100, Qt::NoPen, Qt::black);

    QGraphicsRectItem* highlight = scene.addRect(20, 20, 160, 60, Qt::NoPen, kHighlight);
    // The item is destroyed with the scene when this function returns, and its effect goes with
    // it, so every call must be given a freshly allocated effect.
    highlight->setGraphicsEffect(effect); // takes ownership

    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Every pixel is covered by one of the two halves, so no transparent pixel should survive in
    // the result.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100));
    painter.end();
    return image;
}

} // namespace

class TestGraphicsCompositionModeEffect : public QObject
{
    Q_OBJECT

private slots:
    void multiplyTintsWhiteAndKeepsBlack()
    {
        const QImage image =
            renderHighlight(new GraphicsCompositionModeEffect(QPainter::CompositionMode_Multiply));

        // Inside the highlight: white × (200, 120, 40) / 255 gives (200, 120, 40) back, and black
        // × anything stays (0, 0, 0).
        QCOMPARE(image.pixelColor(50, 50), kHighlight);
        QCOMPARE(image.pixelColor(150, 50), QColor(Qt::black));
        // Outside the highlight the page is untouched.
        QCOMPARE(image.pixelColor(50, 5), QColor(Qt::white));
        QCOMPARE(image.pixelColor(150, 5), QColor(Qt::black));
    }

    void multiplyOverGreyDarkensByTheColour()
    {
        QGraphicsScene scene(0, 0, 10, 10);
        scene.addRect(0, 0, 10, 10, Qt::NoPen, QColor(128, 128, 128));
        QGraphicsRectItem* highlight = scene.addRect(0, 0, 10, 10, Qt::NoPen, QColor(255, 0, 128));
        highlight->setGraphicsEffect(new GraphicsCompositionModeEffect(QPainter::CompositionMode_Multiply));

        // No fill is needed because the grey rectangle covers all 10×10 pixels.
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10));
        painter.end();

        const QColor pixel = image.pixelColor(5, 5);
        // Multiply per channel over grey 128: 128 × 255 / 255 = 128, 128 × 0 = 0, and 128 × 128 /
        // 255 ≈ 64.25. The tolerance of 1 absorbs rounding, and the colour name is printed on
        // failure.
        QVERIFY2(qAbs(pixel.red() - 128) <= 1, qPrintable(pixel.name()));
        QCOMPARE(pixel.green(), 0);
        QVERIFY2(qAbs(pixel.blue() - 64) <= 1, qPrintable(pixel.name()));
    }

    void sourceOverCoversWhatIsBelow()
    {
        // The same scene with plain drawing shows that the mode, not the scene, makes the difference.
        const QImage image =
            renderHighlight(new GraphicsCompositionModeEffect(QPainter::CompositionMode_SourceOver));

        QCOMPARE(image.pixelColor(50, 50), kHighlight);
        // With SourceOver the opaque highlight replaces both halves, so the black right side takes
        // the highlight colour too.
        QCOMPARE(image.pixelColor(150, 50), kHighlight);
    }

    void painterStateIsRestored()
    {
        // Items drawn after the highlight must not inherit its composition mode.
        QGraphicsScene scene(0, 0, 100, 100);
        scene.addRect(0, 0, 100, 100, Qt::NoPen, Qt::black);
        QGraphicsRectItem* highlight = scene.addRect(0, 0, 50, 100, Qt::NoPen, kHighlight);
        highlight->setGraphicsEffect(new GraphicsCompositionModeEffect(QPainter::CompositionMode_Multiply));
        QGraphicsRectItem* later = scene.addRect(50, 0, 50, 100, Qt::NoPen, kHighlight);
        // A higher z value makes this item paint after the highlight and its effect. Its pixel at
        // (75, 50) is the plain colour only if SourceOver is back in force; under a leftover
        // Multiply it would stay black.
        later->setZValue(1);

        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
        // The effect must restore the mode on the caller's painter as well, not only for later
        // items.
        QCOMPARE(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
        painter.end();

        // The left half is the highlight multiplied over black, which gives black.
        QCOMPARE(image.pixelColor(25, 50), QColor(Qt::black));
        QCOMPARE(image.pixelColor(75, 50), kHighlight);
    }
};

QTEST_MAIN(TestGraphicsCompositionModeEffect)
#include "tst_graphicscompositionmodeeffect.moc"
