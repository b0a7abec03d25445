#include "pdfloader.h"

#include "pdfdocument.h"

#include <poppler-qt6.h>

#include <QFileInfo>
#include <QSettings>

namespace vellum {
namespace Model {

Document* loadPdfDocument(const QString& filePath, const QSettings& settings)
{
    // Only regular files: opening a FIFO or a device would block or never end, a directory is no PDF.
    if (!QFileInfo(filePath).isFile()) {
        return nullptr;
    }

    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(filePath, QByteArray(), QByteArray());
    if (!document) {
        return nullptr;
    }

    document->setRenderHint(Poppler::Document::Antialiasing,
                            settings.value(QStringLiteral("antialiasing"), true).toBool());
    document->setRenderHint(Poppler::Document::TextAntialiasing,
                            settings.value(QStringLiteral("textAntialiasing"), true).toBool());
    // Splash is the only backend offered, so the stored "backend" index cannot select another one; text
    // hinting is never applied.
    document->setRenderBackend(Poppler::Document::SplashBackend);

    return new PdfDocument(std::move(document), filePath);
}

} // namespace Model
} // namespace vellum
