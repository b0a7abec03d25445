#ifndef IDOCUMENTPLUGIN_H
#define IDOCUMENTPLUGIN_H

#include <QString>
#include <QStringList>
#include <QtPlugin>

class IDocumentImageExporter;
class IDocumentLoader;

// Implemented by the root object of a converting plugin: it turns files of its formats into PDF.
// Jobs it returns are new, not started, and belong to the caller.
class IDocumentPlugin
{
public:
    virtual ~IDocumentPlugin() = default;

    // In any case, with or without a leading dot; the host normalises them.
    virtual QStringList supportedExtensions() const = 0;
    // Null when the plugin cannot convert this file.
    virtual IDocumentLoader* createLoader(const QString& filePath) = 0;
    virtual bool canExportEmbeddedImages(const QString& filePath) const = 0;
    // An image limit of -1 means no limit; the output folder need not exist yet. Null on failure.
    virtual IDocumentImageExporter* createImageExporter(const QString& sourcePath, const QString& outputDir,
                                                        int imageLimit) = 0;
};

#define IDocumentPlugin_iid "com.example.reader.IDocumentPlugin/1.1"
Q_DECLARE_INTERFACE(IDocumentPlugin, IDocumentPlugin_iid)

#endif // IDOCUMENTPLUGIN_H
