/*
 * Builds the list of search folders and loads each plugin library found there at most once. Each
 * accepted root object goes into one of two tables keyed by normalised extension: one for
 * converting plugins, one for widget plugins. loadPlugins walks the folders, loadPluginFile
 * accepts or refuses one library, and takeOver keeps a single plugin per extension across both
 * tables. Every question first runs loadDeferredPlugins, then looks up the file's extension and
 * passes the call to the serving plugin through ask and callPlugin, which turn a thrown exception
 * into an empty answer. The loader list records the accepted files, to skip a library seen before
 * and to report loading order.
 */
#include "documentpluginmanager.h"

#include "idocumentplugin.h"
#include "idocumentwidgetplugin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <algorithm>
#include <exception>

const char* const DocumentPluginManager::kWorkingFolderPluginsVariable = "LEAFSIGHT_WORKING_FOLDER_PLUGINS";

namespace {

#if defined(Q_OS_MACOS)
// Matched case-insensitively against QFileInfo::suffix(), the text after the last dot: "libfoo.SO"
// qualifies on Linux, while "libfoo.so.1" has the suffix "1" and is skipped.
const QString kPluginSuffix = QStringLiteral("dylib");
#elif defined(Q_OS_WIN)
const QString kPluginSuffix = QStringLiteral("dll");
#else
const QString kPluginSuffix = QStringLiteral("so");
#endif

// The first four search folders hang off the application folder, the rest off the working folder.
constexpr int kApplicationFolderCount = 4;

// Trims, lower-cases and adds a missing leading dot, so " PDF " and ".pdf" both give the key
// ".pdf"; an empty entry gives ".", a key that extensionOf never produces.
QString normalisedExtension(const QString& declared)
{
    QString key = declared.trimmed().toLower();
    if (!key.startsWith(QLatin1Char('.'))) {
        key.prepend(QLatin1Char('.'));
    }
    return key;
}

QStringList normalisedExtensions(const QStringList& declared)
{
    QStringList keys;
    for (const QString& entry : declared) {
        keys << normalisedExtension(entry);
    }
    return keys;
}

void logThrown(const QString& pluginFile, const char* call, const QString& what)
{
    qWarning().noquote() << QStringLiteral("The call %1 of document plugin \"%2\" threw an exception (%3); "
                                           "it counts as failed")
                                .arg(QLatin1String(call), pluginFile, what);
}

// Only the exact text "1" enables them: an unset variable reads as empty, and "true" or " 1" leave
// the working folders skipped.
bool workingFolderPluginsEnabled()
{
    return qEnvironmentVariable(DocumentPluginManager::kWorkingFolderPluginsVariable) == QLatin1String("1");
}

} // namespace

DocumentPluginManager::DocumentPluginManager(QObject* parent) : QObject(parent) {}

// The loaders go without unload(): the libraries and their root objects stay until the process ends.
DocumentPluginManager::~DocumentPluginManager() = default;

void DocumentPluginManager::setApplicationDirPath(const QString& path)
{
    m_applicationDirPath = path;
}

QStringList DocumentPluginManager::pluginSearchDirs() const
{
    // The application list comes first and must keep exactly kApplicationFolderCount entries,
    // because loadPlugins tells the two groups apart only by index.
    static const char* const applicationFolders[] = {"/PlugIns/document", "/../PlugIns/document", "/plugins",
                                                     "/document_plugins"};
    static const char* const workingFolders[] = {"/djvu_plugin", "/visio_plugin", "/xps_plugin",
                                                 "/pst_plugin", "/wpd_plugin"};
    const QString applicationDir =
        m_applicationDirPath.isEmpty() ? QCoreApplication::applicationDirPath() : m_applicationDirPath;
    const QString workingDir = QDir::currentPath();
    // A relative path is resolved against the current folder and ".." segments are folded, so
    // "/opt/app/bin/../PlugIns/document" becomes "/opt/app/PlugIns/document".
    const auto clean = [](const QString& path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    };

    QStringList dirs;
    for (const char* folder : applicationFolders) {
        dirs << clean(applicationDir + QLatin1String(folder));
    }
    for (const char* folder : workingFolders) {
        dirs << clean(workingDir + QLatin1String(folder));
    }
    return dirs;
}

void DocumentPluginManager::loadPluginsOnFirstUse()
{
    m_loadDeferred = true;
}

void DocumentPluginManager::loadDeferredPlugins() const
{
    if (m_loadDeferred) {
        // Loading is part of answering, so the questions stay const.
        const_cast<DocumentPluginManager*>(this)->loadPlugins();
    }
}

void DocumentPluginManager::loadPlugins()
{
    // Cleared before loading, so loadDeferredPlugins triggers at most one load and an explicit
    // call ends the deferral; calling again rescans the folders but skips files already accepted,
    // through loadPluginFile's check.
    m_loadDeferred = false;
    const QStringList dirs = pluginSearchDirs();
    const bool workingFolders = workingFolderPluginsEnabled();
    for (int i = 0; i < dirs.size(); ++i) {
        const QDir dir(dirs.at(i));
        if (!dir.exists()) {
            continue;
        }
        // From index kApplicationFolderCount on, the entries are working-folder ones: with four
        // application folders, index 4 ("/djvu_plugin") is the first gated by the variable.
        if (i >= kApplicationFolderCount && !workingFolders) {
            qInfo().noquote() << QStringLiteral("Skipped document plugin folder \"%1\": set %2=1 to load "
                                                "plugins from the working folder")
                                     .arg(dir.path(), QLatin1String(kWorkingFolderPluginsVariable));
            continue;
        }
        // Sorted, so that which plugin serves a shared extension does not depend on the file system.
        const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.suffix().compare(kPluginSuffix, Qt::CaseInsensitive) == 0) {
                loadPluginFile(entry.absoluteFilePath());
            }
        }
    }
}

void DocumentPluginManager::loadPluginFile(const QString& filePath)
{
    // The plugin loader keeps the canonical form of a path, so compare with that.
    const QString canonical = QFileInfo(filePath).canonicalFilePath();
    const QString& key = canonical.isEmpty() ? filePath : canonical;
    // Only accepted plugins are in m_pluginLoaders, so a file that failed or was refused is tried
    // again on a later call; canonical is empty for a missing file, which is then compared by the
    // path as given.
    const bool loaded = std::any_of(m_pluginLoaders.cbegin(), m_pluginLoaders.cend(),
                                    [&key](const auto& loader) { return loader->fileName() == key; });
    if (loaded) {
        return;
    }

    // A plugin refused after its code ran stays loaded (without its loader): unloading code whose
    // constructor failed halfway could leave calls into it behind, at exit for instance.
    const auto refuse = [&filePath] {
        qWarning().noquote() << QStringLiteral(
                                    "Refused document plugin \"%1\": it threw an exception while loading")
                                    .arg(filePath);
    };
    auto loader = std::make_unique<QPluginLoader>(filePath);
    QObject* root = nullptr;
    // instance() loads the library and constructs its root object, running the plugin's own code,
    // so it is the first call guarded.
    if (!callPlugin(filePath, "constructor", [&] { root = loader->instance(); })) {
        refuse();
        return;
    }
    if (!root) {
        qWarning().noquote() << QStringLiteral("Failed to load document plugin \"%1\": %2")
                                    .arg(filePath, loader->errorString());
        return;
    }

    auto* documentPlugin = qobject_cast<IDocumentPlugin*>(root);
    auto* widgetPlugin = qobject_cast<IDocumentWidgetPlugin*>(root);
    // A root implementing neither interface is unloaded at once; one implementing both goes into
    // both tables.
    if (!documentPlugin && !widgetPlugin) {
        qWarning().noquote()
            << QStringLiteral("Ignored document plugin \"%1\": unsupported plugin interface").arg(filePath);
        loader->unload();
        return;
    }
    QStringList documentExtensions;
    QStringList widgetExtensions;
    // Both lists are gathered before any table changes, so a throw from the second call leaves no
    // claim from the first behind.
    const bool declared = callPlugin(filePath, "supportedExtensions", [&] {
        if (documentPlugin) {
            documentExtensions = normalisedExtensions(documentPlugin->supportedExtensions());
        }
        if (widgetPlugin) {
            widgetExtensions = normalisedExtensions(widgetPlugin->supportedExtensions());
        }
    });
    if (!declared) {
        refuse();
        return;
    }
    // A plugin that declares an extension in both lists keeps both entries: the second takeOver
    // finds its own file and returns, so for ".wpd" both tables name this plugin.
    for (const QString& extension : std::as_const(documentExtensions)) {
        takeOver(extension, filePath);
        m_documentPlugins.insert(extension, {documentPlugin, filePath});
    }
    for (const QString& extension : std::as_const(widgetExtensions)) {
        takeOver(extension, filePath);
        m_widgetPlugins.insert(extension, {widgetPlugin, filePath});
    }
    // Stored only after every step succeeded, so the list holds exactly the accepted plugins, in
    // loading order.
    m_pluginLoaders.push_back(std::move(loader));
}

void DocumentPluginManager::takeOver(const QString& extension, const QString& pluginFile)
{
    // takeOver runs before every insert, so the two tables never name different files for one key,
    // and whichever table holds it gives the same owner.
    QString previous = m_documentPlugins.value(extension).file;
    if (previous.isEmpty()) {
        previous = m_widgetPlugins.value(extension).file;
    }
    if (previous.isEmpty() || previous == pluginFile) {
        return;
    }
    // Both tables lose the key, so a later plugin that only shows ".wpd" also ends an earlier
    // plugin's conversion of ".wpd", leaving no converter for it.
    m_documentPlugins.remove(extension);
    m_widgetPlugins.remove(extension);
    qInfo().noquote() << QStringLiteral("The document plugin \"%1\" takes \"%2\" over from \"%3\"")
                             .arg(pluginFile, extension, previous);
}

bool DocumentPluginManager::callPlugin(const QString& pluginFile, const char* call,
                                       const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        // what() is decoded with the local 8-bit codec; anything not derived from std::exception
        // is logged with a fixed text.
        logThrown(pluginFile, call, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        logThrown(pluginFile, call, QStringLiteral("not a standard exception"));
    }
    return false;
}

QString DocumentPluginManager::pluginFileFor(const QString& filePath) const
{
    loadDeferredPlugins();
    const QString key = extensionOf(filePath);
    const QString widgetFile = m_widgetPlugins.value(key).file;
    // Both tables name the same file for a key, so preferring the widget entry only matters when
    // the document table lacks the key.
    return widgetFile.isEmpty() ? m_documentPlugins.value(key).file : widgetFile;
}

QStringList DocumentPluginManager::loadedPluginFiles() const
{
    loadDeferredPlugins();
    QStringList files;
    for (const auto& loader : m_pluginLoaders) {
        files << loader->fileName();
    }
    return files;
}

QString DocumentPluginManager::extensionOf(const QString& filePath)
{
    // "/a/Notes.tar.WPD" gives ".wpd"; "README" or "file." give an empty key, which no table holds
    // because every stored key starts with a dot.
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

bool DocumentPluginManager::isNativePdf(const QString& filePath) const
{
    Q_UNUSED(filePath);
    return false;
}

bool DocumentPluginManager::isSupported(const QString& filePath) const
{
    loadDeferredPlugins();
    const QString key = extensionOf(filePath);
    return m_documentPlugins.contains(key) || m_widgetPlugins.contains(key);
}

bool DocumentPluginManager::isWidgetSupported(const QString& filePath) const
{
    loadDeferredPlugins();
    return m_widgetPlugins.contains(extensionOf(filePath));
}

IDocumentLoader* DocumentPluginManager::createLoader(const QString& filePath) const
{
    loadDeferredPlugins();
    // value() of a missing key is a Served with a null plugin, so ask returns null without calling
    // any plugin.
    const Served<IDocumentPlugin> served = m_documentPlugins.value(extensionOf(filePath));
    return ask<IDocumentLoader*>(served, "createLoader",
                                 [&](IDocumentPlugin* plugin) { return plugin->createLoader(filePath); });
}

QWidget* DocumentPluginManager::createWidget(const QString& filePath, QWidget* parent,
                                             IDocumentWidgetHost* host, QString* errorMessage) const
{
    loadDeferredPlugins();
    const Served<IDocumentWidgetPlugin> served = m_widgetPlugins.value(extensionOf(filePath));
    return ask<QWidget*>(served, "createWidget", [&](IDocumentWidgetPlugin* plugin) {
        return plugin->createWidget(filePath, parent, host, errorMessage);
    });
}

QWidget* DocumentPluginManager::createWidgetForExtension(const QString& extension, QWidget* parent,
                                                         IDocumentWidgetHost* host,
                                                         QString* errorMessage) const
{
    loadDeferredPlugins();
    // Normalised like a declared extension, so "WPD" and ".wpd" reach the same plugin; the empty
    // path asks for a widget that receives its file later through openFile.
    const Served<IDocumentWidgetPlugin> served = m_widgetPlugins.value(normalisedExtension(extension));
    return ask<QWidget*>(served, "createWidget", [&](IDocumentWidgetPlugin* plugin) {
        return plugin->createWidget(QString(), parent, host, errorMessage);
    });
}

IDocumentImageExporter* DocumentPluginManager::createImageExporter(const QString& sourcePath,
                                                                   const QString& outputDir,
                                                                   int imageLimit) const
{
    loadDeferredPlugins();
    const Served<IDocumentPlugin> served = m_documentPlugins.value(extensionOf(sourcePath));
    return ask<IDocumentImageExporter*>(served, "createImageExporter", [&](IDocumentPlugin* plugin) {
        return plugin->createImageExporter(sourcePath, outputDir, imageLimit);
    });
}

bool DocumentPluginManager::widgetSupportsDocumentToolbar(const QString& filePath) const
{
    loadDeferredPlugins();
    const Served<IDocumentWidgetPlugin> served = m_widgetPlugins.value(extensionOf(filePath));
    return ask<bool>(served, "supportsDocumentToolbar", [&](IDocumentWidgetPlugin* plugin) {
        return plugin->supportsDocumentToolbar(filePath);
    });
}

bool DocumentPluginManager::widgetSupportsBookmarks(const QString& filePath) const
{
    loadDeferredPlugins();
    const Served<IDocumentWidgetPlugin> served = m_widgetPlugins.value(extensionOf(filePath));
    return ask<bool>(served, "supportsBookmarks",
                     [&](IDocumentWidgetPlugin* plugin) { return plugin->supportsBookmarks(filePath); });
}

bool DocumentPluginManager::canExportEmbeddedImages(const QString& filePath) const
{
    loadDeferredPlugins();
    const Served<IDocumentPlugin> served = m_documentPlugins.value(extensionOf(filePath));
    return ask<bool>(served, "canExportEmbeddedImages",
                     [&](IDocumentPlugin* plugin) { return plugin->canExportEmbeddedImages(filePath); });
}

QStringList DocumentPluginManager::supportedExtensions() const
{
    loadDeferredPlugins();
    // A key in both tables appears once; sorting makes the order independent of hash order.
    QStringList extensions = m_documentPlugins.keys();
    for (auto it = m_widgetPlugins.cbegin(); it != m_widgetPlugins.cend(); ++it) {
        if (!m_documentPlugins.contains(it.key())) {
            extensions << it.key();
        }
    }
    extensions.sort();
    return extensions;
}

QString DocumentPluginManager::openFileFilter() const
{
    QStringList patterns;
    const QStringList extensions = supportedExtensions();
    for (const QString& extension : extensions) {
        patterns << QLatin1Char('*') + extension;
    }
    // With ".pdf" and ".wpd" loaded this yields "Supported Documents (*.pdf *.wpd);;All Files
    // (*)"; with none, the first filter has empty parentheses.
    return tr("Supported Documents (%1)").arg(patterns.join(QLatin1Char(' '))) + QStringLiteral(";;") +
           tr("All Files (*)");
}
