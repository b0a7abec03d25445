#ifndef VELLUM_TREEVIEW_H
#define VELLUM_TREEVIEW_H

#include <QTreeView>

namespace vellum {

// A tree view that keeps each item's expansion in its model under a given role, so that it can be
// restored, and that opens and closes the tree level by level from the keyboard and the wheel.
class TreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TreeView(int expansionRole, QWidget* parent = nullptr);

public slots:
    void expandAbove(const QModelIndex& child);

    // The invalid index stands for the whole tree.
    void expandAll(const QModelIndex& index = QModelIndex());
    void collapseAll(const QModelIndex& index = QModelIndex());

    // Number of open levels below and including the index.
    int expandedDepth(const QModelIndex& index);

    void expandToDepth(const QModelIndex& index, int depth);
    void collapseFromDepth(const QModelIndex& index, int depth);

    void restoreExpansion(const QModelIndex& index = QModelIndex());

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void on_expanded(const QModelIndex& index);
    void on_collapsed(const QModelIndex& index);

private:
    QModelIndex firstSelectedIndex() const;

    int m_expansionRole;
};

} // namespace vellum

#endif // VELLUM_TREEVIEW_H
