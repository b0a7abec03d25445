/*
 * A top-level widget that draws its own title bar above one content view and offers window calls
 * in the other platform's manner: frames, ordering front and out, title bar accessories. Its
 * vertical layout holds the title bar first and then either the content view or a stretch. On X11
 * a native filter hands the window manager's close request to the window while a modal widget that
 * allows it is open. The first expose after showing fits the window and its minimum sizes into the
 * screen's usable area, and closeEvent lets the delegate, when set, refuse to close.
 */
#include "hostwindow.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <xcb/xcb.h>

namespace {

// Dark title text of the light look, kept whatever the desktop's colours are.
const QColor kTitleText(38, 38, 38);
// Height of the title bar until setTitlebarHeight changes it.
const int kDefaultTitlebarHeight = 26;
// Duration of setFrame's animated geometry change.
const int kResizeAnimationMs = 200;

// Waits for the server's reply; only_if_exists 0 makes the server create the atom if it is new. A
// failed request gives a null reply, and then XCB_ATOM_NONE is returned.
xcb_atom_t internedAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// The window manager's close request (WM_DELETE_WINDOW) for the window, seen before Qt drops it because
// a modal widget blocks the window. Only a modal widget that lets it pass gives it to the window.
class HostWindow::CloseRequestFilter final : public QAbstractNativeEventFilter
{
public:
    // Null where the window system is not X11.
    static std::unique_ptr<CloseRequestFilter> create(HostWindow* window)
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 == nullptr || x11->connection() == nullptr) {
            return nullptr;
        }
        // Each atom is interned once here, a round trip to the X server each.
        return std::unique_ptr<CloseRequestFilter>(
            new CloseRequestFilter(window, internedAtom(x11->connection(), "WM_PROTOCOLS"),
                                   internedAtom(x11->connection(), "WM_DELETE_WINDOW")));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // Returning false lets Qt handle the event as usual; only xcb events are looked at.
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type marks an event sent by another client, as the window
        // manager sends its close request, so it is masked off before comparing.
        if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) {
            return false;
        }
        const auto* request = static_cast<const xcb_client_message_event_t*>(message);
        // Only a 32-bit WM_PROTOCOLS message whose first word is WM_DELETE_WINDOW and that is
        // addressed to this window's native id goes further.
        if (request->format != 32 || request->type != m_protocols ||
            request->data.data32[0] != m_deleteWindow || request->window != m_window->internalWinId()) {
            return false;
        }
        // With no modal widget Qt delivers the request itself, so the filter steps in only for a
        // modal widget whose kPassesCloseRequest property is true.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->property(kPassesCloseRequest).toBool()) {
            return false;
        }
        // Queued, so close runs from the event loop after the filter returns and closeEvent still
        // consults the delegate; returning true keeps Qt from dropping the event.
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        return true;
    }

private:
    CloseRequestFilter(HostWindow* window, xcb_atom_t protocols, xcb_atom_t deleteWindow)
        : m_window(window), m_protocols(protocols), m_deleteWindow(deleteWindow)
    {
    }

    HostWindow* m_window; // owns this filter
    // Looked up once in create; XCB_ATOM_NONE where interning failed.
    xcb_atom_t m_protocols;
    xcb_atom_t m_deleteWindow;
};

// The drawn title bar: a centred, elided title and accessory views packed against its right edge.
class HostWindow::TitleBar : public QWidget
{
public:
    explicit TitleBar(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("titleBar"));
        setFixedHeight(kDefaultTitlebarHeight);
    }

    QString title;
    // Guarded pointers, so an accessory deleted elsewhere is skipped rather than used.
    QList<QPointer<QWidget>> accessories;

    void placeAccessories()
    {
        // Walks from the right edge leftwards: the first accessory added ends at the right edge
        // and each later one sits to the left of the one before.
        int right = width();
        for (const QPointer<QWidget>& view : std::as_const(accessories)) {
            if (view.isNull()) {
                continue;
            }
            // With a 26-pixel bar and a 20-pixel view, delta is 6 and each direct child moves 6
            // down before the view is stretched to the bar's height; after that the heights match,
            // so later calls move children only when the bar's height changes.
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
        // Widths of the accessories still alive; paintEvent keeps this much free on each side.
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
        // With a 600-pixel bar and 120 pixels of accessories, the title gets 360 pixels and longer
        // titles lose their middle.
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
    // Installed for the whole application; the destructor removes it before m_closeRequests frees
    // it.
    m_closeRequests = CloseRequestFilter::create(this);
    if (m_closeRequests) {
        QCoreApplication::instance()->installNativeEventFilter(m_closeRequests.get());
    }
}

HostWindow::~HostWindow()
{
    if (m_closeRequests) {
        QCoreApplication::instance()->removeNativeEventFilter(m_closeRequests.get());
    }
    // Unparented so the content view survives the window instead of being deleted with it.
    if (m_contentView && m_contentView->parentWidget() == this) {
        m_contentView->setParent(nullptr);
    }
}

void HostWindow::setFrame(const QRect& newFrame, bool animate)
{
    // Without animation the geometry changes at once; otherwise a 200 ms animation runs from the
    // current geometry to newFrame and deletes itself when it stops.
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
    // The transparent look copies the background colour, so it is applied again with the new
    // colour; otherwise titlebarAppearsTransparent would turn false.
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
    // Transparent means the window's own background with the fixed dark text; opaque takes the
    // desktop's button colours.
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
    // No flag is stored: the look counts as transparent whenever the title bar's palette holds the
    // background colour and kTitleText.
    const QPalette& look = m_titleBar->palette();
    return look.color(QPalette::Window) == m_backgroundColor &&
           look.color(QPalette::WindowText) == kTitleText;
}

void HostWindow::addTitlebarObserver(QObject* observer)
{
    // The observer sees each event of the title bar before the bar does, and returning true from
    // its filter withholds it.
    m_titleBar->installEventFilter(observer);
}

void HostWindow::setTitlebarHeight(int height)
{
    m_titleBar->setFixedHeight(height);
    // Placed again at once so the accessories take the new height and their children shift by the
    // difference.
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
    // Also sets the native window title.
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
    // The title bar becomes the view's parent and deletes it with itself.
    view->setParent(m_titleBar);
    m_titleBar->accessories.append(view);
    m_titleBar->placeAccessories();
    view->show();
}

void HostWindow::setContentView(QWidget* view)
{
    // Setting the same view again, or null after null, changes nothing.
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
        // Deletes only layout items; the old content view, already unparented, is not destroyed
        // here.
        delete layout->takeAt(1);
    }
    m_contentView = view;
    if (view != nullptr) {
        view->setParent(this);
        // Stretch factor 1 gives the content all the height below the title bar.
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
    // Without a screen nothing is fitted.
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect usable = screen->availableGeometry();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    // On a 1920 by 1040 usable area with frame margins of 4 on each side and 30 at the top, room
    // is 1912 by 1006.
    const QSize room = usable.size().shrunkBy(frame);
    if (room.isEmpty()) {
        return;
    }
    // A minimum beyond the usable area puts the window's bottom edge, and the handle to resize it,
    // out of reach.
    if (m_contentView) {
        // The content's minimum also leaves out the title bar, or it would push the window's
        // minimum above room again.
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
    // Continuing the example, a 2000 by 900 window becomes 1912 by 900, placed at usable.x + 4 and
    // at usable.y + 30 + 53, centred in the 106 spare pixels.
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
    // Only until the first fit; the filter goes on the QWindow because that is where the expose
    // event arrives.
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
        // Removed before fitting, so the fit runs once per window even if it causes further
        // exposes.
        watched->removeEventFilter(this);
        fitToScreen();
    }
    // The event always goes on to its normal handling.
    return QWidget::eventFilter(watched, event);
}

void HostWindow::paintEvent(QPaintEvent*)
{
    // Fills the whole widget with the background colour, so gaps around the content show it.
    QPainter(this).fillRect(rect(), m_backgroundColor);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    // The delegate can refuse; with no delegate the close always goes ahead.
    if (m_delegate != nullptr && !m_delegate->windowShouldClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
