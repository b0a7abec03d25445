/*
 * Shows a fixed list of name and value pairs as a flat table of two columns, the name in column 0
 * and the value in column 1, for the display role only.
 */
#include "propertiesmodel.h"

namespace vellum {

PropertiesModel::PropertiesModel(const Model::PropertyList& properties, QObject* parent)
    : QAbstractTableModel(parent), m_properties(properties)
{
}

int PropertiesModel::rowCount(const QModelIndex& parent) const
{
    // Only the root has rows, which keeps the table flat.
    return parent.isValid() ? 0 : int(m_properties.size());
}

int PropertiesModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant PropertiesModel::data(const QModelIndex& index, int role) const
{
    // Other roles and rows past the list give an empty QVariant.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_properties.size()) {
        return QVariant();
    }

    const auto& property = m_properties.at(index.row());
    switch (index.column()) {
    case 0:
        return property.first;
    case 1:
        return property.second;
    default:
        return QVariant();
    }
}

} // namespace vellum
