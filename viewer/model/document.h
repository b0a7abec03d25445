#ifndef VELLUM_MODEL_DOCUMENT_H
#define VELLUM_MODEL_DOCUMENT_H

#include "documentsource.h"
#include "outline.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QIODevice;

namespace vellum {
namespace Model {

class Page;
class SearchHandle;

// Pairs of (name, value) in display order.
using PropertyList = QList<QPair<QString, QString>>;

// The value of the "Title" entry of properties; empty without one.
QString titleOf(const PropertyList& properties);

// A document. Every operation may be called from any thread; operations returning pointers hand out new
// objects that the caller owns. Every page, annotation, form field and editor made from a document must be
// gone before the document is destroyed.
class Document
{
public:
    virtual ~Document() = default;

    virtual int numberOfPages() const = 0;

    // A fresh page object on every call (index from 0); null for an index the document does not have.
    // shouldAbort, when given, is asked on the calling thread while the page waits for the document; once
    // it says yes the call ends with null, which then says nothing about the page.
    virtual Page* page(int index, const std::function<bool()>& shouldAbort = {}) const = 0;

    virtual bool isLocked() const = 0;
    // True when the document is still locked after trying the password, false when it is now open.
    virtual bool unlock(const QString& password) = 0;

    virtual QStringList saveFilter() const = 0;
    virtual bool canSave() const = 0;
    // withChanges includes the changes made to annotations and form fields.
    virtual bool save(const QString& filePath, bool withChanges) const = 0;
    // As save(), into device, which is open for writing: false when the document was not written, the
    // device's own error then telling a failed write from a refusal. By default through save() into a
    // temporary file.
    virtual bool writeTo(QIODevice* device, bool withChanges) const;

    virtual bool canBePrintedUsingCUPS() const = 0;

    // Colour with which later renderings fill the page background.
    virtual void setPaperColor(const QColor& paperColor) = 0;

    // Empty when the document has none.
    virtual Outline outline() const = 0;
    virtual PropertyList properties() const = 0;
    // titleOf(properties()). Asked at every open, for the tab's title: a document that reads it alone,
    // without every property, says so here.
    virtual QString title() const;
    // A new parentless model listing the document's fonts.
    virtual QAbstractItemModel* fonts() const = 0;

    virtual bool wantsContinuousMode() const = 0;
    virtual bool wantsSinglePageMode() const = 0;
    virtual bool wantsTwoPagesMode() const = 0;
    virtual bool wantsTwoPagesWithCoverPageMode() const = 0;
    virtual bool wantsRightToLeftMode() const = 0;

    // A new copy of this document for searching on another thread (unlocked as this one is), or null
    // when there is none, for instance because the file has changed since this document was opened;
    // the caller then searches the pages. Does not take the lock this document's operations take.
    virtual std::unique_ptr<SearchHandle> openSearchHandle() const;

    // The bytes this document reads (its private copy, or its file until the copy takes over); null for a
    // document that reads its file by its own means.
    virtual std::shared_ptr<DocumentSource> source() const;

    // Logs a warning of the viewer about this document, such as a page it cannot find. A document may
    // moderate them, as a file overwritten under it leaves a warning for every page. Any thread.
    virtual void logWarning(const QString& message) const;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_DOCUMENT_H
