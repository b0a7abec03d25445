#ifndef VELLUM_PROPERTIESMODEL_H
#define VELLUM_PROPERTIESMODEL_H

#include "model/document.h"

#include <QAbstractTableModel>

namespace vellum {

// A document's properties and the facts about its file as a table of names and values.
class PropertiesModel : public QAbstractTableModel
{
public:
    PropertiesModel(const Model::PropertyList& properties, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const Model::PropertyList m_properties;
};

} // namespace vellum

#endif // VELLUM_PROPERTIESMODEL_H
