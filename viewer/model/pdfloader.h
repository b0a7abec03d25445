#ifndef VELLUM_MODEL_PDFLOADER_H
#define VELLUM_MODEL_PDFLOADER_H

class QObject;
class QSettings;
class QString;

namespace vellum {
namespace Model {

class Document;

// Loads a PDF file with the render settings of a backend store ("antialiasing", "textAntialiasing",
// "backend"); a new document owned by the caller, or null when the file cannot be read as PDF. Shared by
// PdfDocumentFactory and PdfPlugin.
Document* loadPdfDocument(const QString& filePath, const QSettings& settings);

// A new object on the backend store (organization "vellum", application "pdf-plugin"), guarded like every
// settings store; the caller or parent owns it.
QSettings* openBackendStore(QObject* parent);

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFLOADER_H
