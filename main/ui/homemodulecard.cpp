/*
 * Paints a fixed-layout module card by hand in paintEvent and turns a left-button release inside
 * it into a call of the click handler. Enter and leave events toggle m_hovered and repaint, which
 * switches the border colour and shows or hides the arrow, while setTag repaints only when the tag
 * really changes. The icon is loaded from a resource path built from the module id; a missing
 * resource leaves it null, and then no icon is drawn on the tile.
 */
#include "homemodulecard.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kBorderHovered(37, 99, 235, 120);
const QColor kBorder(203, 213, 225, 210);
const QColor kTile(248, 250, 252);
const QColor kPill(255, 241, 242);
const QColor kPillText(225, 29, 72);
const QColor kTitle(30, 41, 59);
const QColor kSubtitle(100, 116, 139);
const QColor kArrow(37, 99, 235);

// Text sizes are in pixels: the card's rectangles are, and its texts are sized to fit them one point to
// the pixel, as on a 72 dpi display. Point sizes would outgrow the rectangles on a 96 dpi one.
void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QColor& color, int size,
              int weight)
{
    QFont font = painter.font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    painter.setFont(font);
    painter.setPen(color);
    // Without Qt::TextDontClip the text is cut at its rectangle.
    painter.drawText(rect, flags, text);
}

} // namespace

HomeModuleCard::HomeModuleCard(const QString& moduleId, const QString& title, const QString& subtitle,
                               const QColor& accentColor, const QString& tag, QWidget* parent)
    : QFrame(parent), m_moduleId(moduleId), m_title(title), m_subtitle(subtitle),
      m_icon(QStringLiteral(":/img/%1_btn_icon.png").arg(moduleId)), m_tag(tag)
{
    Q_UNUSED(accentColor)
    setCursor(Qt::PointingHandCursor);
    // The painted layout is fixed: the subtitle box ends at y 158 and the hover arrow sits 38
    // pixels above the bottom edge.
    setMinimumSize(210, 185);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void HomeModuleCard::setClickHandler(std::function<void()> handler)
{
    m_clickHandler = std::move(handler);
}

void HomeModuleCard::setTag(const QString& tag)
{
    if (tag == m_tag)
        return;
    m_tag = tag;
    update();
}

void HomeModuleCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void HomeModuleCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void HomeModuleCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so pressing on it and dragging off gives no click;
    // with no handler set nothing is called.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clickHandler)
        m_clickHandler();
    QFrame::mouseReleaseEvent(event);
}

void HomeModuleCard::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The 1-pixel outline is inset by one pixel on the left and top and is w - 2 by h - 3, so a
    // card 210 wide gets an outline from x 1 to 209.
    painter.setPen(
        QPen(m_hovered ? kBorderHovered : kBorder, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 3), 18, 18);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kTile);
    painter.drawRoundedRect(QRectF(20, 20, 48, 48), 14, 14);
    drawIcon(&painter, QRectF(24, 24, 40, 40));

    if (!m_tag.isEmpty()) {
        // The 45-pixel pill ends 21 pixels from the right edge: on a 210-wide card it spans x 144
        // to 189.
        const QRectF pill(w - 66, 32, 45, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPill);
        painter.drawRoundedRect(pill, 11, 11);
        drawText(painter, pill, Qt::AlignCenter, m_tag, kPillText, 11, 700);
    }

    // For w 210 the title gets 170 pixels and the subtitle wraps within 158, its text cut at the
    // box's 50-pixel height.
    drawText(painter, QRectF(20, 82, w - 40, 24), Qt::AlignLeft | Qt::AlignVCenter, m_title, kTitle, 16, 700);
    drawText(painter, QRectF(20, 108, w - 52, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             m_subtitle, kSubtitle, 12, 400);
    // The arrow is drawn only while hovered.
    if (m_hovered)
        drawText(painter, QRectF(w - 36, h - 38, 20, 22), Qt::AlignCenter, QStringLiteral("\u2192"), kArrow,
                 18, 400);
}

void HomeModuleCard::drawIcon(QPainter* painter, const QRectF& rect)
{
    if (m_icon.isNull())
        return;
    // Scaled for the device's pixels, so the icon stays sharp on a high-density screen.
    const qreal ratio = painter->device()->devicePixelRatioF();
    // For a ratio of 2 the 40 by 40 rect gives an 80 by 80 pixmap; with the ratio set, its
    // device-independent size is back to 40 by 40, and it is centred in rect even when
    // KeepAspectRatio makes one side shorter.
    QPixmap scaled =
        m_icon.scaled(rect.size().toSize() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    const QSizeF size = scaled.deviceIndependentSize();
    painter->drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2),
                        scaled);
}
