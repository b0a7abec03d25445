#include "mywindowcontroller.h"

#include <QCoreApplication>
#include <QDebug>

MyWindowController::MyWindowController(HostWindow* window) : m_window(window) {}

bool MyWindowController::windowShouldClose(HostWindow*)
{
    qInfo("windowShouldClose called");
    if (m_window) {
        m_window->orderOut();
    }
    QCoreApplication::quit();
    return false;
}
