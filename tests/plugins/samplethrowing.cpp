#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "idocumentplugin.h"
#include "idocumentwidgetplugin.h"
#include "sampleinput.h"

#include <QLabel>
#include <QMetaObject>
#include <QObject>

#include <stdexcept>

// Plugins whose code throws: the environment variable LEAF_SAMPLE_THROW names the call that throws,
// read at every call. "constructor" throws a plain int from the root object's constructor; every other
// call ("supportedExtensions", "createLoader", "start", "cancel", "createWidget", "openFile", ...) throws
// a std::runtime_error. Built twice: sample_throwing converts ".thr" files, sample_throwing_widget (with
// SAMPLE_THROWING_WIDGET) shows ".thw" files. The jobs run on the GUI thread: start reports progress,
// and cancel ends them with an empty failure.
namespace {

void throwIfNamed(const char* call)
{
    if (qgetenv("LEAF_SAMPLE_THROW") == call) {
        throw std::runtime_error(std::string("sample failure in ") + call);
    }
}

} // namespace

class ThrowingLoader : public IDocumentLoader
{
    Q_OBJECT

public:
    explicit ThrowingLoader(const QString& path) : m_input(SampleInput::read(path)) {}

    // "pdf-file PATH" as the first line of the input hands PATH on from the event loop; other input
    // waits for cancel.
    void start() override
    {
        emit progress(0, 0, QStringLiteral("waiting"));
        throwIfNamed("start");
        if (m_input.command == QLatin1String("pdf-file")) {
            QMetaObject::invokeMethod(
                this, [this] { emit pdfFileReady(m_input.argument); }, Qt::QueuedConnection);
        }
    }
    void cancel() override
    {
        throwIfNamed("cancel");
        emit failed(QString());
    }

private:
    const SampleInput m_input;
};

class ThrowingExporter : public IDocumentImageExporter
{
    Q_OBJECT

public:
    void start() override
    {
        emit progress(0, 0, QStringLiteral("waiting"));
        throwIfNamed("exporterStart");
    }
    void cancel() override
    {
        throwIfNamed("exporterCancel");
        emit failed(QString());
    }
};

class ThrowingWidget : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    Q_INVOKABLE void openFile(const QString& path)
    {
        throwIfNamed("openFile");
        setText(path);
    }
};

class ThrowingRoot : public QObject
{
public:
    ThrowingRoot()
    {
        if (qgetenv("LEAF_SAMPLE_THROW") == "constructor") {
            throw 42;
        }
    }
};

#ifndef SAMPLE_THROWING_WIDGET
class SampleThrowingPlugin : public ThrowingRoot, public IDocumentPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentPlugin_iid)
    Q_INTERFACES(IDocumentPlugin)

public:
    QStringList supportedExtensions() const override
    {
        throwIfNamed("supportedExtensions");
        return {QStringLiteral("thr")};
    }

    IDocumentLoader* createLoader(const QString& filePath) override
    {
        throwIfNamed("createLoader");
        return new ThrowingLoader(filePath);
    }
    bool canExportEmbeddedImages(const QString&) const override
    {
        throwIfNamed("canExportEmbeddedImages");
        return true;
    }
    IDocumentImageExporter* createImageExporter(const QString&, const QString&, int) override
    {
        throwIfNamed("createImageExporter");
        return new ThrowingExporter;
    }
};
#else
class SampleThrowingWidgetPlugin : public ThrowingRoot, public IDocumentWidgetPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentWidgetPlugin_iid)
    Q_INTERFACES(IDocumentWidgetPlugin)

public:
    QStringList supportedExtensions() const override
    {
        throwIfNamed("supportedExtensions");
        return {QStringLiteral("thw")};
    }

    QWidget* createWidget(const QString& filePath, QWidget* parent, IDocumentWidgetHost*, QString*) override
    {
        throwIfNamed("createWidget");
        return new ThrowingWidget(filePath, parent);
    }
    bool supportsDocumentToolbar(const QString&) const override
    {
        throwIfNamed("supportsDocumentToolbar");
        return true;
    }
    bool supportsBookmarks(const QString&) const override
    {
        throwIfNamed("supportsBookmarks");
        return true;
    }
};
#endif

#include "samplethrowing.moc"
