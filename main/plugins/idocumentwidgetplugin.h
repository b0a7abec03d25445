#ifndef IDOCUMENTWIDGETPLUGIN_H
#define IDOCUMENTWIDGETPLUGIN_H

#include <QString>
#include <QStringList>
#include <QtPlugin>

class IDocumentWidgetHost;
class QWidget;

// Implemented by the root object of a widget plugin: it shows files of its formats in a widget of
// its own, which the program places in a tab.
class IDocumentWidgetPlugin
{
public:
    virtual ~IDocumentWidgetPlugin() = default;

    // In any case, with or without a leading dot; the host normalises them.
    virtual QStringList supportedExtensions() const = 0;
    // A new child of parent, or null; on null the plugin may write a reason for the user into
    // errorMessage (never null, empty on entry). Made with an empty path, the widget offers the
    // invokable method openFile(QString) that later hands it each file.
    virtual QWidget* createWidget(const QString& filePath, QWidget* parent, IDocumentWidgetHost* host,
                                  QString* errorMessage) = 0;
    virtual bool supportsDocumentToolbar(const QString& filePath) const = 0;
    virtual bool supportsBookmarks(const QString& filePath) const = 0;
};

#define IDocumentWidgetPlugin_iid "com.example.reader.IDocumentWidgetPlugin/1.0"
Q_DECLARE_INTERFACE(IDocumentWidgetPlugin, IDocumentWidgetPlugin_iid)

#endif // IDOCUMENTWIDGETPLUGIN_H
