#ifndef DOCUMENTPLUGINMANAGER_H
#define DOCUMENTPLUGINMANAGER_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class IDocumentImageExporter;
class IDocumentLoader;
class IDocumentPlugin;
class IDocumentWidgetHost;
class IDocumentWidgetPlugin;
class QPluginLoader;
class QWidget;

// Finds the document plugins, loads each once and answers what the program asks about a file type.
// Lookups go by the file's normalised extension (".wpd"); the plugin declared last for an
// extension serves it. Plugin libraries are never unloaded, so interface pointers and jobs handed
// out stay valid after the manager is gone. GUI thread only.
class DocumentPluginManager : public QObject
{
    Q_OBJECT

public:
    // Plugins in the working-folder search folders are loaded only when this environment variable
    // is "1": otherwise whatever folder the program starts in could plant code into it.
    static const char* const kWorkingFolderPluginsVariable;

    explicit DocumentPluginManager(QObject* parent = nullptr);
    ~DocumentPluginManager() override;

    void loadPlugins();
    // Four folders relative to the application folder, then five relative to the working folder.
    QStringList pluginSearchDirs() const;
    void loadPluginFile(const QString& filePath);

    // The folder the first four search folders are relative to: the running executable's folder
    // unless set here (tests point it at a folder laid out like the installed bundle).
    void setApplicationDirPath(const QString& path);
    // The files of the accepted plugins in loading order.
    QStringList loadedPluginFiles() const;

    static QString extensionOf(const QString& filePath);
    bool isNativePdf(const QString& filePath) const;
    bool isSupported(const QString& filePath) const;
    bool isWidgetSupported(const QString& filePath) const;

    // The objects below are new and belong to the caller; null when no plugin serves the file.
    IDocumentLoader* createLoader(const QString& filePath) const;
    QWidget* createWidget(const QString& filePath, QWidget* parent, IDocumentWidgetHost* host,
                          QString* errorMessage) const;
    QWidget* createWidgetForExtension(const QString& extension, QWidget* parent, IDocumentWidgetHost* host,
                                      QString* errorMessage) const;
    IDocumentImageExporter* createImageExporter(const QString& sourcePath, const QString& outputDir,
                                                int imageLimit) const;

    bool widgetSupportsDocumentToolbar(const QString& filePath) const;
    bool widgetSupportsBookmarks(const QString& filePath) const;
    bool canExportEmbeddedImages(const QString& filePath) const;

    QStringList supportedExtensions() const;
    QString openFileFilter() const;

private:
    QHash<QString, IDocumentPlugin*> m_documentPlugins; // not owned: live in the plugin libraries
    QHash<QString, IDocumentWidgetPlugin*> m_widgetPlugins;
    std::vector<std::unique_ptr<QPluginLoader>> m_pluginLoaders;
    QString m_applicationDirPath;
};

#endif // DOCUMENTPLUGINMANAGER_H
