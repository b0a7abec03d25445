/*
 * Installs itself as the widget's event filter on construction and counts each paint event in a
 * public field a test reads.
 */
#ifndef LEAF_TEST_PAINTCOUNTER_H
#define LEAF_TEST_PAINTCOUNTER_H

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace leaftest {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false passes the event on, so the widget still paints.
        return false;
    }
};

} // namespace leaftest

#endif // LEAF_TEST_PAINTCOUNTER_H
