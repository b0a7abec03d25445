#ifndef BROWSERTABBAR_H
#define BROWSERTABBAR_H

#include <QRect>
#include <QTabBar>

// A tab bar in the manner of a browser's: closable tabs that share the bar's width, and a plus
// button drawn after the last tab that asks for a new tab. Tab texts are shown as plain text.
class BrowserTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit BrowserTabBar(QWidget* parent);

    // Where the plus button goes for the current tabs and bar size.
    QRect plusRect() const;

    // No wider than one tab: the tabs share the width they are given, so many tabs run past the end of
    // the bar instead of widening the window beyond the screen.
    QSize minimumSizeHint() const override;

signals:
    void addTabRequested();

protected:
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_hovered = false;
    // The plus button as last painted; a press counts only there, so nothing happens before the
    // first paint.
    QRect m_plusRect;
};

#endif // BROWSERTABBAR_H
