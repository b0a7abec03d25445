#include "pdfloader.h"

#include "pdfdocument.h"

#include "dmstoresettings.h"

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

    // Poppler keeps a name of its own, not one shared with ours: whichever copy of a shared string goes last
    // frees it, and a copy that goes inside Poppler, as another thread's document goes, is out of the
    // thread sanitizer's sight.
    const QString ownName(filePath.constData(), filePath.size());
    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(ownName, QByteArray(), QByteArray());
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

QSettings* openBackendStore(QObject* parent)
{
    return new Drummel::DMStoreSettings(
        Drummel::DMStoreSettings::NativePath(QStringLiteral("vellum"), QStringLiteral("pdf-plugin")),
        QSettings::NativeFormat, parent);
}

} // namespace Model
} // namespace vellum
