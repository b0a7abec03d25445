/*
 * A widget plugin for tests that shows a file's first line in a label. As Qt properties, it
 * exposes the path it opened and the host's temp directory. createWidget reads the file through
 * SampleInput. An empty path gives a blank widget. An unreadable file, or a "refuse" command,
 * gives null with the argument as the reason. Any other file gets a widget that opens it at once.
 * The toolbar and bookmark queries read the file again on every call.
 */
#include "idocumentwidgethost.h"
#include "idocumentwidgetplugin.h"
#include "sampleinput.h"

#include <QLabel>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

// Shows the first line of its file. The properties let tests see what the plugin was handed.
class SampleWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString openedFile READ openedFile)
    Q_PROPERTY(QString tempDirectory READ tempDirectory)

public:
    // The temp directory is fixed at construction and read back through the tempDirectory
    // property.
    SampleWidget(QWidget* parent, const QString& tempDirectory)
        : QWidget(parent), m_tempDirectory(tempDirectory)
    {
        m_label = new QLabel(this);
        // A file's text is never markup.
        m_label->setTextFormat(Qt::PlainText);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
    }

    QString openedFile() const { return m_openedFile; }
    QString tempDirectory() const { return m_tempDirectory; }

    // openFile can be called again on the same widget, and each call replaces the label text and
    // the openedFile property.
    Q_INVOKABLE void openFile(const QString& path)
    {
        const SampleInput input = SampleInput::read(path);
        m_openedFile = path;
        // For example, "fail boom" shows "fail boom". A line with only a command still gets a
        // trailing blank, such as "wait ".
        m_label->setText(input.command + QLatin1Char(' ') + input.argument);
    }

private:
    QLabel* m_label = nullptr; // child of this widget
    QString m_openedFile;
    const QString m_tempDirectory;
};

class SampleWidgetPlugin : public QObject, public IDocumentWidgetPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IDocumentWidgetPlugin_iid)
    Q_INTERFACES(IDocumentWidgetPlugin)

public:
    QStringList supportedExtensions() const override
    {
        // The second entry has a leading dot and upper case, unlike "pst", and is handed to the
        // host exactly as written.
        return {QStringLiteral("pst"), QStringLiteral(".MSG")};
    }

    QWidget* createWidget(const QString& filePath, QWidget* parent, IDocumentWidgetHost* host,
                          QString* errorMessage) override
    {
        const QString tempDirectory = host ? host->tempDirectoryPath() : QString();
        if (filePath.isEmpty()) {
            return new SampleWidget(parent, tempDirectory);
        }
        const SampleInput input = SampleInput::read(filePath);
        // An unreadable file has an empty argument, so the reason given for it is empty.
        if (!input.readable || input.command == QLatin1String("refuse")) {
            *errorMessage = input.argument;
            return nullptr;
        }
        auto* widget = new SampleWidget(parent, tempDirectory);
        widget->openFile(filePath);
        return widget;
    }

    bool supportsDocumentToolbar(const QString& filePath) const override
    {
        return SampleInput::read(filePath).command == QLatin1String("toolbar");
    }

    bool supportsBookmarks(const QString& filePath) const override
    {
        return SampleInput::read(filePath).command == QLatin1String("bookmarks");
    }
};

#include "samplewidget.moc"
