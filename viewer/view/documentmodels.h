#ifndef VELLUM_DOCUMENTMODELS_H
#define VELLUM_DOCUMENTMODELS_H

#include "model/document.h"

#include <QByteArray>
#include <QSet>
#include <QString>

class QAbstractItemModel;
class QObject;

namespace vellum {

class DocumentController;
class OutlinePages;

// The item models a document view offers beside its pages: the outline, the properties, and which
// outline entries are expanded, which a refresh keeps. The outline and the properties are built on the
// first request after a document was shown: reading a long outline, or every property, is a large part
// of opening, and nothing needs them before they are shown. The models are children of the view and
// read its labels. GUI thread only.
class DocumentModels
{
public:
    // The controller of the document shown, the view's page labels and the models' parent are the view's
    // and outlive the models.
    DocumentModels(const DocumentController& controller, const OutlinePages& pages, QObject* parent)
        : m_controller(controller), m_pages(pages), m_parent(parent)
    {
    }

    // Keeps the expanded entries of the document that a refresh replaces.
    void aboutToRefresh() { m_refreshExpandedPaths = expandedPaths(); }
    // Drops the models of the old document, whose title is title; after a refresh the new outline
    // expands the entries kept.
    void reset(const QString& title, bool refreshed);

    // Null before the first document.
    QAbstractItemModel* outline() const;
    QAbstractItemModel* properties() const;
    // The document's "Title" property; empty without one.
    QString title() const { return m_title; }

    // Key paths of the expanded outline entries, recognised again by the chain of titles above them.
    QSet<QByteArray> expandedPaths() const;
    void restoreExpandedPaths(const QSet<QByteArray>& expandedPaths);

private:
    const DocumentController& m_controller;
    const OutlinePages& m_pages;
    QObject* const m_parent;
    mutable QAbstractItemModel* m_outline = nullptr;
    // Until the outline is built, the expanded entries a refresh kept wait to be restored.
    mutable QSet<QByteArray> m_pendingExpandedPaths;
    QSet<QByteArray> m_refreshExpandedPaths;
    mutable QAbstractItemModel* m_properties = nullptr;
    QString m_title;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTMODELS_H
