/*
 * Draws one page of the thumbnail strip. The base page item paints scaled into a rectangle inset
 * by 5 on each side, the label is centred below it, and a highlighted thumbnail gets a translucent
 * rounded ring around the page. The bounding rectangle grows by the ring's margins and by twice
 * the label height, so ring and label are repainted with the item. The tooltip shows the model
 * page size in millimetres, followed by a paper name when both sides match a known format within 1
 * mm. Only a plain left or middle press does anything: it asks to go to the page.
 */
#include "thumbnailitem.h"

#include "model/page.h"
#include "pageitemevents.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vellum {

namespace {

// Sides in millimetres, matched whatever the page's orientation.
struct PaperFormat
{
    QString suffix;
    qreal longSide; // millimetres
    qreal shortSide;
};

// Letter, then the A and B series by size. From A1 and B1 on, each short side is the long side over the
// square root of two, and each next long side is the previous short side.
const QList<PaperFormat>& paperFormats()
{
    // Built once, on first use. Each step takes the previous short side as its long side: A1 is
    // 841 x 594.7, A2 594.7 x 420.5, A4 about 297.3 x 210.3.
    static const QList<PaperFormat> formats = [] {
        QList<PaperFormat> list;
        list.append({QStringLiteral(" (Letter)"), 279.4, 215.9});
        list.append({QStringLiteral(" (A0)"), 1189.0, 841.0});
        list.append({QStringLiteral(" (B0)"), 1414.0, 1000.0});
        const qreal root2 = std::sqrt(2.0);
        qreal a = 841.0;
        qreal b = 1000.0;
        for (int n = 1; n <= 10; ++n) {
            list.append({QStringLiteral(" (A%1)").arg(n), a, a / root2});
            list.append({QStringLiteral(" (B%1)").arg(n), b, b / root2});
            a /= root2;
            b /= root2;
        }
        return list;
    }();
    return formats;
}

QString paperFormatSuffix(qreal width, qreal height)
{
    const qreal longSide = qMax(width, height);
    const qreal shortSide = qMin(width, height);
    for (const PaperFormat& format : paperFormats()) {
        // Both sides must lie within 1 mm, and the first match wins; a 210 x 297 page matches the
        // computed A4.
        if (qAbs(longSide - format.longSide) <= 1.0 && qAbs(shortSide - format.shortSide) <= 1.0) {
            return format.suffix;
        }
    }
    return QString();
}

// Room around a rectangle for the highlight frame: more along its shorter side.
QPointF frameMargins(bool wide)
{
    // A wide rectangle gets 6 at the sides and 8 above and below; a tall one gets the reverse.
    return wide ? QPointF(6.0, 8.0) : QPointF(8.0, 6.0);
}

} // namespace

ThumbnailItem::ThumbnailItem(SharedPage page, const QString& text, int index, QGraphicsItem* parent,
                             PageItemEvents* events)
    : PageItem(std::move(page), index, ThumbnailMode, parent, events), m_label(text)
{
    setAcceptHoverEvents(false);
    prepareToolTip();
}

qreal ThumbnailItem::textHeight() const
{
    // Allows for the label's height plus the half-height gap that paint leaves between the page
    // and the label.
    return 2.0 * m_label.size().height();
}

bool ThumbnailItem::updatePageSize()
{
    // The tooltip is rebuilt only when the base item reports a new size.
    if (!PageItem::updatePageSize()) {
        return false;
    }
    prepareToolTip();
    return true;
}

void ThumbnailItem::setLabel(const QString& label)
{
    if (m_label.text() == label) {
        return;
    }

    // The label's height is part of the bounding rectangle.
    prepareGeometryChange();
    m_label.setText(label);
    update();
}

QRectF ThumbnailItem::boundingRect() const
{
    const QRectF r = PageItem::boundingRect();
    const QPointF margin = frameMargins(r.height() < r.width());
    // A 100 x 140 page gets margins (8, 6): the rectangle starts 8 left and 6 up, and is 116 wide
    // and 152 plus the label's room high.
    return QRectF(r.x() - margin.x(), r.y() - margin.y(), r.width() + 2.0 * margin.x(),
                  r.height() + 2.0 * margin.y() + textHeight());
}

void ThumbnailItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const QRectF r = PageItem::boundingRect();
    const QRectF target = r.adjusted(5.0, 5.0, -5.0, -5.0);

    painter->save();
    // The clip keeps the base paint from spilling past the inset rectangle.
    painter->setClipRect(target, Qt::ReplaceClip);
    // Scales about the centre so the whole page maps onto the inset rectangle, possibly unevenly:
    // 100 x 140 becomes 90 x 130, factors 0.9 and about 0.929.
    painter->translate(target.center());
    painter->scale(target.width() / r.width(), target.height() / r.height());
    painter->translate(-r.center());
    PageItem::paint(painter, option, widget);
    painter->restore();

    const QSizeF labelSize = m_label.size();
    // The label is centred under the page, its top half a label height below the page.
    painter->drawStaticText(QPointF(target.x() + (target.width() - labelSize.width()) / 2.0,
                                    target.y() + target.height() + labelSize.height() / 2.0),
                            m_label);

    if (m_highlighted) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QPointF margin = frameMargins(target.width() > target.height());
        const QRectF outer = target.adjusted(-margin.x(), -margin.y(), margin.x(), margin.y());
        QPainterPath frame;
        frame.addRoundedRect(outer, 4.0, 4.0);
        QPainterPath inner;
        inner.addRect(target);
        // Only the ring between the rounded outer frame and the page is filled, so the page itself
        // is not tinted.
        painter->fillPath(frame.subtracted(inner), QColor(200, 200, 200, 100));
        painter->restore();
    }
}

void ThumbnailItem::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void ThumbnailItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (event->modifiers() == Qt::NoModifier && (button == Qt::LeftButton || button == Qt::MiddleButton)) {
        // The page number passed is one-based, the first argument tells a middle press, and both
        // coordinates are NaN.
        emit events()->linkClicked(button == Qt::MiddleButton, index() + 1, qQNaN(), qQNaN());
        event->accept();
        return;
    }
    // Ignored so that modified or other presses can be handled elsewhere.
    event->ignore();
}

void ThumbnailItem::mouseMoveEvent(QGraphicsSceneMouseEvent*) {}

void ThumbnailItem::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {}

void ThumbnailItem::contextMenuEvent(QGraphicsSceneContextMenuEvent*) {}

void ThumbnailItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {}

void ThumbnailItem::prepareToolTip()
{
    // The model's size: unrotated and uncropped.
    const QSizeF size = page()->size();
    // Points to millimetres: 72 points per inch and 25.4 mm per inch, so a 612 x 792 page gives
    // 215.9 x 279.4 and the suffix " (Letter)".
    const qreal width = size.width() / 72.0 * 25.4;
    const qreal height = size.height() / 72.0 * 25.4;
    setToolTip(tr("%1 mm x %2 mm%3")
                   .arg(width, 0, 'f', 1)
                   .arg(height, 0, 'f', 1)
                   .arg(paperFormatSuffix(width, height)));
}

} // namespace vellum
