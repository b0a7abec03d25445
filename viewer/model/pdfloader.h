#ifndef VELLUM_MODEL_PDFLOADER_H
#define VELLUM_MODEL_PDFLOADER_H

#include <QtGlobal>

#include <memory>

namespace Poppler {
class Document;
}

class QIODevice;
class QObject;
class QSettings;
class QString;

namespace vellum {
namespace Model {

class Document;

// Loads a PDF file with the render settings of a backend store ("antialiasing", "textAntialiasing",
// "backend"); a new document owned by the caller, or null when the file cannot be read as PDF. Shared by
// PdfDocumentFactory and PdfPlugin.
// The document reads a private copy (DocumentSource): a reflink, or a copy of a file up to 16 MiB
// (setCopiedAtOnce()); a larger one is read from its file until the copy made in the background takes over.
Document* loadPdfDocument(const QString& filePath, const QSettings& settings);
// Test hook: the largest file copied before the document opens; returns the previous bound.
qint64 setCopiedAtOnce(qint64 bytes);
// The library's document of the file at path, null when it cannot be read as PDF.
std::unique_ptr<Poppler::Document> loadLibraryDocument(const QString& path);
// The library's document of the bytes of device, which it reads for as long as the document lives.
std::unique_ptr<Poppler::Document> loadLibraryDocument(QIODevice* device);

// A new object on the backend store (organization "vellum", application "pdf-plugin"), guarded like every
// settings store; the caller or parent owns it.
QSettings* openBackendStore(QObject* parent);

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFLOADER_H
