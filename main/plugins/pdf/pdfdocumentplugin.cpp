#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "idocumentplugin.h"

#include <QMetaObject>
#include <QObject>

namespace {

// A PDF needs no conversion: the job hands the file on as it is. It reports from the event loop, after
// start() has returned, as every converting job does; a cancel before that ends it silently.
class PdfFileLoader : public IDocumentLoader
{
    Q_OBJECT

public:
    explicit PdfFileLoader(const QString& path) : m_path(path) {}

    void start() override
    {
        if (m_started) {
            return;
        }
        m_started = true;
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    }

    void cancel() override { m_cancelled = true; }

private:
    void finish()
    {
        if (m_cancelled) {
            emit failed(QString());
            return;
        }
        emit pdfFileReady(m_path);
    }

    const QString m_path;
    bool m_started = false;
    bool m_cancelled = false;
};

} // namespace

// The program's own document plugin for PDF files, shipped in the bundle's plugin folder: every document
// reaches the viewer through a plugin, and none of the format plugins declares ".pdf".
class PdfDocumentPlugin : public QObject, public IDocumentPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentPlugin_iid)
    Q_INTERFACES(IDocumentPlugin)

public:
    QStringList supportedExtensions() const override { return {QStringLiteral("pdf")}; }
    IDocumentLoader* createLoader(const QString& filePath) override { return new PdfFileLoader(filePath); }
    bool canExportEmbeddedImages(const QString&) const override { return false; }
    IDocumentImageExporter* createImageExporter(const QString&, const QString&, int) override
    {
        return nullptr;
    }
};

#include "pdfdocumentplugin.moc"
