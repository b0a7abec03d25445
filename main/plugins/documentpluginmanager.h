#ifndef DOCUMENTPLUGINMANAGER_H
#define DOCUMENTPLUGINMANAGER_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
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
// Lookups go by the file's normalised extension (".wpd"). One rule chooses the plugin for an extension:
// the plugin loaded last that declares it serves it, whether it converts or shows files (folders count
// in search order, files within a folder in name order); when that plugin does both for the extension,
// its widget shows the file. A plugin taking an extension over from another is logged. Every call into a
// plugin's code goes through callPlugin, so that an exception from a plugin fails that call instead of ending
// the program; a plugin that throws while it loads is refused. Plugin libraries are never unloaded, so
// interface pointers and jobs handed out stay valid after the manager is gone. Loading may wait for the
// first question (loadPluginsOnFirstUse). GUI thread only.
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
    // Leaves the plugins unread until the first question about them (or a call of loadPlugins()), so
    // that the start does not wait for their libraries.
    void loadPluginsOnFirstUse();
    // Loads the plugins now if they still wait for their first use; every answer calls it first, so
    // that the manager answers as though it had loaded them up front.
    void loadDeferredPlugins() const;
    // Four folders relative to the application folder, then five relative to the working folder.
    QStringList pluginSearchDirs() const;
    void loadPluginFile(const QString& filePath);

    // The folder the first four search folders are relative to: the running executable's folder
    // unless set here (tests point it at a folder laid out like the installed bundle).
    void setApplicationDirPath(const QString& path);
    // The files of the accepted plugins in loading order.
    QStringList loadedPluginFiles() const;

    // Runs one call into a plugin's code (pluginFile names the plugin in the log). An exception it
    // throws is caught and logged, and the call counts as failed: the result is false.
    static bool callPlugin(const QString& pluginFile, const char* call, const std::function<void()>& body);
    // The file of the plugin that serves the file; empty when none does.
    QString pluginFileFor(const QString& filePath) const;

    static QString extensionOf(const QString& filePath);
    bool isNativePdf(const QString& filePath) const;
    bool isSupported(const QString& filePath) const;
    bool isWidgetSupported(const QString& filePath) const;

    // The objects below are new and belong to the caller; null when no plugin serves the file or the
    // plugin throws.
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
    // The plugin serving an extension, with the file it was loaded from.
    template <typename Interface> struct Served
    {
        Interface* plugin = nullptr; // not owned: lives in the plugin library
        QString file;
    };

    // The answer of the serving plugin, or the result's empty value when there is none or it throws.
    template <typename Result, typename Interface, typename Call>
    static Result ask(const Served<Interface>& served, const char* call, Call&& body)
    {
        Result result{};
        if (served.plugin) {
            callPlugin(served.file, call, [&] { result = body(served.plugin); });
        }
        return result;
    }
    // Drops another plugin's claim on the extension, in either table, before pluginFile's goes in.
    void takeOver(const QString& extension, const QString& pluginFile);

    QHash<QString, Served<IDocumentPlugin>> m_documentPlugins;
    QHash<QString, Served<IDocumentWidgetPlugin>> m_widgetPlugins;
    std::vector<std::unique_ptr<QPluginLoader>> m_pluginLoaders;
    QString m_applicationDirPath;
    mutable bool m_loadDeferred = false;
};

#endif // DOCUMENTPLUGINMANAGER_H
