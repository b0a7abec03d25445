#include "mywindowcontroller.h"

#include "documenttabwidget.h"

#include <QCoreApplication>
#include <QDebug>

MyWindowController::MyWindowController(HostWindow* window) : m_window(window) {}

bool MyWindowController::windowShouldClose(HostWindow* sender)
{
    qInfo("windowShouldClose called");
    // Edits not saved anywhere are lost with the program; the user may keep the window open.
    if (!DocumentTabWidget::confirmCloseAll(sender)) {
        return false;
    }
    if (m_window) {
        m_window->orderOut();
    }
    QCoreApplication::quit();
    return false;
}
