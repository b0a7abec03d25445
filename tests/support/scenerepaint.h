#ifndef LEAF_TEST_SCENEREPAINT_H
#define LEAF_TEST_SCENEREPAINT_H

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>
#include <QRectF>
#include <QSignalSpy>

namespace leaftest {

enum class Repaint
{
    No,
    Yes,
    TimedOut
};

// Whether the item asked for a repaint since the spy on the scene's changed() signal last looked.
// A sentinel update after it flushes whatever is pending, so that an absent repaint shows without
// waiting for time to pass.
inline Repaint itemRepainted(QGraphicsScene& scene, QSignalSpy& changed, const QGraphicsItem& item)
{
    const QRectF sentinel(-1000, -1000, 1, 1);
    scene.update(sentinel);
    bool repainted = false;
    bool sentinelSeen = false;
    while (!sentinelSeen) {
        if (changed.isEmpty() && !changed.wait()) {
            return Repaint::TimedOut;
        }
        const QList<QRectF> rects = changed.takeFirst().at(0).value<QList<QRectF>>();
        for (const QRectF& rect : rects) {
            sentinelSeen = sentinelSeen || rect.contains(sentinel);
            repainted = repainted || rect.intersects(item.sceneBoundingRect());
        }
    }
    return repainted ? Repaint::Yes : Repaint::No;
}

} // namespace leaftest

#endif // LEAF_TEST_SCENEREPAINT_H
