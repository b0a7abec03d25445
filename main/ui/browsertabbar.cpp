#include "browsertabbar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace {

const QColor kPlusHovered("#E7EDF3");
const QColor kPlusNormal("#e6e6e6");
const QColor kPlusInk("#0e0f0f");

} // namespace

BrowserTabBar::BrowserTabBar(QWidget* parent) : QTabBar(parent)
{
    setMouseTracking(true);
    setExpanding(true);
    setElideMode(Qt::ElideMiddle);
}

QRect BrowserTabBar::plusRect() const
{
    if (count() == 0)
        return QRect(5, 5, height() - 10, height() - 10);
    const QRect last = tabRect(count() - 1);
    const int h = last.height();
    return QRect(last.right() + 1, (height() - h) / 2, h, h - 1);
}

QSize BrowserTabBar::minimumSizeHint() const
{
    const QSize all = QTabBar::minimumSizeHint();
    return QSize(qMin(all.width(), 180), all.height());
}

// The tabs and one square of the tab height share the bar's width, within 18 to 180 pixels a tab, so
// a long file name is elided instead of widening the bar.
QSize BrowserTabBar::tabSizeHint(int index) const
{
    QSize hint = QTabBar::tabSizeHint(index);
    const int tabs = count();
    const int room = width() - hint.height();
    if (tabs > 0 && room > 0)
        hint.setWidth(qBound(18, room / tabs, 180));
    return hint;
}

void BrowserTabBar::tabInserted(int index)
{
    // Tab texts are file names: an ampersand in one is a character, not a shortcut marker.
    const QString text = tabText(index);
    if (text.contains(QLatin1Char('&')))
        setTabText(index, QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
    QTabBar::tabInserted(index);
}

bool BrowserTabBar::event(QEvent* event)
{
    // A tool tip that looks like markup (a file named "<b>.pdf") is still shown as the plain name.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        const QString tip = index >= 0 ? tabToolTip(index) : QString();
        if (Qt::mightBeRichText(tip)) {
            QToolTip::showText(help->globalPos(),
                               QLatin1String("<p style='white-space:pre'>") + tip.toHtmlEscaped() +
                                   QLatin1String("</p>"),
                               this, tabRect(index));
            return true;
        }
    }
    return QTabBar::event(event);
}

void BrowserTabBar::paintEvent(QPaintEvent* event)
{
    QTabBar::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_plusRect = plusRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hovered ? kPlusHovered : kPlusNormal);
    painter.drawRect(m_plusRect);

    const QPoint centre((m_plusRect.left() + m_plusRect.right()) / 2,
                        (m_plusRect.top() + m_plusRect.bottom()) / 2);
    // Strokes on pixel centres stay one sharp pixel wide at every device pixel ratio.
    const QPointF mid = QPointF(centre) + QPointF(0.5, 0.5);
    painter.setPen(QPen(kPlusInk, 1));
    painter.drawLine(mid - QPointF(6, 0), mid + QPointF(6, 0));
    painter.drawLine(mid - QPointF(0, 6), mid + QPointF(0, 6));
}

void BrowserTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = plusRect().contains(event->position().toPoint());
    if (over != m_hovered) {
        m_hovered = over;
        update(plusRect());
    }
    QTabBar::mouseMoveEvent(event);
}

void BrowserTabBar::leaveEvent(QEvent* event)
{
    if (m_hovered) {
        m_hovered = false;
        update(plusRect());
    }
    QTabBar::leaveEvent(event);
}

void BrowserTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_plusRect.contains(event->position().toPoint())) {
        emit addTabRequested();
        return;
    }
    QTabBar::mousePressEvent(event);
}
