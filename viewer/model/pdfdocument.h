#ifndef VELLUM_MODEL_PDFDOCUMENT_H
#define VELLUM_MODEL_PDFDOCUMENT_H

#include "document.h"
#include "documentsource.h"
#include "pdfsearchhandle.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

namespace vellum {
namespace Model {

class PdfDrawingOrder;

// A PDF document over the Poppler library. Poppler documents are not thread-safe, so every call into the
// library, from this object or from any page, annotation, form field or editor made from it, holds the
// one document lock below.
class PdfDocument : public Document
{
    friend struct PdfDocumentTestAccess;

public:
    // Takes ownership of the library document; calls nothing in it. source holds the bytes it reads,
    // which the search copies open too (none without a source); filePath is the user's file.
    explicit PdfDocument(std::unique_ptr<Poppler::Document> document, const QString& filePath = QString(),
                         std::shared_ptr<DocumentSource> source = nullptr);
    ~PdfDocument() override;

    int numberOfPages() const override;
    Page* page(int index, const std::function<bool()>& shouldAbort = {}) const override;

    bool isLocked() const override;
    bool unlock(const QString& password) override;

    QStringList saveFilter() const override;
    bool canSave() const override;
    bool save(const QString& filePath, bool withChanges) const override;
    bool writeTo(QIODevice* device, bool withChanges) const override;

    bool canBePrintedUsingCUPS() const override;

    void setPaperColor(const QColor& paperColor) override;

    Outline outline() const override;
    PropertyList properties() const override;
    // Reads the one entry: Poppler's list of the information's keys copies the whole cross-reference
    // table, a large part of opening a long document.
    QString title() const override;
    QAbstractItemModel* fonts() const override;

    bool wantsContinuousMode() const override;
    bool wantsSinglePageMode() const override;
    bool wantsTwoPagesMode() const override;
    bool wantsTwoPagesWithCoverPageMode() const override;
    bool wantsRightToLeftMode() const override;

    std::unique_ptr<SearchHandle> openSearchHandle() const override;
    std::shared_ptr<DocumentSource> source() const override { return m_source; }
    // In the moderation of the library's own lines about this document (LibraryErrors).
    void logWarning(const QString& message) const override;

private:
    Q_DISABLE_COPY(PdfDocument)

    int pageLayout() const;

    // Not recursive: no operation calls another one of this document while holding it. Never held
    // together with the page text cache's lock.
    mutable QMutex m_mutex;
    // Goes after the library document, which reads it.
    const std::shared_ptr<DocumentSource> m_source;
    const std::unique_ptr<Poppler::Document> m_document; // never null

    // What the search copies opened when the document was, with its stamp then.
    const QString m_searchPath;
    const FileStamp m_searchStamp;
    // The password that unlocked the document, null before. Taken after m_mutex, never before it.
    mutable QMutex m_passwordMutex;
    QByteArray m_password;
    // Read by the pages, which never outlive the document.
    const std::unique_ptr<PdfDrawingOrder> m_drawingOrder;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFDOCUMENT_H
