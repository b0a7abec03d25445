#ifndef VELLUM_MODEL_PDFSEARCHHANDLE_H
#define VELLUM_MODEL_PDFSEARCHHANDLE_H

#include "searchhandle.h"

#include <QByteArray>
#include <QString>

#include <memory>

class GlobalParamsIniter;
class PDFDoc;

namespace vellum {
namespace Model {

struct PdfFileContents;

// What tells one version of a file from another.
struct FileStamp
{
    qint64 size = -1; // -1: no regular file
    qint64 modified = 0;

    // Read without converting times to the local zone, which is not safe to do on several threads.
    static FileStamp of(const QString& filePath);
    bool operator==(const FileStamp& other) const { return size == other.size && modified == other.modified; }
};

// A PDF file opened a second time for searching, through Poppler's core classes rather than its Qt
// interface: the Qt interface copies the document's cross-reference table for every page it searches and
// so parses again the objects the document has already read, which made a search about twice as slow as
// Poppler's own text tool. A copy used by one thread needs no such protection. Finds what Poppler's Qt
// page search finds (unrotated text of the page at 72 dpi, cropped, matches from the top), all matches of
// a page in one pass over its text (findMatches). A file of moderate size is read whole when the copy
// opens, once for all copies of that version of it, and searched from memory.
class PdfSearchHandle : public SearchHandle
{
public:
    // stamp is that of the file when the document was opened. Null when the file is no regular file
    // any more, has changed, or cannot be opened with the password (null: none).
    static std::unique_ptr<PdfSearchHandle> open(const QString& filePath, const QByteArray& password,
                                                 const FileStamp& stamp);
    ~PdfSearchHandle() override;

    int numberOfPages() const override;
    QList<QRectF> search(int index, const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& isCanceled = {}) override;
    void prepare(const std::function<bool()>& isCanceled = {}) override;
    qint64 memoryEstimate() const override;

private:
    PdfSearchHandle();
    Q_DISABLE_COPY(PdfSearchHandle)

    // Keeps the library's process-wide parameters alive while the copy is in use.
    std::unique_ptr<GlobalParamsIniter> m_globalParams;
    // The file as it was when the copy was opened, null for a file read as it is needed.
    std::shared_ptr<const PdfFileContents> m_contents;
    std::unique_ptr<PDFDoc> m_document;
    int m_numberOfPages = 0;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFSEARCHHANDLE_H
