/*
 * Exercises the tab widget and its tab bar through public calls and synthetic events: stepping
 * between tabs with wrap-around, where addTab puts and selects a page, when each bar policy shows
 * the bar, spreading tabs over a document-mode bar, and the requests the bar raises for context
 * menus, Shift-drags and middle clicks. Whole-widget tests build a TabWidget and fill it with
 * addTabs. Bar-only tests use LooseTabBar, whose spare room beside the tabs gives a point that
 * hits no tab. Mouse input goes through sendMouse so that its button fields match real input.
 */
#include "widgets/tabbar.h"
#include "widgets/tabwidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using vellum::TabBar;
using vellum::TabWidget;

namespace {

// Appends count empty pages titled "Tab 0", "Tab 1" and so on, with no tooltip; the false argument
// puts each at the end rather than beside the current tab, and a count of 0 adds nothing.
void addTabs(TabWidget& widget, int count)
{
    for (int i = 0; i < count; ++i) {
        widget.addTab(new QWidget, false, QStringLiteral("Tab %1").arg(i), QString());
    }
}

// Builds the event the way Qt reports real input: a press carries the button in both fields, a
// move names no button of its own but keeps the held one in the state, and a release names the
// released button while the state is already empty.
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint pos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A tab bar on its own, wider than its tabs, so that there is room beside them.
struct LooseTabBar
{
    // Declared before bar so that it already exists when bar's initializer passes it as parent;
    // the parent then owns and deletes the bar.
    QWidget parent;
    TabBar* bar = new TabBar(&parent);

    LooseTabBar()
    {
        bar->addTab(QStringLiteral("One"));
        bar->addTab(QStringLiteral("Two"));
        bar->addTab(QStringLiteral("Three"));
        // Keeps the tabs at their natural width instead of stretching over the bar, so empty space
        // remains beside them.
        bar->setExpanding(false);
        // 800 pixels is far wider than three short labels need, which leaves the space that
        // beside() points into.
        bar->setGeometry(0, 0, 800, bar->sizeHint().height());
        bar->setCurrentIndex(0);
    }

    QPoint centreOf(int index) const { return bar->tabRect(index).center(); }
    // Five pixels in from the right edge at half height, inside the bar but past the last tab; the
    // middle-click test checks that tabAt gives -1 there.
    QPoint beside() const { return QPoint(bar->width() - 5, bar->height() / 2); }
};

} // namespace

class TestTabWidget : public QObject
{
    Q_OBJECT

private slots:
    // With three tabs, nextTab from index 2 goes to 0 and previousTab from 0 goes to 2.
    void stepsWrapAround()
    {
        TabWidget widget;
        addTabs(widget, 3);

        widget.setCurrentIndex(2);
        widget.nextTab();
        QCOMPARE(widget.currentIndex(), 0);
        widget.nextTab();
        QCOMPARE(widget.currentIndex(), 1);

        widget.setCurrentIndex(0);
        widget.previousTab();
        QCOMPARE(widget.currentIndex(), 2);
        widget.previousTab();
        QCOMPARE(widget.currentIndex(), 1);
    }

    // With no tabs the index stays -1 and neither call fails; with one tab both directions land on
    // index 0 again.
    void stepsOnOneTabOrNoneStayPut()
    {
        TabWidget widget;
        widget.nextTab();
        widget.previousTab();
        QCOMPARE(widget.currentIndex(), -1);

        addTabs(widget, 1);
        widget.nextTab();
        QCOMPARE(widget.currentIndex(), 0);
        widget.previousTab();
        QCOMPARE(widget.currentIndex(), 0);
    }

    void addTabPlacesAndSelects()
    {
        TabWidget widget;
        QWidget* first = new QWidget;
        QWidget* second = new QWidget;
        QWidget* third = new QWidget;

        QCOMPARE(widget.addTab(first, false, QStringLiteral("first"), QStringLiteral("tip 1")), 0);
        QCOMPARE(widget.addTab(second, false, QStringLiteral("second"), QStringLiteral("tip 2")), 1);
        widget.setCurrentIndex(0);

        // With true and tab 0 current, the page goes in right after it at index 1, pushing second
        // to index 2, and becomes current.
        QCOMPARE(widget.addTab(third, true, QStringLiteral("third"), QStringLiteral("tip 3")), 1);
        QCOMPARE(widget.currentWidget(), third);
        QCOMPARE(widget.widget(0), first);
        QCOMPARE(widget.widget(2), second);
        QCOMPARE(widget.tabText(1), QStringLiteral("third"));
        QCOMPARE(widget.tabToolTip(1), QStringLiteral("tip 3"));

        QWidget* fourth = new QWidget;
        // With false the page is appended at index 3 and still becomes current.
        QCOMPARE(widget.addTab(fourth, false, QStringLiteral("fourth"), QString()), 3);
        QCOMPARE(widget.currentWidget(), fourth);
    }

    // As needed shows the bar only from two tabs on, always on shows it even with no tabs, and
    // always off hides it for any count.
    void barPolicies_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<bool>("visible");

        QTest::newRow("as needed, none") << int(TabWidget::TabBarAsNeeded) << 0 << false;
        QTest::newRow("as needed, one") << int(TabWidget::TabBarAsNeeded) << 1 << false;
        QTest::newRow("as needed, two") << int(TabWidget::TabBarAsNeeded) << 2 << true;
        QTest::newRow("always on, one") << int(TabWidget::TabBarAlwaysOn) << 1 << true;
        QTest::newRow("always on, none") << int(TabWidget::TabBarAlwaysOn) << 0 << true;
        QTest::newRow("always off, one") << int(TabWidget::TabBarAlwaysOff) << 1 << false;
        QTest::newRow("always off, three") << int(TabWidget::TabBarAlwaysOff) << 3 << false;
    }

    // isVisibleTo is used because these widgets are never shown, so isVisible would be false
    // whatever the policy.
    void barPolicies()
    {
        QFETCH(int, policy);
        QFETCH(int, tabs);
        QFETCH(bool, visible);

        // Policy set before and after the tabs arrive.
        TabWidget before;
        before.setTabBarPolicy(TabWidget::TabBarPolicy(policy));
        addTabs(before, tabs);
        QCOMPARE(before.tabBar()->isVisibleTo(&before), visible);

        // The same expectations must hold when the policy is set after the tabs exist, so changing
        // the policy has to update the bar by itself.
        TabWidget after;
        addTabs(after, tabs);
        after.setTabBarPolicy(TabWidget::TabBarPolicy(policy));
        QCOMPARE(after.tabBarPolicy(), TabWidget::TabBarPolicy(policy));
        QCOMPARE(after.tabBar()->isVisibleTo(&after), visible);
    }

    void barAsNeededFollowsTheTabCount()
    {
        TabWidget widget;
        QCOMPARE(widget.tabBarPolicy(), TabWidget::TabBarAsNeeded);

        addTabs(widget, 1);
        QVERIFY(!widget.tabBar()->isVisibleTo(&widget));
        addTabs(widget, 1);
        QVERIFY(widget.tabBar()->isVisibleTo(&widget));
        // Deleting a page removes its tab, so the count falls back to one and the as-needed bar
        // hides again.
        delete widget.widget(0);
        QVERIFY(!widget.tabBar()->isVisibleTo(&widget));

        // Under a fixed policy, removing tabs leaves the bar alone.
        addTabs(widget, 1);
        widget.setTabBarPolicy(TabWidget::TabBarAlwaysOn);
        delete widget.widget(0);
        QVERIFY(widget.tabBar()->isVisibleTo(&widget));
    }

    void unknownPolicyIsStoredAndChangesNothing()
    {
        TabWidget widget;
        addTabs(widget, 2);
        // 7 matches none of the enum's values; the test requires it to be stored as given while
        // the bar keeps the state it had.
        widget.setTabBarPolicy(TabWidget::TabBarPolicy(7));
        QCOMPARE(int(widget.tabBarPolicy()), 7);
        QVERIFY(widget.tabBar()->isVisibleTo(&widget));
        delete widget.widget(0);
        // Even after dropping to one tab the bar stays, so an unknown policy does not behave like
        // as-needed.
        QVERIFY(widget.tabBar()->isVisibleTo(&widget));
    }

    void spreadTabsFillTheBar_data()
    {
        QTest::addColumn<int>("position");

        QTest::newRow("north") << int(QTabWidget::North);
        QTest::newRow("south") << int(QTabWidget::South);
        QTest::newRow("west") << int(QTabWidget::West);
        QTest::newRow("east") << int(QTabWidget::East);
    }

    void spreadTabsFillTheBar()
    {
        QFETCH(int, position);
        // Tab length is measured along the bar: width for a bar on top or bottom, height for one
        // on the left or right.
        const bool horizontal = position == QTabWidget::North || position == QTabWidget::South;

        // In document mode the bar spans the whole side and does not stretch its tabs itself.
        TabWidget widget;
        widget.setDocumentMode(true);
        widget.setTabPosition(QTabWidget::TabPosition(position));
        widget.setTabBarPolicy(TabWidget::TabBarAlwaysOn);
        addTabs(widget, 3);
        widget.resize(900, 900);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));

        QTabBar* bar = widget.tabBar();
        auto length = [&](QSize size) {
            return horizontal ? size.width() : size.height();
        };
        // The equal share of the bar's length per tab; for a bar 900 pixels long with three tabs
        // this is 300, which short labels stay under.
        const int share = length(bar->size()) / bar->count();
        QVERIFY2(length(bar->tabRect(0).size()) < share, "short labels must not fill the bar by themselves");

        widget.setSpreadTabs(true);
        QVERIFY(widget.spreadTabs());
        // QTRY_VERIFY processes events until the condition holds, because the tabs may be laid out
        // again only after the change has been handled.
        QTRY_VERIFY(length(bar->tabRect(0).size()) >= length(bar->size()) / bar->count());
        for (int i = 0; i < bar->count(); ++i) {
            QVERIFY(length(bar->tabRect(i).size()) >= length(bar->size()) / bar->count());
        }

        widget.setSpreadTabs(false);
        QTRY_VERIFY(length(bar->tabRect(0).size()) < length(bar->size()) / bar->count());
    }

    void contextMenuRequestsNameTheTab()
    {
        TabWidget widget;
        widget.setTabBarPolicy(TabWidget::TabBarAlwaysOn);
        addTabs(widget, 2);
        widget.resize(600, 300);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy spy(&widget, &vellum::TabWidget::tabContextMenuRequested);

        QTabBar* bar = widget.tabBar();
        const QPoint onSecond = bar->tabRect(1).center();
        QContextMenuEvent onTab(QContextMenuEvent::Mouse, onSecond, bar->mapToGlobal(onSecond));
        QApplication::sendEvent(bar, &onTab);

        QCOMPARE(spy.count(), 1);
        // The signal carries the global position first and the tab index second.
        QCOMPARE(spy.at(0).at(0).toPoint(), bar->mapToGlobal(onSecond));
        QCOMPARE(spy.at(0).at(1).toInt(), 1);

        // Twenty pixels past the second tab's right edge, where no tab lies; a request there is
        // dropped, so the count stays at one.
        const QPoint outside(bar->tabRect(1).right() + 20, onSecond.y());
        QCOMPARE(bar->tabAt(outside), -1);
        QContextMenuEvent besideTabs(QContextMenuEvent::Mouse, outside, bar->mapToGlobal(outside));
        QApplication::sendEvent(bar, &besideTabs);
        QCOMPARE(spy.count(), 1);
    }

    void dragRequestsAreForwarded()
    {
        TabWidget widget;
        widget.setTabBarPolicy(TabWidget::TabBarAlwaysOn);
        addTabs(widget, 2);
        widget.setCurrentIndex(0);
        widget.resize(600, 300);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy spy(&widget, &vellum::TabWidget::tabDragRequested);

        QTabBar* bar = widget.tabBar();
        const QPoint start = bar->tabRect(1).center();
        // Shift is held on the press, and the move covers exactly startDragDistance, the smallest
        // distance that counts as a drag.
        sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, start, Qt::ShiftModifier);
        sendMouse(bar, QEvent::MouseMove, Qt::LeftButton,
                  start + QPoint(QApplication::startDragDistance(), 0), Qt::ShiftModifier);

        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        // The TabWidget passes on the bar's request with the tab index, and the Shift press leaves
        // the current tab unchanged.
        QCOMPARE(widget.currentIndex(), 0);
    }

    void shiftPressStartsADragWithoutSelecting()
    {
        LooseTabBar fixture;
        TabBar* bar = fixture.bar;
        QSignalSpy drag(bar, &vellum::TabBar::tabDragRequested);
        const QPoint start = fixture.centreOf(2);
        const int distance = QApplication::startDragDistance();
        // The first move below has a Manhattan length of distance - 1, which would be no move at
        // all if distance were 1.
        QVERIFY(distance > 1);

        sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, start, Qt::ShiftModifier);
        // The Shift press on tab 2 does not select it.
        QCOMPARE(bar->currentIndex(), 0);

        // Manhattan length just below the start distance: nothing yet.
        sendMouse(bar, QEvent::MouseMove, Qt::LeftButton,
                  start + QPoint(distance / 2, distance - distance / 2 - 1));
        // With a start distance of 10 the offset was (5, 4), a length of 9, so no request yet; the
        // next move to (5, 5) reaches 10.
        QCOMPARE(drag.count(), 0);

        // The moves carry no modifier: only the press needs Shift for the drag to stay pending.
        sendMouse(bar, QEvent::MouseMove, Qt::LeftButton,
                  start + QPoint(distance / 2, distance - distance / 2));
        QCOMPARE(drag.count(), 1);
        QCOMPARE(drag.at(0).at(0).toInt(), 2);

        // One request per press.
        sendMouse(bar, QEvent::MouseMove, Qt::LeftButton, start + QPoint(3 * distance, 0));
        sendMouse(bar, QEvent::MouseButtonRelease, Qt::LeftButton, start + QPoint(3 * distance, 0));
        // Moving further and releasing raise no second request, and the release leaves tab 0
        // current.
        QCOMPARE(drag.count(), 1);
        QCOMPARE(bar->currentIndex(), 0);
    }

    void releaseEndsThePendingDrag()
    {
        LooseTabBar fixture;
        TabBar* bar = fixture.bar;
        QSignalSpy drag(bar, &vellum::TabBar::tabDragRequested);
        const QPoint start = fixture.centreOf(1);

        sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, start, Qt::ShiftModifier);
        // Releasing before moving far enough ends the pending Shift drag, so it cannot fire on a
        // later move.
        sendMouse(bar, QEvent::MouseButtonRelease, Qt::LeftButton, start);

        // A later plain press and move is no drag of the earlier tab.
        const QPoint other = fixture.centreOf(2);
        sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, other);
        sendMouse(bar, QEvent::MouseMove, Qt::LeftButton,
                  other + QPoint(5 * QApplication::startDragDistance(), 0));
        QCOMPARE(drag.count(), 0);
    }

    // Only Shift alone arms a drag: with no modifier, with Control, or with Shift and Control, the
    // press selects the tab and a long move requests nothing.
    void otherPressesSelectAsUsual_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

        QTest::newRow("no modifier") << Qt::KeyboardModifiers();
        QTest::newRow("control") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("shift+control") << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    }

    void otherPressesSelectAsUsual()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);

        LooseTabBar fixture;
        TabBar* bar = fixture.bar;
        QSignalSpy drag(bar, &vellum::TabBar::tabDragRequested);
        const QPoint start = fixture.centreOf(1);

        sendMouse(bar, QEvent::MouseButtonPress, Qt::LeftButton, start, modifiers);
        QCOMPARE(bar->currentIndex(), 1);
        sendMouse(bar, QEvent::MouseMove, Qt::LeftButton,
                  start + QPoint(5 * QApplication::startDragDistance(), 0), modifiers);
        QCOMPARE(drag.count(), 0);
    }

    void middleClickClosesTheTabUnderThePointer()
    {
        LooseTabBar fixture;
        TabBar* bar = fixture.bar;
        QSignalSpy close(bar, &QTabBar::tabCloseRequested);

        sendMouse(bar, QEvent::MouseButtonPress, Qt::MiddleButton, fixture.centreOf(1));
        QCOMPARE(close.count(), 1);
        QCOMPARE(close.at(0).at(0).toInt(), 1);
        // The close request names tab 1, which is under the pointer, and the press does not make
        // it current.
        QCOMPARE(bar->currentIndex(), 0);

        QCOMPARE(bar->tabAt(fixture.beside()), -1);
        sendMouse(bar, QEvent::MouseButtonPress, Qt::MiddleButton, fixture.beside());
        // A middle press on empty space beside the tabs emits nothing.
        QCOMPARE(close.count(), 1);
    }
};

QTEST_MAIN(TestTabWidget)
#include "tst_tabwidget.moc"
