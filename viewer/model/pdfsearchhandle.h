#ifndef VELLUM_MODEL_PDFSEARCHHANDLE_H
#define VELLUM_MODEL_PDFSEARCHHANDLE_H

#include "searchhandle.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace vellum {
namespace Model {

// What tells one version of a file from another.
struct FileStamp
{
    qint64 size = -1; // -1: no regular file
    qint64 modified = 0;

    // Read without converting times to the local zone, which is not safe to do on several threads.
    static FileStamp of(const QString& filePath);
    bool operator==(const FileStamp& other) const { return size == other.size && modified == other.modified; }
};

// One version of a file, read whole.
struct PdfFileContents
{
    PdfFileContents() = default;
    ~PdfFileContents();
    Q_DISABLE_COPY_MOVE(PdfFileContents)

    QString filePath;
    FileStamp stamp;
    // Freed with std::free.
    char* data = nullptr;
    qint64 size = 0;
};

// What a search copy opens: a PDF file at the version its document was opened on.
struct PdfSearchSource
{
    QString filePath;
    // Null: none.
    QByteArray password;
    // The file's bytes, shared with every copy still open on that version (the workers of a parallel
    // search, the copy kept for the next search); null for a file too large to hold, read as it is needed.
    // A copy keeps them until its document is gone.
    std::shared_ptr<const PdfFileContents> contents;
};

// How search copies go through the PDF library: its core classes (PdfCore::openSearchHandle), where the
// build found them matching its Qt interface, else the Qt interface's page search (openQtSearchHandle).
// Both find what the pages' own search finds.
enum class PdfSearchPath
{
    LibraryCore,
    QtInterface
};
PdfSearchPath pdfSearchPath();

// A copy of the PDF file at filePath for searching, as the document opened it. A file of moderate size is
// read whole, once for all copies of that version of it, and searched from memory. stamp is that of the
// file when the document was opened. Null when the file is no regular file any more, has changed, or
// cannot be opened with the password (null: none).
std::unique_ptr<SearchHandle> openPdfSearchHandle(const QString& filePath, const QByteArray& password,
                                                  const FileStamp& stamp);

// Opens the source through pdfSearchPath(); null when the library cannot open it with the password.
std::unique_ptr<SearchHandle> openThroughSearchPath(const PdfSearchSource& source);

// A copy's prepare() on either path: the library reads the page tree up to the page asked for, 60 to 90
// microseconds a page, so it is asked for every 64th page and the last (readPage(number), from 1), and a
// cancel, or a search that wants the copy, waits a few milliseconds at most.
template <typename ReadPage>
void readPageTreeInSteps(int numberOfPages, const std::function<bool()>& isCanceled, ReadPage readPage)
{
    constexpr int kStep = 64;
    for (int page = qMin(kStep, numberOfPages); page > 0; page = qMin(page + kStep, numberOfPages)) {
        if (isCanceled && isCanceled()) {
            return;
        }
        readPage(page);
        if (page == numberOfPages) {
            return;
        }
    }
}

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFSEARCHHANDLE_H
