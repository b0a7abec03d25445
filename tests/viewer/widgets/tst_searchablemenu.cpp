/*
 * Tests SearchableMenu, a menu that, while searchable, filters its entries that carry data by the
 * typed text, and ToolTipMenu, which shows action tooltips only for entries with data. The Menu
 * fixture builds four entries with integer data plus a data-less "Clear list", then pops the menu
 * up so that key clicks reach it. Typed text hides non-matching entries by case-insensitive
 * substring, makes the first match active and shows the search text as a tooltip. Backspace and
 * Delete shorten the text, and closing the menu restores every entry and clears the text.
 */
#include "widgets/searchablemenu.h"
#include "widgets/tooltipmenu.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using vellum::SearchableMenu;
using vellum::ToolTipMenu;

namespace {

// Four searchable entries and one without data, which searching never touches.
struct Menu
{
    // Members are initialised in declaration order, so menu exists before the add calls use it,
    // and entries appear in this order.
    SearchableMenu menu{QStringLiteral("Recent")};
    QAction* apple = add(QStringLiteral("Apple"), 1);
    QAction* banana = add(QStringLiteral("Banana"), 2);
    QAction* apricot = add(QStringLiteral("Apricot"), 3);
    QAction* cherry = add(QStringLiteral("Cherry"), 4);
    QAction* clear = menu.addAction(QStringLiteral("Clear list"));

    Menu()
    {
        menu.setSearchable(true);
        // The menu is shown so that the key clicks in each test go to a visible menu.
        menu.popup(QPoint(10, 10));
    }

    QAction* add(const QString& text, int data)
    {
        QAction* action = menu.addAction(text);
        action->setData(data);
        return action;
    }

    QStringList visible() const
    {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            // Only the entries the search left visible are collected, in menu order, as the data
            // rows list them.
            if (action->isVisible()) {
                texts << action->text();
            }
        }
        return texts;
    }

    void type(const QString& text) { QTest::keyClicks(&menu, text); }
};

const QStringList kAll{QStringLiteral("Apple"), QStringLiteral("Banana"), QStringLiteral("Apricot"),
                       QStringLiteral("Cherry"), QStringLiteral("Clear list")};

} // namespace

class TestSearchableMenu : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QToolTip::hideText(); }

    void typingNarrowsTheEntries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("active");

        // "a" matches Apple, Banana and Apricot but not Cherry; Clear list has no data and stays
        // shown.
        QTest::newRow("one letter") << QStringLiteral("a")
                                    << QStringList{QStringLiteral("Apple"), QStringLiteral("Banana"),
                                                   QStringLiteral("Apricot"), QStringLiteral("Clear list")}
                                    << QStringLiteral("Apple");
        QTest::newRow("two letters") << QStringLiteral("ap")
                                     << QStringList{QStringLiteral("Apple"), QStringLiteral("Apricot"),
                                                    QStringLiteral("Clear list")}
                                     << QStringLiteral("Apple");
        QTest::newRow("case is ignored")
            << QStringLiteral("RI") << QStringList{QStringLiteral("Apricot"), QStringLiteral("Clear list")}
            << QStringLiteral("Apricot");
        QTest::newRow("inside the text")
            << QStringLiteral("nan") << QStringList{QStringLiteral("Banana"), QStringLiteral("Clear list")}
            << QStringLiteral("Banana");
        // Space becomes part of the search text instead of acting as a menu key; no entry contains
        // "e ", so no entry is active.
        QTest::newRow("space is typed")
            << QStringLiteral("e ") << QStringList{QStringLiteral("Clear list")} << QString();
        QTest::newRow("no match") << QStringLiteral("xyz") << QStringList{QStringLiteral("Clear list")}
                                  << QString();
    }

    void typingNarrowsTheEntries()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, visible);
        QFETCH(QString, active);

        Menu fixture;
        fixture.type(typed);

        QCOMPARE(fixture.visible(), visible);
        // With no match there is no active action, which is compared as an empty string.
        QCOMPARE(fixture.menu.activeAction() ? fixture.menu.activeAction()->text() : QString(), active);
        // The tooltip echoes the typed text as it was typed, case and spaces kept.
        QCOMPARE(QToolTip::text(), QStringLiteral("Search for '%1'...").arg(typed));
    }

    void backspaceWidensAgain_data()
    {
        QTest::addColumn<int>("key");

        QTest::newRow("backspace") << int(Qt::Key_Backspace);
        QTest::newRow("delete") << int(Qt::Key_Delete);
    }

    void backspaceWidensAgain()
    {
        QFETCH(int, key);

        Menu fixture;
        fixture.type(QStringLiteral("ap"));
        QTest::keyClick(&fixture.menu, Qt::Key(key));
        // One key removes the "p", leaving the "a" filter.
        QCOMPARE(fixture.visible(), (QStringList{QStringLiteral("Apple"), QStringLiteral("Banana"),
                                                 QStringLiteral("Apricot"), QStringLiteral("Clear list")}));

        QTest::keyClick(&fixture.menu, Qt::Key(key));
        QCOMPARE(fixture.visible(), kAll);
        // Once the search is empty, the first entry is active again.
        QCOMPARE(fixture.menu.activeAction(), fixture.apple);

        // On an empty search text it stays empty.
        QTest::keyClick(&fixture.menu, Qt::Key(key));
        QCOMPARE(fixture.visible(), kAll);
        // Removing from an empty text changes nothing, and the tooltip still shows the empty
        // search.
        QCOMPARE(QToolTip::text(), QStringLiteral("Search for ''..."));
        // The next letters start a new search from empty.
        fixture.type(QStringLiteral("ch"));
        QCOMPARE(fixture.visible(), (QStringList{QStringLiteral("Cherry"), QStringLiteral("Clear list")}));
    }

    void entriesWithoutDataKeepTheirVisibility()
    {
        Menu fixture;
        // An entry without data that was hidden beforehand stays hidden through both filtering and
        // widening; "c" then leaves Apricot and Cherry.
        fixture.clear->setVisible(false);
        fixture.type(QStringLiteral("c"));
        QCOMPARE(fixture.visible(), (QStringList{QStringLiteral("Apricot"), QStringLiteral("Cherry")}));
        QTest::keyClick(&fixture.menu, Qt::Key_Backspace);
        // Widening restores only the entries that the search itself hid.
        QVERIFY(!fixture.clear->isVisible());
    }

    void menuKeysKeepTheirMeaning()
    {
        Menu fixture;
        fixture.type(QStringLiteral("ap"));
        QCOMPARE(fixture.menu.activeAction(), fixture.apple);

        // Down skips the hidden Banana and moves to the next visible entry.
        QTest::keyClick(&fixture.menu, Qt::Key_Down);
        QCOMPARE(fixture.menu.activeAction(), fixture.apricot);

        QSignalSpy triggered(fixture.apricot, &QAction::triggered);
        // Return triggers the active filtered entry, as in a plain menu.
        QTest::keyClick(&fixture.menu, Qt::Key_Return);
        QCOMPARE(triggered.count(), 1);
    }

    void nextShowingStartsAfresh_data()
    {
        QTest::addColumn<bool>("choose");

        QTest::newRow("after a choice") << true;
        QTest::newRow("after escape") << false;
    }

    void nextShowingStartsAfresh()
    {
        QFETCH(bool, choose);

        Menu fixture;
        fixture.type(QStringLiteral("ban"));
        QCOMPARE(fixture.visible().size(), 2);

        QTest::keyClick(&fixture.menu, choose ? Qt::Key_Return : Qt::Key_Escape);
        // QTRY polls because the menu may finish closing only through the event loop.
        QTRY_VERIFY(!fixture.menu.isVisible());
        // Every entry is shown again after closing, whether by a choice or by Escape.
        QCOMPARE(fixture.visible(), kAll);

        // The search text was cleared too: one letter filters by itself.
        fixture.menu.popup(QPoint(10, 10));
        // "y" alone matches only Cherry, which shows that the earlier "ban" is gone.
        fixture.type(QStringLiteral("y"));
        QCOMPARE(fixture.visible(), (QStringList{QStringLiteral("Cherry"), QStringLiteral("Clear list")}));
    }

    void notSearchableLeavesKeysToTheMenu()
    {
        Menu fixture;
        fixture.menu.setSearchable(false);
        QVERIFY(!fixture.menu.isSearchable());

        // When not searchable, the typed letters go to the plain menu and neither filter entries
        // nor show a tooltip.
        fixture.type(QStringLiteral("ch"));
        QCOMPARE(fixture.visible(), kAll);
        QVERIFY(QToolTip::text().isEmpty());
    }

    void toolTipShowsForActionsWithData()
    {
        ToolTipMenu menu(QStringLiteral("Menu"));
        QAction* withData = menu.addAction(QStringLiteral("With data"));
        withData->setData(QStringLiteral("file.pdf"));
        withData->setToolTip(QStringLiteral("/home/user/file.pdf"));
        QAction* withoutData = menu.addAction(QStringLiteral("Without data"));
        // This action has a tooltip but no data, so ToolTipMenu is expected never to show it.
        withoutData->setToolTip(QStringLiteral("never shown"));
        menu.popup(QPoint(10, 10));

        // Both events use the same position; the active action set before each event decides which
        // tooltip is expected.
        const QPoint pos(5, 5);
        menu.setActiveAction(withoutData);
        QHelpEvent onPlain(QEvent::ToolTip, pos, menu.mapToGlobal(pos));
        // sendEvent delivers the help event synchronously, so the tooltip can be checked right
        // after it.
        QApplication::sendEvent(&menu, &onPlain);
        QVERIFY(!QToolTip::isVisible());
        QVERIFY(QToolTip::text().isEmpty());

        menu.setActiveAction(withData);
        QHelpEvent onData(QEvent::ToolTip, pos, menu.mapToGlobal(pos));
        QApplication::sendEvent(&menu, &onData);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("/home/user/file.pdf"));
    }
};

QTEST_MAIN(TestSearchableMenu)
#include "tst_searchablemenu.moc"
