#include "pdfloader.h"

#include "filesnapshot.h"
#include "pdfdocument.h"

#include "dmstoresettings.h"

#include <poppler-qt6.h>

#include <QDebug>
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

    // The library reads the document as it needs it, long after opening: from a private copy, so that what
    // is shown and saved stays the document opened whatever happens to the file. Without room for the copy
    // the file itself is read, as a document that opens beats none.
    QString reason;
    std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(filePath, {}, &reason);
    if (snapshot == nullptr) {
        qWarning().noquote() << "No private copy of" << filePath << "could be made:" << reason
                             << "- the document is read from its file";
    }
    const QString readPath = snapshot != nullptr ? snapshot->path() : filePath;
    // Poppler keeps a name of its own, not one shared with ours: whichever copy of a shared string goes last
    // frees it, and a copy that goes inside Poppler, as another thread's document goes, is out of the
    // thread sanitizer's sight.
    const QString ownName(readPath.constData(), readPath.size());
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

    return new PdfDocument(std::move(document), filePath, std::move(snapshot));
}

QSettings* openBackendStore(QObject* parent)
{
    return new Drummel::DMStoreSettings(
        Drummel::DMStoreSettings::NativePath(QStringLiteral("vellum"), QStringLiteral("pdf-plugin")),
        QSettings::NativeFormat, parent);
}

} // namespace Model
} // namespace vellum
