/*
 * Tests a TreeView that keeps each item's expanded state in a model role chosen at construction
 * and offers subtree and depth-based expansion, keyboard and wheel shortcuts, and a context menu.
 * The Tree fixture builds a fixed three-level model and resolves slash-separated paths such as
 * "A/A1/A1a" to indices with at(). Its expanded() reports every expanded item that has children as
 * such a path, so most tests compare a path list. The view is driven by direct calls, by QTest key
 * clicks, and by wheel and context-menu events sent to its viewport; kExpansionRole is read back
 * to see what reached the model.
 */
#include "widgets/treeview.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using vellum::TreeView;

namespace {

// The role the view is built with; tests set it on items to feed restoreExpansion and read it to
// see what the view wrote.
constexpr int kExpansionRole = Qt::UserRole + 7;

// A            B          C
//   A1           B1
//     A1a
//       A1a1
//   A2
struct Tree
{
    // Declared before view so that the view is destroyed first and never outlives the model it
    // shows.
    QStandardItemModel model;
    TreeView view{kExpansionRole};

    Tree()
    {
        auto* a = new QStandardItem(QStringLiteral("A"));
        auto* a1 = new QStandardItem(QStringLiteral("A1"));
        auto* a1a = new QStandardItem(QStringLiteral("A1a"));
        a1a->appendRow(new QStandardItem(QStringLiteral("A1a1")));
        a1->appendRow(a1a);
        a->appendRow(a1);
        a->appendRow(new QStandardItem(QStringLiteral("A2")));
        auto* b = new QStandardItem(QStringLiteral("B"));
        b->appendRow(new QStandardItem(QStringLiteral("B1")));
        model.appendRow(a);
        model.appendRow(b);
        model.appendRow(new QStandardItem(QStringLiteral("C")));
        view.setModel(&model);
    }

    // Walks the path one name at a time, searching only the direct children of the index found so
    // far, starting at their first row; "A/A1" finds A among the top rows, then A1 among A's
    // children. Q_ASSERT checks only in debug builds that each name is found.
    QModelIndex at(const QString& path) const
    {
        QModelIndex index;
        for (const QString& name : path.split(QLatin1Char('/'))) {
            const QModelIndexList found =
                model.match(model.index(0, 0, index), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            Q_ASSERT(found.size() == 1);
            index = found.first();
        }
        return index;
    }

    // Paths of the expanded items that have children, in tree order.
    QStringList expanded() const { return expandedBelow(QModelIndex(), QString()); }

    // Recurses into every child, collapsed or not, so an expanded item under a collapsed parent is
    // still listed; leaves never appear because hasChildren is false for them.
    QStringList expandedBelow(const QModelIndex& parent, const QString& prefix) const
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            const QString path = prefix + index.data().toString();
            if (model.hasChildren(index) && view.isExpanded(index)) {
                result << path;
            }
            result << expandedBelow(index, path + QLatin1Char('/'));
        }
        return result;
    }

    void select(const QString& path)
    {
        view.selectionModel()->select(at(path), QItemSelectionModel::ClearAndSelect);
    }

    void expand(const QStringList& paths)
    {
        for (const QString& path : paths) {
            // Opens each named item only, not its ancestors, so a path under a collapsed parent
            // becomes expanded but stays hidden.
            view.expand(at(path));
        }
    }
};

// Sent to the viewport, where a scroll area takes its wheel input; 120 is one standard notch, the
// pixel delta is empty, and inverted is false so the sign of the delta keeps its meaning.
void sendWheel(QAbstractItemView& view, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    const QPoint pos(5, 5);
    QWheelEvent event(pos, view.viewport()->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

} // namespace

class TestTreeView : public QObject
{
    Q_OBJECT

private slots:
    void expansionIsKeptInTheModel()
    {
        Tree tree;
        const QModelIndex a = tree.at(QStringLiteral("A"));

        tree.view.expand(a);
        // Expanding and collapsing through the view write true and false into the item's
        // kExpansionRole.
        QCOMPARE(a.data(kExpansionRole), QVariant(true));
        tree.view.collapse(a);
        QCOMPARE(a.data(kExpansionRole), QVariant(false));
    }

    void restoreExpansionFollowsTheModel()
    {
        Tree tree;
        tree.model.setData(tree.at(QStringLiteral("A")), true, kExpansionRole);
        // A1a is marked open in the model while its parent A1 is not, so restoring opens it under
        // a collapsed parent.
        tree.model.setData(tree.at(QStringLiteral("A/A1/A1a")), true, kExpansionRole);
        tree.expand({QStringLiteral("B")});
        // Expanding B in the view wrote true; setting false afterwards checks that restoring also
        // collapses what the model marks closed.
        tree.model.setData(tree.at(QStringLiteral("B")), false, kExpansionRole);

        tree.view.restoreExpansion();

        // A1 stays collapsed because its role was never set, yet A/A1/A1a is listed because
        // expanded() walks collapsed branches too.
        QCOMPARE(tree.expanded(), (QStringList{QStringLiteral("A"), QStringLiteral("A/A1/A1a")}));
    }

    void restoreExpansionOfASubtree()
    {
        Tree tree;
        tree.model.setData(tree.at(QStringLiteral("A/A1")), true, kExpansionRole);
        tree.model.setData(tree.at(QStringLiteral("B")), true, kExpansionRole);

        // Only items below A follow the model: A1 opens, B stays collapsed despite its role, and A
        // itself is not opened.
        tree.view.restoreExpansion(tree.at(QStringLiteral("A")));

        QCOMPARE(tree.expanded(), QStringList{QStringLiteral("A/A1")});
    }

    void expandAboveOpensTheAncestorsOnly()
    {
        Tree tree;
        tree.view.expandAbove(tree.at(QStringLiteral("A/A1/A1a/A1a1")));
        QCOMPARE(tree.expanded(),
                 (QStringList{QStringLiteral("A"), QStringLiteral("A/A1"), QStringLiteral("A/A1/A1a")}));

        tree.view.expandAbove(QModelIndex());
        tree.view.expandAbove(tree.at(QStringLiteral("B")));
        // An invalid index and a top-level item have no ancestors to open, so the count stays at
        // three.
        QCOMPARE(tree.expanded().size(), 3);
    }

    void expandAndCollapseSubtrees()
    {
        Tree tree;
        // Opens the item and each descendant with children, but not its ancestors: A1 and A1a open
        // while A stays shut.
        tree.view.expandAll(tree.at(QStringLiteral("A/A1")));
        QCOMPARE(tree.expanded(), (QStringList{QStringLiteral("A/A1"), QStringLiteral("A/A1/A1a")}));

        tree.view.expandAll();
        // With no index the whole tree opens: A, A1, A1a and B are the four items with children.
        QCOMPARE(tree.expanded().size(), 4);

        tree.view.collapseAll(tree.at(QStringLiteral("A")));
        // Collapsing A closes it and its descendants but leaves the sibling B open.
        QCOMPARE(tree.expanded(), QStringList{QStringLiteral("B")});

        tree.view.collapseAll();
        QVERIFY(tree.expanded().isEmpty());
    }

    // Each row gives the paths to expand, the index to measure from (an empty string for the whole
    // tree) and the expected number of open levels reachable from it.
    void expandedDepth_data()
    {
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("depth");

        const QString whole;
        QTest::newRow("nothing open") << QStringList() << whole << 0;
        QTest::newRow("collapsed item") << QStringList() << QStringLiteral("A") << 0;
        QTest::newRow("leaf") << QStringList() << QStringLiteral("C") << 0;
        QTest::newRow("one level") << QStringList{QStringLiteral("A")} << QStringLiteral("A") << 1;
        QTest::newRow("one level, whole tree") << QStringList{QStringLiteral("B")} << whole << 1;
        QTest::newRow("two levels") << QStringList{QStringLiteral("A"), QStringLiteral("A/A1")} << whole << 2;
        // A1 is open but hidden under a collapsed A, so from A no open level is reachable.
        QTest::newRow("hidden open child does not count")
            << QStringList{QStringLiteral("A/A1")} << QStringLiteral("A") << 0;
        // A, A1 and A1a form a chain three levels deep while B is one level deep; the longest
        // chain gives the depth.
        QTest::newRow("deepest branch wins") << QStringList{QStringLiteral("A"), QStringLiteral("A/A1"),
                                                            QStringLiteral("A/A1/A1a"), QStringLiteral("B")}
                                             << whole << 3;
        // From A1 only A1 itself is open, as A1a stays shut, so the depth is 1 whatever is open
        // above it.
        QTest::newRow("subtree") << QStringList{QStringLiteral("A"), QStringLiteral("A/A1"),
                                                QStringLiteral("B")}
                                 << QStringLiteral("A/A1") << 1;
    }

    void expandedDepth()
    {
        QFETCH(QStringList, expanded);
        QFETCH(QString, index);
        QFETCH(int, depth);

        Tree tree;
        tree.expand(expanded);
        QCOMPARE(tree.view.expandedDepth(index.isEmpty() ? QModelIndex() : tree.at(index)), depth);
    }

    void expandedDepthOfAnEmptyView()
    {
        QStandardItemModel model;
        TreeView view(kExpansionRole);
        QCOMPARE(view.expandedDepth(QModelIndex()), 0);
        view.setModel(&model);
        // Depth is 0 both without a model and with an empty one.
        QCOMPARE(view.expandedDepth(QModelIndex()), 0);
    }

    void expandToDepth_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("expanded");

        QTest::newRow("zero") << QString() << 0 << QStringList();
        // Depth counts levels of items: 1 opens the top-level items with children, A and B, and 2
        // also opens their children with children, here A1.
        QTest::newRow("whole tree, one")
            << QString() << 1 << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("whole tree, two")
            << QString() << 2
            << QStringList{QStringLiteral("A"), QStringLiteral("A/A1"), QStringLiteral("B")};
        // For a subtree the index itself is the first level, so depth 2 from A1 opens A1 and A1a.
        QTest::newRow("subtree, two")
            << QStringLiteral("A/A1") << 2 << QStringList{QStringLiteral("A/A1"), QStringLiteral("A/A1/A1a")};
    }

    void expandToDepth()
    {
        QFETCH(QString, index);
        QFETCH(int, depth);
        QFETCH(QStringList, expanded);

        Tree tree;
        tree.view.expandToDepth(index.isEmpty() ? QModelIndex() : tree.at(index), depth);
        QCOMPARE(tree.expanded(), expanded);
    }

    // After expandAll, every level beyond the given depth is closed; depth 0 closes everything,
    // including the given index itself.
    void collapseFromDepth_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("expanded");

        QTest::newRow("whole tree, zero") << QString() << 0 << QStringList();
        QTest::newRow("whole tree, one")
            << QString() << 1 << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        // Depth 2 keeps the first two levels, A, A1 and B, and closes A1a on the third.
        QTest::newRow("whole tree, two")
            << QString() << 2
            << QStringList{QStringLiteral("A"), QStringLiteral("A/A1"), QStringLiteral("B")};
        QTest::newRow("subtree, zero") << QStringLiteral("A") << 0 << QStringList{QStringLiteral("B")};
        // From A with depth 1, A stays open while A1 and A1a below it close; B is outside the
        // subtree and stays open.
        QTest::newRow("subtree, one")
            << QStringLiteral("A") << 1 << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    }

    void collapseFromDepth()
    {
        QFETCH(QString, index);
        QFETCH(int, depth);
        QFETCH(QStringList, expanded);

        Tree tree;
        tree.view.expandAll();
        tree.view.collapseFromDepth(index.isEmpty() ? QModelIndex() : tree.at(index), depth);
        QCOMPARE(tree.expanded(), expanded);
    }

    // With A selected, each Shift+Right opens one more level below it and each Shift+Left closes
    // the deepest open level, until the subtree is shut.
    void shiftArrowsOpenAndCloseOneLevel()
    {
        Tree tree;
        tree.select(QStringLiteral("A"));

        QTest::keyClick(&tree.view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(tree.expanded(), QStringList{QStringLiteral("A")});

        QTest::keyClick(&tree.view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(tree.expanded(), (QStringList{QStringLiteral("A"), QStringLiteral("A/A1")}));

        QTest::keyClick(&tree.view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(tree.expanded(),
                 (QStringList{QStringLiteral("A"), QStringLiteral("A/A1"), QStringLiteral("A/A1/A1a")}));

        QTest::keyClick(&tree.view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(tree.expanded(), (QStringList{QStringLiteral("A"), QStringLiteral("A/A1")}));

        QTest::keyClick(&tree.view, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&tree.view, Qt::Key_Left, Qt::ShiftModifier);
        QVERIFY(tree.expanded().isEmpty());
    }

    void shiftArrowsWithoutSelectionWorkOnTheWholeTree()
    {
        Tree tree;
        tree.expand({QStringLiteral("A")});

        QTest::keyClick(&tree.view, Qt::Key_Right, Qt::ShiftModifier);
        // With nothing selected the step applies to the whole tree and the depth goes from 1 to 2,
        // so A1 opens and B, on the first level, opens as well.
        QCOMPARE(tree.expanded(),
                 (QStringList{QStringLiteral("A"), QStringLiteral("A/A1"), QStringLiteral("B")}));

        QTest::keyClick(&tree.view, Qt::Key_Left, Qt::ShiftModifier);
        // Shift+Left goes back to depth 1, closing A1 and keeping A and B.
        QCOMPARE(tree.expanded(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }

    void controlArrowsOpenAndCloseEverything()
    {
        Tree tree;
        QTest::keyClick(&tree.view, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(tree.expanded().size(), 4);
        // The expansion reaches the model for every item, not just for the view.
        QCOMPARE(tree.at(QStringLiteral("A/A1/A1a")).data(kExpansionRole), QVariant(true));
        QCOMPARE(tree.at(QStringLiteral("B")).data(kExpansionRole), QVariant(true));

        QTest::keyClick(&tree.view, Qt::Key_Left, Qt::ControlModifier);
        QVERIFY(tree.expanded().isEmpty());
        // Collapsing everything also writes false into the role of items below the top level.
        QCOMPARE(tree.at(QStringLiteral("A/A1/A1a")).data(kExpansionRole), QVariant(false));

        tree.select(QStringLiteral("A/A1"));
        QTest::keyClick(&tree.view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        // With Shift added, the expansion is limited to the selected A1 and its descendants.
        QCOMPARE(tree.expanded(), (QStringList{QStringLiteral("A/A1"), QStringLiteral("A/A1/A1a")}));
    }

    void shiftUpAndDownScroll()
    {
        QStandardItemModel model;
        // Two hundred rows in a view 150 pixels high leave plenty to scroll.
        for (int row = 0; row < 200; ++row) {
            model.appendRow(new QStandardItem(QString::number(row)));
        }
        TreeView view(kExpansionRole);
        view.setModel(&model);
        view.resize(200, 150);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();
        // The scroll range is only set once the view is laid out, so the test waits until the
        // maximum is above zero.
        QTRY_VERIFY(bar->maximum() > 0);

        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        // Shift+Down scrolls by exactly one single step of the vertical bar.
        QCOMPARE(bar->value(), bar->singleStep());
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(bar->value(), 0);

        // At the top, Shift+Up falls through to the view's own handling.
        view.setCurrentIndex(model.index(5, 0));
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(view.currentIndex(), model.index(4, 0));
    }

    void controlWheelOpensAndClosesTheSelection()
    {
        Tree tree;
        tree.select(QStringLiteral("A"));

        // A negative vertical delta is one notch downward; with Control it opens the selected A by
        // one level, and the positive delta that follows closes it again.
        sendWheel(tree.view, QPoint(0, -120), Qt::ControlModifier);
        QCOMPARE(tree.expanded(), QStringList{QStringLiteral("A")});

        sendWheel(tree.view, QPoint(0, 120), Qt::ControlModifier);
        QVERIFY(tree.expanded().isEmpty());

        // A horizontal step to the left counts as upward.
        tree.expand({QStringLiteral("A")});
        // A was reopened first, so the empty list shows that this step closed it.
        sendWheel(tree.view, QPoint(-120, 0), Qt::ControlModifier);
        QVERIFY(tree.expanded().isEmpty());
    }

    void shiftWheelMovesTheCurrentItem()
    {
        Tree tree;
        tree.view.setCurrentIndex(tree.at(QStringLiteral("B")));

        sendWheel(tree.view, QPoint(0, -120), Qt::ShiftModifier);
        // With Shift, one notch down moves the current item to the next visible row, from B to C.
        QCOMPARE(tree.view.currentIndex(), tree.at(QStringLiteral("C")));

        // Nothing below the last item: the current item stays.
        sendWheel(tree.view, QPoint(0, -120), Qt::ShiftModifier);
        QCOMPARE(tree.view.currentIndex(), tree.at(QStringLiteral("C")));

        sendWheel(tree.view, QPoint(0, 120), Qt::ShiftModifier);
        sendWheel(tree.view, QPoint(0, 120), Qt::ShiftModifier);
        // Two notches up go from C through B to A, since A and B are collapsed and no rows lie
        // between them.
        QCOMPARE(tree.view.currentIndex(), tree.at(QStringLiteral("A")));
    }

    void contextMenuExpandsAll()
    {
        Tree tree;
        tree.view.resize(300, 300);
        tree.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree.view));

        QStringList entries;
        // Queued with a zero delay so that it runs while the menu opened by the event below waits
        // for input; the entries must be gathered by then, since they are compared right after
        // sendEvent returns.
        QTimer::singleShot(0, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                entries << action->text();
            }
            // The first entry is "Expand all", and Return triggers it.
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });

        // Below the last item: the whole tree.
        const QPoint empty(150, 290);
        // The three top-level rows end well above y = 290, which this check confirms before the
        // event is sent.
        QVERIFY(!tree.view.indexAt(empty).isValid());
        QContextMenuEvent event(QContextMenuEvent::Mouse, empty, tree.view.viewport()->mapToGlobal(empty));
        QApplication::sendEvent(tree.view.viewport(), &event);

        QCOMPARE(entries, (QStringList{QStringLiteral("&Expand all"), QStringLiteral("&Collapse all")}));
        // With no item under the point, Expand all acted on the whole tree and opened all four
        // items with children.
        QCOMPARE(tree.expanded().size(), 4);
    }
};

QTEST_MAIN(TestTreeView)
#include "tst_treeview.moc"
