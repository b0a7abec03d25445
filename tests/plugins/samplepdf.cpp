/*
 * A PDF plugin for tests whose loader hands the file's own path back as the ready PDF and which
 * offers no image export. createLoader makes one PdfPassLoader per file. start launches a thread
 * that emits progress and then pdfFileReady. The destructor joins that thread, so the loader
 * object outlives both emits.
 */
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "idocumentplugin.h"

#include <QObject>

#include <thread>

// Hands a PDF file on as it is, the way a plugin for PDF files does, from a thread of its own.
class PdfPassLoader : public IDocumentLoader
{
    Q_OBJECT

public:
    explicit PdfPassLoader(const QString& path) : m_path(path) {}
    ~PdfPassLoader() override
    {
        if (m_thread.joinable()) {
            // A still-joinable std::thread calls std::terminate when destroyed, and joining also
            // keeps the lambda from touching a destroyed this.
            m_thread.join();
        }
    }

    void start() override
    {
        m_thread = std::thread([this] {
            emit progress(1, 1, QStringLiteral("ready"));
            emit pdfFileReady(m_path);
        });
    }
    // Nothing to stop, since the thread ends after its two emits.
    void cancel() override {}

private:
    const QString m_path;
    std::thread m_thread;
};

class SamplePdfPlugin : public QObject, public IDocumentPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentPlugin_iid)
    Q_INTERFACES(IDocumentPlugin)

public:
    QStringList supportedExtensions() const override { return {QStringLiteral("pdf")}; }
    IDocumentLoader* createLoader(const QString& filePath) override { return new PdfPassLoader(filePath); }
    bool canExportEmbeddedImages(const QString& filePath) const override
    {
        Q_UNUSED(filePath);
        return false;
    }
    IDocumentImageExporter* createImageExporter(const QString&, const QString&, int) override
    {
        return nullptr;
    }
};

#include "samplepdf.moc"
