/*
 * Wraps a Qt top-level widget in a HostWindow sized to the widget plus the title bar, centred on
 * the primary screen's usable area, and embeds the widget as its content view. A title view
 * holding the home button is added to the title bar. The Qt widget's title changes reach this
 * object through the QtResponse object. refreshWindowTitle picks the shown text and, in launcher
 * mode, whether the home button shows, then lays the buttons out again. One TitleBarFixer serves
 * the whole process and is retargeted at each window created here.
 */
#include "nswindowcreator.h"

#include "hostwindow.h"
#include "mywindowcontroller.h"
#include "productconstants.h"
#include "qtresponse.h"
#include "titlebarfixer.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

namespace {

const QColor kBackground(240, 240, 240);
const QSize kTitleViewSize(110, 40);
const int kHomeButtonSize = 24;
const int kButtonsRightMargin = 15;
const int kButtonGap = 7;
// Bottom of the title buttons' base line: this platform's title bar always has our height.
const int kButtonBase = 4;

// One for the process, never deleted: it stays installed on every title bar it watches.
TitleBarFixer* sharedTitleBarFixer()
{
    // Built on the first call (a function-local static, so its creation is thread-safe) and
    // retargeted rather than recreated by later windows.
    static TitleBarFixer* s_fixer = new TitleBarFixer();
    return s_fixer;
}

QList<QAbstractButton*> titleButtons(QWidget* titleView)
{
    return titleView->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
}

} // namespace

NSWindowCreator::NSWindowCreator() = default;

NSWindowCreator::~NSWindowCreator()
{
    // Members are destroyed in reverse order, so the controller goes before the window; clearing
    // the delegate first keeps the window from calling a destroyed controller.
    if (m_nsWindow) {
        m_nsWindow->setDelegate(nullptr);
    }
}

void NSWindowCreator::createWindow(QWidget* qtWindow, bool launcherMode)
{
    qDebug() << "createWindow";
    m_qtWindow = qtWindow;
    m_launcherMode = launcherMode;
    qtObject = std::make_unique<QtResponse>(this, nullptr);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the rectangle is empty and the window is centred on the origin
    // instead, at a negative position.
    const QRect screenFrame = screen != nullptr ? screen->availableGeometry() : QRect();

    qDebug() << "initWithContentRect";
    const QSize size(qtWindow->width(), qtWindow->height() + kTitleBarHeight);
    // Example: an available area of 1920x1080 at (0,0) and a widget of 1000x700 give a size of
    // 1000x726 and an origin of (460,177).
    const QPoint origin(screenFrame.x() + (screenFrame.width() - size.width()) / 2,
                        screenFrame.y() + (screenFrame.height() - size.height()) / 2);
    m_nsWindow = std::make_unique<HostWindow>(QRect(origin, size));
    m_nsWindow->setBackgroundColor(kBackground);
    m_nsWindow->setTitlebarAppearsTransparent(true);

    TitleBarFixer* fixer = sharedTitleBarFixer();
    fixer->setTargetWindow(m_nsWindow.get());
    m_nsWindow->addTitlebarObserver(fixer);

    qDebug() << "setTitlebarHeight";
    m_nsWindow->setTitlebarHeight(kTitleBarHeight);

    // The minimum width is the widget's width at this moment, not its own minimum width.
    m_nsWindow->setMinSize(QSize(qtWindow->width(), qtWindow->minimumHeight() + kTitleBarHeight));

    qDebug() << "setDelegate";
    m_windowController = std::make_unique<MyWindowController>(m_nsWindow.get());
    m_nsWindow->setDelegate(m_windowController.get());

    setWindowTitle(ProductConstants::ProductFullName);

    // The Qt window is found through its native window, which it gives up inside ours.
    qtWindow->setAttribute(Qt::WA_NativeWindow, true);
    // winId() creates the native window now, so windowHandle() is not null when
    // myGetEmbeddableView looks for it.
    qtWindow->winId();
    m_nsWindow->setContentView(myGetEmbeddableView(qtWindow->windowHandle()));
    m_nsWindow->fitToScreen();

    m_titleView = new QWidget();
    m_titleView->setObjectName(QStringLiteral("titleView"));
    m_titleView->resize(kTitleViewSize);

    auto* home = new QToolButton(m_titleView);
    home->setObjectName(QStringLiteral("btnHome"));
    home->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    home->setIcon(QIcon(QStringLiteral(":/img/home_btn_icon.png")));
    home->setIconSize(QSize(kHomeButtonSize, kHomeButtonSize));
    home->setToolButtonStyle(Qt::ToolButtonIconOnly);
    home->setFocusPolicy(Qt::NoFocus);
    // Placed by its distance from the title view's bottom edge, which the title bar keeps.
    home->setGeometry(0, m_titleView->height() - (kButtonBase - 3) - kHomeButtonSize, kHomeButtonSize,
                      kHomeButtonSize);
    home->setHidden(!launcherMode);
    // The button is the connection's context, so the connection ends when the button is destroyed.
    QObject::connect(home, &QToolButton::clicked, home, [this, home] { homeButtonClicked(home); });
    btnHome = home;

    qDebug() << "Set up the constraints";
    QObject::connect(qtWindow, &QWidget::windowTitleChanged, qtObject.get(), &QtResponse::updateTitleText);

    // The buttons get their places before the title view goes into the title bar.
    layoutTitleButtons();

    qDebug() << "Set the custom view as the title view";
    m_nsWindow->addTitlebarAccessoryView(m_titleView);

    // Sets the first title from the widget, because windowTitleChanged fires only on later
    // changes.
    qtObject->updateTitleText();
    m_nsWindow->makeKeyAndOrderFront();
}

void NSWindowCreator::setWindowTitle(const QString& title)
{
    if (m_nsWindow) {
        m_nsWindow->setTitle(title);
    }
}

void NSWindowCreator::refreshWindowTitle()
{
    QString title = (m_qtWindow && !m_qtWindow->windowTitle().isEmpty()) ? m_qtWindow->windowTitle()
                                                                         : ProductConstants::ProductFullName;
    // "MainWindow" is the title the designer form sets by default, so it is treated like no title.
    if (title == QLatin1String("MainWindow")) {
        title = ProductConstants::ProductFullName;
    }
    if (m_launcherMode) {
        // The home page's title is the product's name: the button shows everywhere else.
        if (btnHome != nullptr) {
            btnHome->setHidden(title == ProductConstants::ProductFullName);
        }
        layoutTitleButtons();
    }
    setWindowTitle(title);
}

void NSWindowCreator::layoutTitleButtons()
{
    if (m_titleView == nullptr) {
        return;
    }
    QList<QAbstractButton*> visible;
    const QList<QAbstractButton*> buttons = titleButtons(m_titleView);
    for (QAbstractButton* button : buttons) {
        if (!button->isHidden()) {
            visible << button;
        }
    }
    int total = 0;
    for (const QAbstractButton* button : std::as_const(visible)) {
        total += button->width();
    }
    // n visible buttons have n - 1 gaps between them; one button or none adds no gap.
    if (visible.size() >= 2) {
        total += kButtonGap * int(visible.size() - 1);
    }
    const QRect bounds = m_titleView->rect();
    // Example: a title view 110 wide holding only the 24-pixel home button puts it at x = 110 - 24
    // - 15 = 71.
    int x = bounds.left() + bounds.width() - total - kButtonsRightMargin;
    for (QAbstractButton* button : std::as_const(visible)) {
        button->move(x, button->y());
        x = button->x() + button->width() + kButtonGap;
    }
}

void NSWindowCreator::homeButtonClicked(QObject*)
{
    if (m_qtWindow) {
        // The call is made by name through the meta-object, so the target must declare
        // showHomePage as a slot or an invokable method.
        QMetaObject::invokeMethod(m_qtWindow.data(), "showHomePage", Qt::AutoConnection);
    }
}

void NSWindowCreator::performResizeWithWidth(int width, int height)
{
    if (!m_nsWindow) {
        return;
    }
    const QRect old = m_nsWindow->frame();
    const QSize size(width, height + kTitleBarHeight);
    // Keeps the centre fixed: an old frame of 1000x726 at (100,100) resized to 800x626 moves to
    // (200,150).
    const QPoint origin(old.x() + (old.width() - size.width()) / 2,
                        old.y() + (old.height() - size.height()) / 2);
    m_nsWindow->setFrame(QRect(origin, size), true);
}

QWidget* myGetEmbeddableView(QWindow* window)
{
    if (window == nullptr) {
        return nullptr;
    }
    // Only top-level widgets are searched, so a window belonging to a child widget is never found.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->windowHandle() == window) {
            // Inside another window it becomes an ordinary child, drawn by that window.
            widget->setAttribute(Qt::WA_NativeWindow, false);
            return widget;
        }
    }
    return nullptr;
}

void configureQtQuitPolicyForAppWindowPresentation()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
}
