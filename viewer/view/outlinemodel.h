#ifndef VELLUM_OUTLINEMODEL_H
#define VELLUM_OUTLINEMODEL_H

#include "model/outline.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>

namespace vellum {

// What the outline models read of the view whose pages their entries lead to: its number of pages and
// how it names them, pages from 1.
class OutlinePages
{
public:
    virtual int numberOfPages() const = 0;
    virtual QString pageLabelFromNumber(int number) const = 0;

protected:
    ~OutlinePages() = default;
};

// Roles shared by both outline models.
enum OutlineRole
{
    OutlinePageRole = Qt::UserRole + 1, // int, page number from 1 (-1 without destination)
    OutlineLeftRole,                    // double, NaN keeps the view's position
    OutlineTopRole,                     // double, NaN keeps the view's position
    OutlineTargetRole,                  // QString, another file or a URL
    OutlineExpandedRole                 // bool, remembered for the view
};

// A document's outline as a tree of two columns: the entry's title and the label of its page. The
// model keeps its own copy of the outline and never changes it, so an index's internal pointer can be
// the list that holds its node.
class OutlineModel : public QAbstractItemModel
{
public:
    // pages supplies the page labels and outlives the model, a child of parent.
    OutlineModel(const Model::Outline& outline, const OutlinePages& pages, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only OutlineExpandedRole can be set; it changes nothing that is shown, so nothing is signalled.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    using NodeList = QList<Model::OutlineNode>;

    static const NodeList* listOf(const QModelIndex& index);
    static const Model::OutlineNode* nodeOf(const QModelIndex& index);
    void indexChildren(const NodeList& list);

    const OutlinePages& m_pages;
    const Model::Outline m_outline;
    // A node's children list -> the list holding the node and its row there; built once, so that
    // parent() does not search the tree.
    QHash<const NodeList*, QPair<const NodeList*, int>> m_parents;
    QSet<const Model::OutlineNode*> m_expanded;
};

// A flat list of the pages for documents without an outline.
class FallbackOutlineModel : public QAbstractTableModel
{
public:
    // pages supplies the number of pages and their labels and outlives the model, a child of parent.
    FallbackOutlineModel(const OutlinePages& pages, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const OutlinePages& m_pages;
};

// The expanded entries of an outline model, each known by the chain of titles down to it, so that they are
// found again in the model of the same document read anew.
QSet<QByteArray> expandedOutlinePaths(const QAbstractItemModel* model);
void expandOutlinePaths(QAbstractItemModel* model, const QSet<QByteArray>& paths);

} // namespace vellum

#endif // VELLUM_OUTLINEMODEL_H
