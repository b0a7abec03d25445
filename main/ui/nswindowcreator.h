#ifndef NSWINDOWCREATOR_H
#define NSWINDOWCREATOR_H

#include <QPointer>
#include <QString>

#include <memory>

class HostWindow;
class MyWindowController;
class QAbstractButton;
class QtResponse;
class QWidget;
class QWindow;

// Builds the program's own window around the Qt main window: a title bar 26 pixels high with the
// title and, in launcher mode, a home button, over the embedded Qt window, centred on the primary
// screen's usable area and fitted into it (HostWindow::fitToScreen). Keeps the title in step
// with the Qt window's title and the interface language. The program makes one and never deletes it
// (the window must outlive the event loop); a destroyed creator hands the Qt window back as a
// parentless hidden widget. GUI thread only.
class NSWindowCreator
{
public:
    // Height the title bar adds to the Qt window's height.
    static constexpr int kTitleBarHeight = 26;

    NSWindowCreator();
    ~NSWindowCreator();
    NSWindowCreator(const NSWindowCreator&) = delete;
    NSWindowCreator& operator=(const NSWindowCreator&) = delete;

    // Wraps the Qt window (any widget, not null; the creator does not own it) and brings the window
    // to the front. Call once. The caller shows the Qt window afterwards.
    void createWindow(QWidget* qtWindow, bool launcherMode);
    void setWindowTitle(const QString& title);
    // The Qt window's title, or the product's name for none, an empty one or the form's default
    // "MainWindow"; in launcher mode the home button shows on every other title.
    void refreshWindowTitle();
    // The visible title buttons, right-aligned in the title view.
    void layoutTitleButtons();
    // Asks the Qt window to show its home page (its invokable "showHomePage").
    void homeButtonClicked(QObject* sender);
    // Resizes the window around its centre, animated, to fit a Qt window of that size.
    void performResizeWithWidth(int width, int height);

    HostWindow* window() const { return m_nsWindow.get(); }
    QWidget* titleView() const { return m_titleView; }
    QAbstractButton* homeButton() const { return btnHome; }

private:
    std::unique_ptr<HostWindow> m_nsWindow;
    QAbstractButton* btnHome = nullptr; // child of the title view
    QWidget* m_titleView = nullptr;     // child of the window's title bar
    std::unique_ptr<QtResponse> qtObject;
    QPointer<QWidget> m_qtWindow; // not owned
    bool m_launcherMode = false;
    std::unique_ptr<MyWindowController> m_windowController;
};

// The widget that draws into the given top-level Qt window, made ready to live inside another window
// as an ordinary child; null when no widget draws into it.
QWidget* myGetEmbeddableView(QWindow* window);

// Closing the last window does not quit the program: the native window's close button ends the event
// loop itself. Call right after naming the application.
void configureQtQuitPolicyForAppWindowPresentation();

#endif // NSWINDOWCREATOR_H
