#ifndef VELLUM_GRAPHICSCOMPOSITIONMODEEFFECT_H
#define VELLUM_GRAPHICSCOMPOSITIONMODEEFFECT_H

#include <QGraphicsEffect>
#include <QPainter>

namespace vellum {

// Draws its item with a fixed composition mode, e.g. multiply so that a highlight tints the page
// under it instead of covering it.
class GraphicsCompositionModeEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit GraphicsCompositionModeEffect(QPainter::CompositionMode compositionMode,
                                           QObject* parent = nullptr);

protected:
    void draw(QPainter* painter) override;

private:
    QPainter::CompositionMode m_compositionMode;
};

} // namespace vellum

#endif // VELLUM_GRAPHICSCOMPOSITIONMODEEFFECT_H
