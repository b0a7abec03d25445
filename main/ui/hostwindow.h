#ifndef HOSTWINDOW_H
#define HOSTWINDOW_H

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class HostWindow;

// Answers a host window's close request.
class HostWindowDelegate
{
public:
    virtual ~HostWindowDelegate() = default;
    // Asked whenever the window would close, from the window manager's close button or a close()
    // call; false keeps the window from closing.
    virtual bool windowShouldClose(HostWindow* sender) = 0;
};

// The program's own top-level window in the platform's window system: a title bar drawn by us at
// the top (its title centred, accessory views at its right end) over a content view that fills the
// rest. The window manager's frame stays around it; its geometry is the window's frame.
class HostWindow : public QWidget
{
    Q_OBJECT

public:
    // A modal widget with this property set to true (a job's progress card, whose owner ends the job when
    // the window goes) does not keep the window manager's close request from the window it blocks.
    static constexpr char kPassesCloseRequest[] = "passesCloseRequest";

    explicit HostWindow(const QRect& frame);
    // Hands the content view back as a parentless widget: the window shows it but never owns it.
    ~HostWindow() override;

    QRect frame() const { return geometry(); }
    // The animated change runs for a fraction of a second and ends on `frame`.
    void setFrame(const QRect& frame, bool animate);
    void setMinSize(const QSize& size);

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_backgroundColor; }

    // A transparent title bar shows the window's background colour with dark text whatever the
    // desktop's colours; an opaque one takes the desktop's button colours.
    void setTitlebarAppearsTransparent(bool transparent);
    bool titlebarAppearsTransparent() const;
    // The observer sees every palette and style change of the title bar as its event filter.
    void addTitlebarObserver(QObject* observer);

    void setTitlebarHeight(int height);
    int titlebarHeight() const;

    void setTitle(const QString& title);
    QString title() const;

    void setDelegate(HostWindowDelegate* delegate) { m_delegate = delegate; }
    HostWindowDelegate* delegate() const { return m_delegate; }

    // Puts the view at the right end of the title bar (right to left in the order added), as high as
    // the bar. Its children keep their distance from its bottom edge when its height changes.
    void addTitlebarAccessoryView(QWidget* view);
    // The view fills the area below the title bar; a previous one is handed back.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return m_contentView; }
    QWidget* titleBar() const;

    void makeKeyAndOrderFront();
    void orderOut();

    // Bounds the window's minimum size, its size and its content view's minimum size so that the
    // window with the window manager's frame fits the usable area of its screen, and moves it into
    // that area when it sticks out. Done again once the window is first on screen, when the frame is
    // known.
    void fitToScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CloseRequestFilter;
    class TitleBar;

    TitleBar* m_titleBar; // child of this window
    QPointer<QWidget> m_contentView;
    QColor m_backgroundColor;
    HostWindowDelegate* m_delegate = nullptr; // not owned
    std::unique_ptr<CloseRequestFilter> m_closeRequests;
    bool m_fittedOnScreen = false;
};

#endif // HOSTWINDOW_H
