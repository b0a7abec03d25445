#ifndef VELLUM_TABWIDGET_H
#define VELLUM_TABWIDGET_H

#include <QTabWidget>

namespace vellum {

// A tab widget over a vellum::TabBar that can hide its bar while there is only one tab, spread
// its tabs over the bar and step through its tabs in a circle.
class TabWidget : public QTabWidget
{
    Q_OBJECT

public:
    // Fixed underlying type: values outside the list are stored as they are.
    enum TabBarPolicy : int
    {
        TabBarAsNeeded = 0,
        TabBarAlwaysOn = 1,
        TabBarAlwaysOff = 2
    };
    Q_ENUM(TabBarPolicy)

    explicit TabWidget(QWidget* parent = nullptr);

    // Places the page after the current tab or at the end, and makes it current.
    int addTab(QWidget* widget, bool nextToCurrent, const QString& label, const QString& toolTip);

    TabBarPolicy tabBarPolicy() const;
    void setTabBarPolicy(TabBarPolicy tabBarPolicy);

    bool spreadTabs() const;
    void setSpreadTabs(bool spreadTabs);

public slots:
    void previousTab();
    void nextTab();

signals:
    void tabDragRequested(int index);
    void tabContextMenuRequested(QPoint globalPos, int index);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private slots:
    void onTabBarCustomContextMenuRequested(QPoint pos);

private:
    void applyTabBarPolicy();

    TabBarPolicy m_tabBarPolicy = TabBarAsNeeded;
    bool m_spreadTabs = false;
};

} // namespace vellum

#endif // VELLUM_TABWIDGET_H
