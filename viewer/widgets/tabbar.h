#ifndef VELLUM_TABBAR_H
#define VELLUM_TABBAR_H

#include <QTabBar>

namespace vellum {

// A tab bar whose tabs close on a middle click and can be dragged away with Shift and the left
// button; inside a vellum::TabWidget with spread tabs, the tabs share the bar's full length.
class TabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TabBar(QWidget* parent = nullptr);

signals:
    void tabDragRequested(int index);

protected:
    QSize tabSizeHint(int index) const override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_dragIndex = -1;
    QPoint m_dragStartPosition;
};

} // namespace vellum

#endif // VELLUM_TABBAR_H
