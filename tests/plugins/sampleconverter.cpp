/*
 * A test plugin whose loader and image exporter act out a command and argument read from the input
 * file through SampleInput, each running on its own Worker thread so that signals leave from a
 * non-GUI thread. Commands cover waiting for cancel, ignoring cancel until destruction, flooding
 * progress, failing with a given message, returning PDF bytes, and producing a PDF file through
 * ConvertedPdfCache, where a later run hits the cache. The exporter writes a given number of small
 * PNGs. Both objects stop and join their worker in their destructors, and a failed signal with an
 * empty message marks a cancelled job.
 */
#include "convertedpdfcache.h"
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "idocumentplugin.h"
#include "sampleinput.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Work runs on a plain thread of its own, as a real converter's might, so signals reach the host from
// another thread. Cancelling wakes a waiting job; destruction cancels and joins.
class Worker
{
public:
    // stop may run more than once: the flags are just set again, and join happens only while the
    // thread is joinable.
    ~Worker() { stop(); }

    // Call at most once per Worker: assigning to a joinable std::thread calls std::terminate.
    template <typename Function> void start(Function function)
    {
        m_thread = std::thread(std::move(function));
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_stopping is set under the lock before cancel() notifies, so a thread in
            // waitForStop sees it when woken.
            m_stopping = true;
        }
        cancel();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void cancel()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_wake.notify_all();
    }

    bool cancelled()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cancelled;
    }

    void waitForCancel()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate makes the wait return at once if cancel came before it, and guards against
        // spurious wakeups.
        m_wake.wait(lock, [this] { return m_cancelled; });
    }

    // A stuck job ignores cancel() and ends only when its object is destroyed.
    void waitForStop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping; });
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    bool m_stopping = false;
};

// Settings handed to ConvertedPdfCache for each file job, keeping sample entries in their own
// subfolder and prefix.
ConvertedPdfCache::Options cacheOptions()
{
    ConvertedPdfCache::Options options;
    options.subdirectory = QStringLiteral("sample");
    options.filePrefix = QStringLiteral("sample");
    options.keyTag = QStringLiteral("1");
    options.maxAgeDays = 30;
    options.touchOnHit = true;
    return options;
}

} // namespace

class SampleLoader : public IDocumentLoader
{
    Q_OBJECT

public:
    SampleLoader(const QString& path, SampleInput input) : m_path(path), m_input(std::move(input)) {}
    // Joins the thread before members go away, because run() reads m_input and m_worker from that
    // thread.
    ~SampleLoader() override { m_worker.stop(); }

    void start() override
    {
        // The lambda captures this, so the loader must outlive the thread; the destructor ensures
        // it by joining.
        m_worker.start([this] { run(); });
    }
    void cancel() override { m_worker.cancel(); }

private:
    void run()
    {
        // The command picks the behaviour; e.g. flood with argument 3 emits progress 1/3, 2/3 and
        // 3/3, then waits for cancel.
        if (m_input.command == QLatin1String("wait")) {
            emit progress(0, 0, QStringLiteral("waiting"));
            m_worker.waitForCancel();
            // An empty message marks the cancel.
            emit failed(QString());
        } else if (m_input.command == QLatin1String("stuck")) {
            emit progress(0, 0, QStringLiteral("stuck"));
            // Emits no final signal: the thread ends only when stop() runs from the destructor.
            m_worker.waitForStop();
        } else if (m_input.command == QLatin1String("flood")) {
            // toInt gives 0 for a non-numeric argument, and then no reports are sent.
            const int reports = m_input.argument.toInt();
            for (int i = 1; i <= reports; ++i) {
                emit progress(i, reports, QStringLiteral("flood"));
            }
            m_worker.waitForCancel();
            emit failed(QString());
        } else if (m_input.command == QLatin1String("fail")) {
            emit progress(0, 0, QStringLiteral("reading"));
            emit failed(m_input.argument);
        } else if (m_input.command == QLatin1String("pdf-bytes")) {
            runBytes();
        } else if (m_input.command == QLatin1String("pdf-file")) {
            runFile();
        } else {
            emit failed(QStringLiteral("Unknown sample command \"%1\"").arg(m_input.command));
        }
    }

    void runBytes()
    {
        QFile pdf(m_input.argument);
        emit progress(1, 2, QStringLiteral("reading"));
        if (!pdf.open(QIODevice::ReadOnly)) {
            emit failed(QStringLiteral("Cannot read %1").arg(m_input.argument));
            return;
        }
        const QByteArray data = pdf.readAll();
        emit progress(2, 2, QStringLiteral("converted"));
        // A cancel during the read turns the result into a failed signal with an empty message
        // instead of data.
        if (m_worker.cancelled()) {
            emit failed(QString());
            return;
        }
        emit pdfDataReady(data);
    }

    void runFile()
    {
        // The cache is keyed on the source path m_path, while the bytes are copied from the file
        // named by the argument.
        const ConvertedPdfCache cache(m_path, cacheOptions());
        cache.cleanupExpired();
        QString cached;
        // On a hit the cached file is returned with no copy.
        if (cache.hasValidCache(&cached)) {
            emit progress(1, 1, QStringLiteral("cached"));
            emit pdfFileReady(cached);
            return;
        }
        emit progress(1, 3, QStringLiteral("converting"));
        const QString temp = cache.tempFilePath();
        // The copy goes to a temporary path first and is renamed into place, so the cache path is
        // only written by a finished copy.
        if (temp.isEmpty() || !QFile::copy(m_input.argument, temp)) {
            emit failed(QStringLiteral("Cannot convert %1").arg(m_input.argument));
            return;
        }
        emit progress(2, 3, QStringLiteral("writing"));
        const QString target = cache.cacheFilePath();
        // QFile::rename fails when the target exists, so any old entry is removed first.
        QFile::remove(target);
        if (m_worker.cancelled() || !QFile::rename(temp, target)) {
            QFile::remove(temp);
            // A cancel yields an empty message even if the rename also failed.
            emit failed(m_worker.cancelled() ? QString() : QStringLiteral("Cannot store %1").arg(target));
            return;
        }
        emit progress(3, 3, QStringLiteral("done"));
        emit pdfFileReady(target);
    }

    const QString m_path;
    const SampleInput m_input;
    Worker m_worker;
};

class SampleImageExporter : public IDocumentImageExporter
{
    Q_OBJECT

public:
    SampleImageExporter(SampleInput input, const QString& outputDir)
        : m_input(std::move(input)), m_outputDir(outputDir)
    {
    }
    // Joins the thread before members go away, because run() reads m_input and m_outputDir from
    // it.
    ~SampleImageExporter() override { m_worker.stop(); }

    void start() override
    {
        m_worker.start([this] { run(); });
    }
    void cancel() override { m_worker.cancel(); }

private:
    void run()
    {
        if (m_input.command == QLatin1String("wait")) {
            emit progress(0, 0, QStringLiteral("Looking for images"));
            m_worker.waitForCancel();
            emit failed(QString());
            return;
        }
        if (m_input.command == QLatin1String("stuck")) {
            emit progress(0, 0, QStringLiteral("Looking for images"));
            m_worker.waitForStop();
            return;
        }
        // For other commands the argument is the image count; 0 or a non-number writes no images
        // and just emits finished.
        const int count = m_input.argument.toInt();
        if (!QDir().mkpath(m_outputDir)) {
            emit failed(QStringLiteral("Cannot create %1").arg(m_outputDir));
            return;
        }
        for (int i = 1; i <= count; ++i) {
            // Checked before each image, so a cancel after the last one still ends with finished.
            if (m_worker.cancelled()) {
                emit failed(QString());
                return;
            }
            QImage image(8, 8, QImage::Format_RGB32);
            // The red channel follows the index, e.g. image 7 gets 280 % 256 = 24, so the images
            // differ in colour.
            image.fill(qRgb(40 * i % 256, 0, 0));
            const QString path = QDir(m_outputDir).filePath(QStringLiteral("image_%1.png").arg(i));
            if (!image.save(path, "PNG")) {
                emit failed(QStringLiteral("Cannot write %1").arg(path));
                return;
            }
            emit progress(i, count, QStringLiteral("Exporting image %1 of %2").arg(i).arg(count));
            // For each image, progress comes before imageExported.
            emit imageExported(path);
        }
        emit finished();
    }

    const SampleInput m_input;
    const QString m_outputDir;
    Worker m_worker;
};

class SampleConverterPlugin : public QObject, public IDocumentPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentPlugin_iid)
    Q_INTERFACES(IDocumentPlugin)

public:
    // Spelled as carelessly as the host must accept them.
    QStringList supportedExtensions() const override
    {
        return {QStringLiteral(" WPD "), QStringLiteral(".Smp"), QStringLiteral("tar.gz"),
                QStringLiteral("   "), QStringLiteral("xps")};
    }

    IDocumentLoader* createLoader(const QString& filePath) override
    {
        // An unreadable file or the refuse command yields no loader.
        SampleInput input = SampleInput::read(filePath);
        if (!input.readable || input.command == QLatin1String("refuse")) {
            return nullptr;
        }
        return new SampleLoader(filePath, std::move(input));
    }

    bool canExportEmbeddedImages(const QString& filePath) const override
    {
        const SampleInput input = SampleInput::read(filePath);
        // Export is offered for these four commands only; no-exporter is offered here yet gets no
        // exporter below.
        return input.command == QLatin1String("images") || input.command == QLatin1String("wait") ||
               input.command == QLatin1String("stuck") || input.command == QLatin1String("no-exporter");
    }

    IDocumentImageExporter* createImageExporter(const QString& sourcePath, const QString& outputDir,
                                                int imageLimit) override
    {
        Q_UNUSED(imageLimit);
        // The file is read again on each call, so its contents at call time decide.
        if (!canExportEmbeddedImages(sourcePath) ||
            SampleInput::read(sourcePath).command == QLatin1String("no-exporter")) {
            return nullptr;
        }
        return new SampleImageExporter(SampleInput::read(sourcePath), outputDir);
    }
};

#include "sampleconverter.moc"
