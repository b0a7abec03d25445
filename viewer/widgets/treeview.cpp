/*
 * Mirrors each expand and collapse into the model under the role given at construction, and
 * restoreExpansion applies that role back onto the view. The keys, the wheel and the context menu
 * act on the first selected row or on the row clicked.
 */
#include "treeview.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

namespace vellum {

TreeView::TreeView(int expansionRole, QWidget* parent) : QTreeView(parent), m_expansionRole(expansionRole)
{
    connect(this, &QTreeView::expanded, this, &TreeView::on_expanded);
    connect(this, &QTreeView::collapsed, this, &TreeView::on_collapsed);
}

void TreeView::expandAbove(const QModelIndex& child)
{
    // Starts at the parent, so the child itself stays as it is.
    for (QModelIndex index = child.parent(); index.isValid(); index = index.parent()) {
        expand(index);
    }
}

void TreeView::expandAll(const QModelIndex& index)
{
    // An invalid index stands for the whole tree, left to the base class.
    if (!index.isValid()) {
        QTreeView::expandAll();
        return;
    }

    if (!isExpanded(index)) {
        expand(index);
    }

    for (int row = 0, rows = model()->rowCount(index); row < rows; ++row) {
        expandAll(model()->index(row, 0, index));
    }
}

void TreeView::collapseAll(const QModelIndex& index)
{
    if (!index.isValid()) {
        QTreeView::collapseAll();
        return;
    }

    if (isExpanded(index)) {
        collapse(index);
    }

    for (int row = 0, rows = model()->rowCount(index); row < rows; ++row) {
        collapseAll(model()->index(row, 0, index));
    }
}

// Counts the open levels below index: 0 for a closed or childless row, 1 for an open row whose
// children are all closed. A top row that is open, with one open child whose children are all
// closed, gives 2; the invalid index gives the greatest value among the top rows.
int TreeView::expandedDepth(const QModelIndex& index)
{
    if (model() == nullptr) {
        return 0;
    }

    if (index.isValid()) {
        if (!isExpanded(index) || !model()->hasChildren(index)) {
            return 0;
        }

        const int rows = model()->rowCount(index);
        // A row can report children before any are loaded; open, it counts as one level.
        if (rows == 0) {
            return 1;
        }

        int depth = 0;
        for (int row = 0; row < rows; ++row) {
            depth = qMax(depth, expandedDepth(model()->index(row, 0, index)));
        }
        return 1 + depth;
    }

    int depth = 0;
    for (int row = 0, rows = model()->rowCount(); row < rows; ++row) {
        depth = qMax(depth, expandedDepth(model()->index(row, 0)));
    }
    return depth;
}

// Depth 1 opens only index, 2 also its children, and so on; the invalid index applies the depth to
// each top row.
void TreeView::expandToDepth(const QModelIndex& index, int depth)
{
    if (model() == nullptr) {
        return;
    }

    if (!index.isValid()) {
        for (int row = 0, rows = model()->rowCount(); row < rows; ++row) {
            expandToDepth(model()->index(row, 0), depth);
        }
        return;
    }

    if (depth < 1) {
        return;
    }

    if (!isExpanded(index)) {
        expand(index);
    }

    if (depth >= 2) {
        for (int row = 0, rows = model()->rowCount(index); row < rows; ++row) {
            expandToDepth(model()->index(row, 0, index), depth - 1);
        }
    }
}

// Closes index when depth is below 1, and each descendant depth or more levels below it; with
// depth 1, index stays as it is and every row beneath it closes.
void TreeView::collapseFromDepth(const QModelIndex& index, int depth)
{
    if (model() == nullptr) {
        return;
    }

    if (!index.isValid()) {
        for (int row = 0, rows = model()->rowCount(); row < rows; ++row) {
            collapseFromDepth(model()->index(row, 0), depth);
        }
        return;
    }

    if (depth < 1 && isExpanded(index)) {
        collapse(index);
    }

    for (int row = 0, rows = model()->rowCount(index); row < rows; ++row) {
        collapseFromDepth(model()->index(row, 0, index), depth - 1);
    }
}

// Each setExpanded emits expanded or collapsed, whose slots write the same value back under the
// role; the invalid index itself is skipped but its rows are visited.
void TreeView::restoreExpansion(const QModelIndex& index)
{
    if (model() == nullptr) {
        return;
    }

    if (index.isValid()) {
        const bool expanded = index.model()->data(index, m_expansionRole).toBool();
        if (expanded != isExpanded(index)) {
            setExpanded(index, expanded);
        }
    }

    for (int row = 0, rows = model()->rowCount(index); row < rows; ++row) {
        restoreExpansion(model()->index(row, 0, index));
    }
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();

    if (modifiers.testFlag(Qt::ShiftModifier)) {
        QScrollBar* const bar = verticalScrollBar();

        // Scrolls one step while the bar can still move; at its end the key falls through to the
        // base class.
        if (key == Qt::Key_Up && bar->value() > bar->minimum()) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            event->accept();
            return;
        }
        if (key == Qt::Key_Down && bar->value() < bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            event->accept();
            return;
        }
    }

    if (modifiers.testFlag(Qt::ControlModifier) && (key == Qt::Key_Right || key == Qt::Key_Left)) {
        // With nothing selected the target is invalid, so the whole tree expands or collapses.
        const QModelIndex target = firstSelectedIndex();
        if (key == Qt::Key_Right) {
            expandAll(target);
        } else {
            collapseAll(target);
        }
        event->accept();
        return;
    }

    if (modifiers.testFlag(Qt::ShiftModifier) && (key == Qt::Key_Right || key == Qt::Key_Left)) {
        const QModelIndex target = firstSelectedIndex();
        if (key == Qt::Key_Right) {
            // With two levels open below the target this opens a third; Shift+Left with 1 closes
            // everything below the target's children.
            expandToDepth(target, expandedDepth(target) + 1);
        } else {
            collapseFromDepth(target, expandedDepth(target) - 1);
        }
        event->accept();
        return;
    }

    QTreeView::keyPressEvent(event);
}

void TreeView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QPoint angleDelta = event->angleDelta();
    // A negative horizontal delta counts as upward, as a positive vertical one does.
    const bool upward = angleDelta.y() - angleDelta.x() > 0;
    const QModelIndex target = firstSelectedIndex();

    if (modifiers.testFlag(Qt::ControlModifier) && target.isValid()) {
        if (upward) {
            collapse(target);
        } else {
            expand(target);
        }

        // With Shift also held the event goes on to the row step below.
        if (!modifiers.testFlag(Qt::ShiftModifier)) {
            event->accept();
            return;
        }
    }

    if (modifiers.testFlag(Qt::ShiftModifier) && target.isValid()) {
        const QModelIndex next = upward ? indexAbove(target) : indexBelow(target);
        if (next.isValid()) {
            // At the first or last visible row the event is still consumed and nothing moves.
            setCurrentIndex(next);
        }
        event->accept();
        return;
    }

    QAbstractScrollArea::wheelEvent(event);
}

void TreeView::contextMenuEvent(QContextMenuEvent* event)
{
    QAbstractScrollArea::contextMenuEvent(event);

    if (event->isAccepted()) {
        return;
    }

    QMenu menu;
    const QAction* const expandAllAction = menu.addAction(tr("&Expand all"));
    const QAction* const collapseAllAction = menu.addAction(tr("&Collapse all"));

    const QAction* const action = menu.exec(event->globalPos());
    // Empty space gives the invalid index, so the actions then cover the whole tree.
    const QModelIndex index = indexAt(event->pos());

    if (action == expandAllAction) {
        expandAll(index);
    } else if (action == collapseAllAction) {
        collapseAll(index);
    }
}

void TreeView::on_expanded(const QModelIndex& index)
{
    model()->setData(index, true, m_expansionRole);
}

void TreeView::on_collapsed(const QModelIndex& index)
{
    model()->setData(index, false, m_expansionRole);
}

QModelIndex TreeView::firstSelectedIndex() const
{
    // Invalid when nothing is selected; the key handlers then act on the whole tree and the wheel
    // just scrolls.
    const QModelIndexList indexes = selectedIndexes();

    return indexes.isEmpty() ? QModelIndex() : indexes.first();
}

} // namespace vellum
