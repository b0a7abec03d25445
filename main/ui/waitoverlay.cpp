/*
 * Shows a translucent sheet over a parent widget while work runs, with a fixed-size spinner and a
 * plain-text label centred by stretches in a vertical layout. The overlay filters its parent's
 * events and resizes itself to the parent's full rect on every parent resize, on show, on
 * setWaiting() and after a reparent, moving its filter from the old parent to the new one. The
 * spinner repaints ten times a second only while visible, and it takes its phase from the wall
 * clock rather than from a counter.
 */
#include "waitoverlay.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Twelve spokes fading from faint to strong, with the whole ring rotated one spoke further per
// step.
class WaitSpinner : public QWidget
{
public:
    explicit WaitSpinner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("waitSpinner"));
        setFixedSize(36, 36);
        setAttribute(Qt::WA_TranslucentBackground);
        m_timer.setInterval(100);
        // qOverload<> selects the argument-less update() among its overloads.
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int side = std::min(width(), height());
        if (side <= 0) {
            return;
        }
        // The step follows the clock, so every spinner turns in step, one spoke per tenth of a second.
        const int step = static_cast<int>((QDateTime::currentMSecsSinceEpoch() / 100) % 12);
        const qreal radius = side / 2.0;

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Integer division puts the origin on a pixel: a 36x36 spinner is turned about (17, 17).
        painter.translate((width() - 1) / 2, (height() - 1) / 2);
        painter.rotate(step * 30.0);
        QPen pen;
        pen.setCapStyle(Qt::RoundCap);
        // Side 36 gives max(2, 3) = 3 pixels.
        pen.setWidth(std::max(2, side / 12));
        for (int spoke = 0; spoke < 12; ++spoke) {
            // Alpha runs from 40 for spoke 0 up to 216 for spoke 11, in steps of 16.
            pen.setColor(QColor(80, 80, 80, 40 + 16 * spoke));
            painter.setPen(pen);
            // With side 36 the radius is 18, so each spoke spans 8.1 to 15.3 pixels from the
            // centre.
            painter.drawLine(QPointF(0, -0.45 * radius), QPointF(0, -0.85 * radius));
            painter.rotate(30.0);
        }
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // The timer runs only while shown, so a hidden spinner schedules no repaints.
        m_timer.start();
    }

    void hideEvent(QHideEvent* event) override
    {
        m_timer.stop();
        QWidget::hideEvent(event);
    }

private:
    QTimer m_timer{this};
};

WaitOverlay::WaitOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waitOverlay"));
    // A plain QWidget subclass paints a stylesheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#waitOverlay { background-color: rgba(255, 255, 255, 210); }"
                                 "QLabel { color: #0c0c0c; font-size: 12px; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->setSpacing(12);
    layout->addStretch();
    m_spinner = new WaitSpinner(this);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_label = new QLabel(QWidget::tr("Waiting..."), this);
    // Text passed to setText() is never read as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    layout->addStretch();

    hide();
    coverParent();
    // Without a parent, the filter and covering wait until a ParentChange event arrives.
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
}

void WaitOverlay::setText(const QString& text)
{
    m_label->setText(text);
}

QString WaitOverlay::text() const
{
    return m_label->text();
}

void WaitOverlay::setWaiting(bool waiting)
{
    coverParent();
    if (waiting) {
        show();
        // Raising puts the sheet above siblings created after it.
        raise();
    } else {
        hide();
    }
}

void WaitOverlay::coverParent()
{
    if (QWidget* parent = parentWidget()) {
        setGeometry(0, 0, parent->width(), parent->height());
    }
}

void WaitOverlay::showEvent(QShowEvent* event)
{
    coverParent();
    QWidget::showEvent(event);
}

bool WaitOverlay::event(QEvent* event)
{
    // The filter leaves the old parent before the switch and joins the new one after it, then the
    // sheet takes the new parent's size.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget() != nullptr) {
        parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange && parentWidget() != nullptr) {
        parentWidget()->installEventFilter(this);
        coverParent();
    }
    return QWidget::event(event);
}

// A sheet that kept its old size would leave part of a grown parent open to clicks.
bool WaitOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        coverParent();
    }
    // Resizes are never consumed, so the parent still handles them itself.
    return QWidget::eventFilter(watched, event);
}
