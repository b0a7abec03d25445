#ifndef LEAF_TEST_SAMPLEPLUGINS_H
#define LEAF_TEST_SAMPLEPLUGINS_H

#include <QString>
#include <QTemporaryDir>

namespace leaftest {

// The sample document plugins of tests/plugins, as built: "sample_converter", "sample_widget",
// "sample_both", "sample_neither", "sample_pdf" (hands a ".pdf" file on as it is), "sample_throwing" and
// "sample_throwing_widget" (throw from the call that LEAF_SAMPLE_THROW names).
QString samplePlugin(const QString& name);
// The platform's plugin file suffix, with its dot.
QString pluginSuffix();
// The small program built like LeafSight that converts one file through the plugins it finds.
QString pluginProbe();

// A temporary folder laid out like the installed program:
// "Leaf Sight.app/Contents/{MacOS,PlugIns/document,Frameworks,Resources}".
class PluginBundle
{
public:
    PluginBundle();

    bool isValid() const;
    QString contentsDir() const;
    QString executableDir() const;     // Contents/MacOS
    QString documentPluginDir() const; // Contents/PlugIns/document: where users put plugins
    // A path inside the temporary folder, next to the bundle.
    QString outsidePath(const QString& relative) const;

    // Copies a sample plugin into folder (made if missing) under fileName, by default the built
    // file's name. Returns the copy's path, or an empty text on failure.
    QString install(const QString& plugin, const QString& folder, const QString& fileName = QString()) const;
    // Writes a text file (made with its folder); returns its path, or an empty text on failure.
    QString writeFile(const QString& path, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
};

} // namespace leaftest

#endif // LEAF_TEST_SAMPLEPLUGINS_H
