/*
 * A test plugin whose single root object serves both the document plugin and the widget plugin
 * interfaces, claiming the extensions both, xps and msg. Its loader fails at once with the message
 * "both", and its widget is a plain-text label showing the file path, named BothWidget so tests
 * can find it. It offers no image export and no toolbar but reports bookmark support.
 */
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "idocumentplugin.h"
#include "idocumentwidgetplugin.h"

#include <QLabel>
#include <QObject>

// A loader that names its plugin in its only, final signal, so tests can tell which plugin served.
class BothLoader : public IDocumentLoader
{
    Q_OBJECT

public:
    // Emitted inside start() before it returns, so a receiver must be connected before start is
    // called.
    void start() override { emit failed(QStringLiteral("both")); }
    void cancel() override {}
};

// One root object serving both plugin interfaces.
class SampleBothPlugin : public QObject, public IDocumentPlugin, public IDocumentWidgetPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentPlugin_iid)
    Q_INTERFACES(IDocumentPlugin IDocumentWidgetPlugin)

public:
    QStringList supportedExtensions() const override
    {
        // xps also appears in the sample converter's list, so both plugins claim it.
        return {QStringLiteral("both"), QStringLiteral("xps"), QStringLiteral("msg")};
    }

    IDocumentLoader* createLoader(const QString& filePath) override
    {
        Q_UNUSED(filePath);
        return new BothLoader;
    }
    bool canExportEmbeddedImages(const QString& filePath) const override
    {
        Q_UNUSED(filePath);
        return false;
    }
    IDocumentImageExporter* createImageExporter(const QString&, const QString&, int) override
    {
        return nullptr;
    }

    QWidget* createWidget(const QString& filePath, QWidget* parent, IDocumentWidgetHost* host,
                          QString* errorMessage) override
    {
        Q_UNUSED(host);
        Q_UNUSED(errorMessage);
        auto* label = new QLabel(filePath, parent);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("BothWidget"));
        return label;
    }
    bool supportsDocumentToolbar(const QString&) const override { return false; }
    bool supportsBookmarks(const QString&) const override { return true; }
};

#include "sampleboth.moc"
