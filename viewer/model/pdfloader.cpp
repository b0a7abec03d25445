#include "pdfloader.h"

#include "documentsource.h"
#include "pdfdocument.h"

#include "dmstoresettings.h"

#include <poppler-qt6.h>

#include <QFileInfo>
#include <QSettings>

#include <atomic>

namespace vellum {
namespace Model {

namespace {

// A copy of a file up to this size takes a few milliseconds (7 to 8 ms for 16 MiB measured); a larger one
// would hold the first page back, so the document reads its file until the copy is made.
constexpr qint64 kDefaultCopiedAtOnce = qint64(16) << 20;
std::atomic<qint64> s_copiedAtOnce{kDefaultCopiedAtOnce};

} // namespace

qint64 setCopiedAtOnce(qint64 bytes)
{
    return s_copiedAtOnce.exchange(bytes);
}

Document* loadPdfDocument(const QString& filePath, const QSettings& settings)
{
    // Only regular files: opening a FIFO or a device would block or never end, a directory is no PDF.
    if (!QFileInfo(filePath).isFile()) {
        return nullptr;
    }

    // The library reads the document as it needs it, long after opening: from a private copy, so that what
    // is shown and saved stays the document opened whatever happens to the file.
    QString reason;
    std::shared_ptr<DocumentSource> source = DocumentSource::open(filePath, s_copiedAtOnce.load(), &reason);
    if (source == nullptr) {
        return nullptr;
    }
    const QString copy = source->copyPath();
    std::unique_ptr<Poppler::Document> document =
        copy.isEmpty() ? loadLibraryDocument(source->device()) : loadLibraryDocument(copy);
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

    return new PdfDocument(std::move(document), filePath, std::move(source));
}

std::unique_ptr<Poppler::Document> loadLibraryDocument(const QString& path)
{
    // Poppler keeps a name of its own, not one shared with ours: whichever copy of a shared string goes last
    // frees it, and a copy that goes inside Poppler, as another thread's document goes, is out of the
    // thread sanitizer's sight.
    const QString ownName(path.constData(), path.size());
    return Poppler::Document::load(ownName, QByteArray(), QByteArray());
}

std::unique_ptr<Poppler::Document> loadLibraryDocument(QIODevice* device)
{
    return Poppler::Document::load(device, QByteArray(), QByteArray());
}

QSettings* openBackendStore(QObject* parent)
{
    return new Drummel::DMStoreSettings(
        Drummel::DMStoreSettings::NativePath(QStringLiteral("vellum"), QStringLiteral("pdf-plugin")),
        QSettings::NativeFormat, parent);
}

} // namespace Model
} // namespace vellum
