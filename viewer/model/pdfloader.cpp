#include "pdfloader.h"

#include "filesnapshot.h"
#include "pdfdocument.h"

#include "dmstoresettings.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vellum {
namespace Model {

namespace {

// A copy of a file up to this size takes a few milliseconds (7 to 8 ms for 16 MiB measured), less than
// opening the document again from it later, which also ends a search or selection begun meanwhile and,
// coming with the first page, delays it.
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
    // is shown and saved stays the document opened whatever happens to the file. The window's thread copies
    // a small file only: a larger one is read from the file until the view's copy, made in the background,
    // takes its place. Without room for the copy the file itself is read, as a document that opens beats
    // none.
    const QCoreApplication* application = QCoreApplication::instance();
    const bool windowThread = application != nullptr && QThread::currentThread() == application->thread();
    const bool copyAtOnce = !windowThread || QFileInfo(filePath).size() <= s_copiedAtOnce.load();
    QString reason;
    std::shared_ptr<const FileSnapshot> snapshot = FileSnapshot::take(
        filePath, {}, &reason, copyAtOnce ? FileSnapshot::Copy::Bounded : FileSnapshot::Copy::ReflinkOnly);
    // Read from the file itself, the document holds it open, as the library does: whatever becomes of its
    // name, a file that keeps its status holds the bytes loaded, to save and to copy from.
    int loaded = -1;
    const auto closeLoaded = qScopeGuard([&loaded] {
        if (loaded >= 0) {
            ::close(loaded);
        }
    });
    FileSnapshot::Status before;
    if (snapshot == nullptr) {
        if (copyAtOnce) {
            qWarning().noquote() << "No private copy of" << filePath << "could be made:" << reason
                                 << "- the document is read from its file";
        }
        loaded = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (loaded >= 0 && !FileSnapshot::Status::of(loaded, &before)) {
            ::close(std::exchange(loaded, -1));
        }
    }
    std::unique_ptr<Poppler::Document> document =
        loadLibraryDocument(snapshot != nullptr ? snapshot->path() : filePath);
    if (!document) {
        return nullptr;
    }
    // A file that changed while it was loaded, or another one at its name, may have given the library
    // parts of two versions.
    FileSnapshot::Status after;
    FileSnapshot::Status named;
    if (loaded >= 0 && (!FileSnapshot::Status::of(loaded, &after) || after != before ||
                        !FileSnapshot::Status::of(filePath, &named) || named != before)) {
        ::close(std::exchange(loaded, -1));
    }

    document->setRenderHint(Poppler::Document::Antialiasing,
                            settings.value(QStringLiteral("antialiasing"), true).toBool());
    document->setRenderHint(Poppler::Document::TextAntialiasing,
                            settings.value(QStringLiteral("textAntialiasing"), true).toBool());
    // Splash is the only backend offered, so the stored "backend" index cannot select another one; text
    // hinting is never applied.
    document->setRenderBackend(Poppler::Document::SplashBackend);

    return new PdfDocument(std::move(document), filePath, std::move(snapshot), std::exchange(loaded, -1),
                           before);
}

std::unique_ptr<Poppler::Document> loadLibraryDocument(const QString& path)
{
    // Poppler keeps a name of its own, not one shared with ours: whichever copy of a shared string goes last
    // frees it, and a copy that goes inside Poppler, as another thread's document goes, is out of the
    // thread sanitizer's sight.
    const QString ownName(path.constData(), path.size());
    return Poppler::Document::load(ownName, QByteArray(), QByteArray());
}

QSettings* openBackendStore(QObject* parent)
{
    return new Drummel::DMStoreSettings(
        Drummel::DMStoreSettings::NativePath(QStringLiteral("vellum"), QStringLiteral("pdf-plugin")),
        QSettings::NativeFormat, parent);
}

} // namespace Model
} // namespace vellum
