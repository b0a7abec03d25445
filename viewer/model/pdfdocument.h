#ifndef VELLUM_MODEL_PDFDOCUMENT_H
#define VELLUM_MODEL_PDFDOCUMENT_H

#include "document.h"
#include "filesnapshot.h"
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

// A PDF document over the Poppler library. Poppler documents are not thread-safe, so every call into the
// library, from this object or from any page, annotation, form field or editor made from it, holds the
// one document lock below.
class PdfDocument : public Document
{
public:
    // Takes ownership of the library document; calls nothing in it. filePath is the file it was loaded
    // from, opened again for searching; without it the document has no search copies. With a snapshot,
    // the library document was loaded from the snapshot's copy, which the search copies open instead.
    // Without one, loadedFile is the file loaded, open, which this object closes (-1: not known), and
    // loadedStatus its status while it was loaded.
    explicit PdfDocument(std::unique_ptr<Poppler::Document> document, const QString& filePath = QString(),
                         std::shared_ptr<const FileSnapshot> snapshot = nullptr, int loadedFile = -1,
                         const FileSnapshot::Status& loadedStatus = FileSnapshot::Status());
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
    std::shared_ptr<const FileSnapshot> snapshot() const override { return m_snapshot; }
    int loadedFile(FileSnapshot::Status* status) const override;
    std::unique_ptr<Document> reopen(std::shared_ptr<const FileSnapshot> snapshot) const override;
    // In the moderation of the library's own lines about this document (LibraryErrors).
    void logWarning(const QString& message) const override;

private:
    Q_DISABLE_COPY(PdfDocument)

    int pageLayout() const;

    // Not recursive: no operation calls another one of this document while holding it. Never held
    // together with the page text cache's lock.
    mutable QMutex m_mutex;
    // Goes after the library document, which reads it.
    const std::shared_ptr<const FileSnapshot> m_snapshot;
    const std::unique_ptr<Poppler::Document> m_document; // never null

    // The user's file, and the file the library reads with the status it had while it was loaded.
    const QString m_sourcePath;
    const int m_loadedFile;
    const FileSnapshot::Status m_loadedStatus;
    // The file as it was loaded, so that a search copy opens the same file or none.
    const QString m_filePath;
    const FileStamp m_fileStamp;
    // The password that unlocked the document, null before. Taken after m_mutex, never before it.
    mutable QMutex m_passwordMutex;
    QByteArray m_password;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFDOCUMENT_H
