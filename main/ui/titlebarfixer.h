#ifndef TITLEBARFIXER_H
#define TITLEBARFIXER_H

#include <QObject>
#include <QPointer>

class HostWindow;

// Keeps the native window's title bar transparent: whenever a palette or style change of an observed
// title bar leaves it opaque, it makes the target window's title bar transparent again. One instance
// serves the whole process.
class TitleBarFixer : public QObject
{
public:
    HostWindow* targetWindow() const { return m_targetWindow; }
    void setTargetWindow(HostWindow* window) { m_targetWindow = window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<HostWindow> m_targetWindow; // not owned
};

#endif // TITLEBARFIXER_H
