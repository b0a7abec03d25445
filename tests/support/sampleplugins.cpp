/*
 * Builds paths to the sample plugins and the probe program from compile-time macros. PluginBundle
 * makes a temporary folder shaped like the installed program, so tests can put plugins where the
 * program looks for them. The constructor creates the folders, and isValid() checks both the
 * temporary folder and that the document plugin folder exists. install() and writeFile() return an
 * empty string on failure instead of a path.
 */
#include "sampleplugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace leaftest {

QString pluginSuffix()
{
    return QStringLiteral(LEAF_PLUGIN_SUFFIX);
}

QString samplePlugin(const QString& name)
{
    return QStringLiteral(LEAF_SAMPLE_PLUGINS_DIR "/") + name + pluginSuffix();
}

QString pluginProbe()
{
    return QStringLiteral(LEAF_PLUGIN_PROBE);
}

PluginBundle::PluginBundle()
{
    const QDir contents(contentsDir());
    for (const char* folder : {"MacOS", "PlugIns/document", "Frameworks", "Resources"}) {
        // The results of mkpath are not checked here; isValid() looks at the plugin folder
        // afterwards.
        contents.mkpath(QLatin1String(folder));
    }
}

bool PluginBundle::isValid() const
{
    return m_dir.isValid() && QFileInfo(documentPluginDir()).isDir();
}

QString PluginBundle::contentsDir() const
{
    return m_dir.filePath(QStringLiteral("Leaf Sight.app/Contents"));
}

QString PluginBundle::executableDir() const
{
    return contentsDir() + QStringLiteral("/MacOS");
}

QString PluginBundle::documentPluginDir() const
{
    return contentsDir() + QStringLiteral("/PlugIns/document");
}

QString PluginBundle::outsidePath(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString PluginBundle::install(const QString& plugin, const QString& folder, const QString& fileName) const
{
    const QString source = samplePlugin(plugin);
    const QString target =
        QDir(folder).filePath(fileName.isEmpty() ? QFileInfo(source).fileName() : fileName);
    // QFile::copy does not overwrite, so install() fails when the target already exists.
    if (!QDir().mkpath(folder) || !QFile::copy(source, target)) {
        return QString();
    }
    return target;
}

QString PluginBundle::writeFile(const QString& path, const QByteArray& content) const
{
    QFile file(path);
    // A short write also counts as a failure.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(content) != content.size()) {
        return QString();
    }
    return path;
}

} // namespace leaftest
