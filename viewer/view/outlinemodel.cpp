/*
 * Presents a document outline as a two-column tree of titles and page labels, plus a flat
 * two-column model of pages and their labels. An index's internal pointer is the node list holding
 * its row, so index and data read nodes directly. parent instead looks up the list's owner in a
 * map built once over the whole tree. The model never alters the outline; expansion state lives in
 * a set of node addresses. That state can be saved as title paths and reapplied to another model,
 * so nodes with the same titles keep it.
 */
#include "outlinemodel.h"

#include <QCoreApplication>

namespace vellum {

namespace {

QByteArray keyPath(const QByteArray& parentPath, const QModelIndex& index)
{
    // The key is the titles from the root, each ended by a NUL byte. The root's empty data gives
    // "\0", and "Intro" under "Part 1" gives "\0Part 1\0Intro\0". Titles cannot run together, but
    // siblings with the same title share one key.
    return parentPath + index.data(Qt::DisplayRole).toByteArray() + '\0';
}

void saveExpandedPathsBelow(const QAbstractItemModel* model, const QModelIndex& parent,
                            const QByteArray& parentPath, QSet<QByteArray>& expandedPaths)
{
    for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QByteArray path = keyPath(parentPath, index);

        // Collapsed nodes are walked too, so an expanded node under a collapsed parent is kept.
        if (index.data(OutlineExpandedRole).toBool()) {
            expandedPaths.insert(path);
        }

        saveExpandedPathsBelow(model, index, path, expandedPaths);
    }
}

void restoreExpandedPathsBelow(QAbstractItemModel* model, const QModelIndex& parent,
                               const QByteArray& parentPath, const QSet<QByteArray>& expandedPaths)
{
    for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QByteArray path = keyPath(parentPath, index);

        if (expandedPaths.contains(path)) {
            // Nodes are only ever set expanded, so restoring collapses nothing; two siblings
            // sharing a title both expand if either was expanded.
            model->setData(index, true, OutlineExpandedRole);
        }

        restoreExpandedPathsBelow(model, index, path, expandedPaths);
    }
}

} // namespace

QSet<QByteArray> expandedOutlinePaths(const QAbstractItemModel* model)
{
    QSet<QByteArray> paths;
    saveExpandedPathsBelow(model, QModelIndex(), keyPath(QByteArray(), QModelIndex()), paths);
    return paths;
}

void expandOutlinePaths(QAbstractItemModel* model, const QSet<QByteArray>& paths)
{
    restoreExpandedPathsBelow(model, QModelIndex(), keyPath(QByteArray(), QModelIndex()), paths);
}

OutlineModel::OutlineModel(const Model::Outline& outline, const OutlinePages& pages, QObject* parent)
    : QAbstractItemModel(parent), m_pages(pages), m_outline(outline)
{
    // The map is built once here, since parent depends on it for every index.
    indexChildren(m_outline);
}

void OutlineModel::indexChildren(const NodeList& list)
{
    for (int row = 0; row < list.size(); ++row) {
        const Model::OutlineNode& node = list.at(row);
        // Maps a node's child list to the list holding the node and its row. The top-level list is
        // no key, so its rows get no parent.
        m_parents.insert(&node.children, qMakePair(&list, row));
        indexChildren(node.children);
    }
}

const OutlineModel::NodeList* OutlineModel::listOf(const QModelIndex& index)
{
    // The pointer names the list that holds the row, not the node itself.
    return static_cast<const NodeList*>(index.internalPointer());
}

const Model::OutlineNode* OutlineModel::nodeOf(const QModelIndex& index)
{
    return &listOf(index)->at(index.row());
}

QModelIndex OutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }

    // A child's internal pointer is its parent node's children list.
    const NodeList* list = parent.isValid() ? &nodeOf(parent)->children : &m_outline;
    return createIndex(row, column, const_cast<NodeList*>(list));
}

QModelIndex OutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) {
        return QModelIndex();
    }

    const auto found = m_parents.constFind(listOf(child));
    if (found == m_parents.constEnd()) {
        return QModelIndex();
    }
    // The parent is always in column 0, the only column with children.
    return createIndex(found->second, 0, const_cast<NodeList*>(found->first));
}

int OutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return int(m_outline.size());
    }
    // Only the first column has children, as QAbstractItemModelTester expects of a tree.
    if (parent.column() != 0) {
        return 0;
    }
    return int(nodeOf(parent)->children.size());
}

int OutlineModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant OutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }

    const Model::OutlineNode* node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) {
            return node->title;
        }
        if (index.column() == 1) {
            return m_pages.pageLabelFromNumber(node->link.page);
        }
        return QVariant();
    case OutlinePageRole:
        return node->link.page;
    case OutlineLeftRole:
        return double(node->link.left);
    case OutlineTopRole:
        return double(node->link.top);
    case OutlineTargetRole:
        return node->link.target;
    case OutlineExpandedRole:
        // Expansion is keyed by node address, so it stays valid for the model's life.
        return m_expanded.contains(node);
    default:
        return QVariant();
    }
}

bool OutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the expanded role is writable; any other role returns false.
    if (!index.isValid() || role != OutlineExpandedRole) {
        return false;
    }

    const Model::OutlineNode* node = nodeOf(index);
    if (value.toBool()) {
        m_expanded.insert(node);
    } else {
        m_expanded.remove(node);
    }
    return true;
}

FallbackOutlineModel::FallbackOutlineModel(const OutlinePages& pages, QObject* parent)
    : QAbstractTableModel(parent), m_pages(pages)
{
}

int FallbackOutlineModel::rowCount(const QModelIndex& parent) const
{
    // A flat model: a valid parent has no rows.
    return parent.isValid() ? 0 : m_pages.numberOfPages();
}

int FallbackOutlineModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant FallbackOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }

    // Row 0 is page 1.
    const int page = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) {
            // The view's own text.
            return QCoreApplication::translate("vellum::DocumentView", "Page %1")
                .arg(m_pages.pageLabelFromNumber(page));
        }
        if (index.column() == 1) {
            return m_pages.pageLabelFromNumber(page);
        }
        return QVariant();
    case OutlinePageRole:
        return page;
    case OutlineLeftRole:
    case OutlineTopRole:
        // NaN offsets: no position within the page is given.
        return qQNaN();
    default:
        return QVariant();
    }
}

} // namespace vellum
