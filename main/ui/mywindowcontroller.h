#ifndef MYWINDOWCONTROLLER_H
#define MYWINDOWCONTROLLER_H

#include "hostwindow.h"

#include <QPointer>

// The native window's delegate: its close button hides the window and ends the event loop instead of
// closing it, so that the program's entry tears everything down in order.
class MyWindowController : public HostWindowDelegate
{
public:
    explicit MyWindowController(HostWindow* window);

    HostWindow* window() const { return m_window; }

    // Logs, asks before documents with unsaved edits go (the user may keep the window), then hides the
    // window, quits the event loop and refuses the close.
    bool windowShouldClose(HostWindow* sender) override;

private:
    QPointer<HostWindow> m_window; // not owned
};

#endif // MYWINDOWCONTROLLER_H
