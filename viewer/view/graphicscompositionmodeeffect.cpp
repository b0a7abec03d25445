/*
 * Wraps the drawing of the item it is set on, switching the painter's composition mode for the
 * source alone.
 */
#include "graphicscompositionmodeeffect.h"

namespace vellum {

GraphicsCompositionModeEffect::GraphicsCompositionModeEffect(QPainter::CompositionMode compositionMode,
                                                             QObject* parent)
    : QGraphicsEffect(parent), m_compositionMode(compositionMode)
{
}

void GraphicsCompositionModeEffect::draw(QPainter* painter)
{
    // Saving and restoring keeps the mode from staying on the painter for whatever it draws next.
    painter->save();
    painter->setCompositionMode(m_compositionMode);
    drawSource(painter);
    painter->restore();
}

} // namespace vellum
