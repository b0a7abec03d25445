#include "hostwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

// Dark title text of the light look, kept whatever the desktop's colours are.
const QColor kTitleText(38, 38, 38);
const int kDefaultTitlebarHeight = 26;
const int kResizeAnimationMs = 200;

} // namespace

class HostWindow::TitleBar : public QWidget
{
public:
    explicit TitleBar(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("titleBar"));
        setFixedHeight(kDefaultTitlebarHeight);
    }

    QString title;
    QList<QPointer<QWidget>> accessories;

    void placeAccessories()
    {
        int right = width();
        for (const QPointer<QWidget>& view : std::as_const(accessories)) {
            if (view.isNull()) {
                continue;
            }
            const int delta = height() - view->height();
            if (delta != 0) {
                // Children keep their distance from the bottom edge, as in the other platform's
                // bottom-up view coordinates.
                const QList<QWidget*> children = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
                for (QWidget* child : children) {
                    child->move(child->x(), child->y() + delta);
                }
            }
            right -= view->width();
            view->setGeometry(right, 0, view->width(), height());
        }
    }

    int accessoriesWidth() const
    {
        int total = 0;
        for (const QPointer<QWidget>& view : accessories) {
            if (!view.isNull()) {
                total += view->width();
            }
        }
        return total;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeAccessories();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        // Centred on the whole bar, so it keeps clear of the accessories on both sides.
        const int room = qMax(0, width() - 2 * accessoriesWidth());
        const QString shown = fontMetrics().elidedText(title, Qt::ElideMiddle, room);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
};

HostWindow::HostWindow(const QRect& frame)
    : QWidget(nullptr), m_titleBar(new TitleBar(this)), m_backgroundColor(palette().color(QPalette::Window))
{
    setObjectName(QStringLiteral("hostWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addStretch(1);
    setGeometry(frame);
}

HostWindow::~HostWindow()
{
    if (m_contentView && m_contentView->parentWidget() == this) {
        m_contentView->setParent(nullptr);
    }
}

void HostWindow::setFrame(const QRect& newFrame, bool animate)
{
    if (!animate) {
        setGeometry(newFrame);
        return;
    }
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kResizeAnimationMs);
    animation->setEndValue(newFrame);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HostWindow::setMinSize(const QSize& size)
{
    setMinimumSize(size);
}

void HostWindow::setBackgroundColor(const QColor& color)
{
    const bool wasTransparent = titlebarAppearsTransparent();
    // Painted rather than put in the palette, which the content view would inherit.
    m_backgroundColor = color;
    update();
    if (wasTransparent) {
        setTitlebarAppearsTransparent(true);
    }
}

void HostWindow::setTitlebarAppearsTransparent(bool transparent)
{
    QPalette look = m_titleBar->palette();
    if (transparent) {
        look.setColor(QPalette::Window, m_backgroundColor);
        look.setColor(QPalette::WindowText, kTitleText);
    } else {
        const QPalette desktop = QApplication::palette();
        look.setColor(QPalette::Window, desktop.color(QPalette::Button));
        look.setColor(QPalette::WindowText, desktop.color(QPalette::ButtonText));
    }
    m_titleBar->setPalette(look);
    m_titleBar->update();
}

bool HostWindow::titlebarAppearsTransparent() const
{
    const QPalette& look = m_titleBar->palette();
    return look.color(QPalette::Window) == m_backgroundColor &&
           look.color(QPalette::WindowText) == kTitleText;
}

void HostWindow::addTitlebarObserver(QObject* observer)
{
    m_titleBar->installEventFilter(observer);
}

void HostWindow::setTitlebarHeight(int height)
{
    m_titleBar->setFixedHeight(height);
    m_titleBar->placeAccessories();
}

int HostWindow::titlebarHeight() const
{
    return m_titleBar->height();
}

void HostWindow::setTitle(const QString& title)
{
    m_titleBar->title = title;
    m_titleBar->update();
    setWindowTitle(title);
}

QString HostWindow::title() const
{
    return m_titleBar->title;
}

void HostWindow::addTitlebarAccessoryView(QWidget* view)
{
    if (view == nullptr) {
        return;
    }
    view->setParent(m_titleBar);
    m_titleBar->accessories.append(view);
    m_titleBar->placeAccessories();
    view->show();
}

void HostWindow::setContentView(QWidget* view)
{
    if (view == m_contentView) {
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (m_contentView) {
        layout->removeWidget(m_contentView);
        m_contentView->setParent(nullptr);
    }
    // Below the title bar: the content view, or a stretch that holds its place.
    while (layout->count() > 1) {
        delete layout->takeAt(1);
    }
    m_contentView = view;
    if (view != nullptr) {
        view->setParent(this);
        layout->addWidget(view, 1);
    } else {
        layout->addStretch(1);
    }
}

QWidget* HostWindow::titleBar() const
{
    return m_titleBar;
}

void HostWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void HostWindow::orderOut()
{
    hide();
}

void HostWindow::fitToScreen()
{
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect usable = screen->availableGeometry();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize room = usable.size().shrunkBy(frame);
    if (room.isEmpty()) {
        return;
    }
    // A minimum beyond the usable area puts the window's bottom edge, and the handle to resize it,
    // out of reach.
    if (m_contentView) {
        const QSize contentRoom(room.width(), qMax(0, room.height() - titlebarHeight()));
        const QSize minimum = m_contentView->minimumSize().boundedTo(contentRoom);
        if (minimum != m_contentView->minimumSize()) {
            m_contentView->setMinimumSize(minimum);
        }
    }
    const QSize minimum = minimumSize().boundedTo(room);
    if (minimum != minimumSize()) {
        setMinimumSize(minimum);
    }
    if (!usable.contains(geometry().marginsAdded(frame))) {
        const QSize size = this->size().boundedTo(room);
        const QPoint origin(usable.x() + frame.left() + (room.width() - size.width()) / 2,
                            usable.y() + frame.top() + (room.height() - size.height()) / 2);
        setGeometry(QRect(origin, size));
    }
}

void HostWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_fittedOnScreen && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
    }
}

bool HostWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager's frame is known once the window is on screen.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        !m_fittedOnScreen) {
        m_fittedOnScreen = true;
        watched->removeEventFilter(this);
        fitToScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void HostWindow::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), m_backgroundColor);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    if (m_delegate != nullptr && !m_delegate->windowShouldClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
