/*
 * Installs a vellum::TabBar, forwards its drag requests and turns its context-menu requests on a
 * tab into a signal with the global position and index. The bar's visibility follows the policy,
 * reapplied on every insert and removal while that is TabBarAsNeeded. Changing the spread flag
 * sends the bar a resize to its own size so that it asks again for the tab size hints.
 */
#include "tabwidget.h"

#include "tabbar.h"

#include <QCoreApplication>
#include <QResizeEvent>

namespace vellum {

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent)
{
    auto* const bar = new TabBar(this);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    setTabBar(bar);

    connect(bar, &TabBar::tabDragRequested, this, &TabWidget::tabDragRequested);
    connect(bar, &QWidget::customContextMenuRequested, this, &TabWidget::onTabBarCustomContextMenuRequested);

    applyTabBarPolicy();
}

int TabWidget::addTab(QWidget* widget, bool nextToCurrent, const QString& label, const QString& toolTip)
{
    // With current index 2, nextToCurrent inserts at 3; with no tabs currentIndex() is -1 and the
    // page goes in at 0.
    const int index =
        nextToCurrent ? insertTab(currentIndex() + 1, widget, label) : QTabWidget::addTab(widget, label);

    setTabToolTip(index, toolTip);
    setCurrentIndex(index);

    return index;
}

TabWidget::TabBarPolicy TabWidget::tabBarPolicy() const
{
    return m_tabBarPolicy;
}

void TabWidget::setTabBarPolicy(TabBarPolicy tabBarPolicy)
{
    m_tabBarPolicy = tabBarPolicy;

    applyTabBarPolicy();
}

bool TabWidget::spreadTabs() const
{
    return m_spreadTabs;
}

void TabWidget::setSpreadTabs(bool spreadTabs)
{
    if (m_spreadTabs == spreadTabs) {
        return;
    }

    m_spreadTabs = spreadTabs;

    // The bar lays out its tabs again, asking for the new size hints, only when it is resized.
    QResizeEvent resizeEvent(tabBar()->size(), tabBar()->size());
    QCoreApplication::sendEvent(tabBar(), &resizeEvent);
}

void TabWidget::previousTab()
{
    const int index = currentIndex();

    // Wraps around: from the first tab to the last; with no tabs this asks for index -1.
    setCurrentIndex(index <= 0 ? count() - 1 : index - 1);
}

void TabWidget::nextTab()
{
    const int index = currentIndex();

    // From the last tab back to the first.
    setCurrentIndex(index >= count() - 1 ? 0 : index + 1);
}

void TabWidget::onTabBarCustomContextMenuRequested(QPoint pos)
{
    const int index = tabBar()->tabAt(pos);

    // Right clicks on the bar outside any tab raise no signal.
    if (index != -1) {
        emit tabContextMenuRequested(tabBar()->mapToGlobal(pos), index);
    }
}

void TabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);

    if (m_tabBarPolicy == TabBarAsNeeded) {
        applyTabBarPolicy();
    }
}

void TabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);

    if (m_tabBarPolicy == TabBarAsNeeded) {
        applyTabBarPolicy();
    }
}

void TabWidget::applyTabBarPolicy()
{
    switch (m_tabBarPolicy) {
    case TabBarAsNeeded:
        // Shown only from two tabs on, so a single tab hides the bar.
        tabBar()->setVisible(count() >= 2);
        break;
    case TabBarAlwaysOn:
        tabBar()->setVisible(true);
        break;
    // Policy values outside the list leave the visibility unchanged.
    case TabBarAlwaysOff:
        tabBar()->setVisible(false);
        break;
    }
}

} // namespace vellum
