#ifndef VELLUM_PDFDOCUMENTFACTORY_H
#define VELLUM_PDFDOCUMENTFACTORY_H

#include <QObject>
#include <QStringList>

class QSettings;
class QWidget;

namespace vellum {

namespace Model {
class Document;
}

class SettingsWidget;

// The one entry through which the viewer opens PDF files, with the backend settings store
// (organization "vellum", application "pdf-plugin"). GUI thread only but for loadDocumentOnAnyThread;
// the documents it returns may be used from any thread.
class PdfDocumentFactory : public QObject
{
    Q_OBJECT

public:
    // Created on first use with the application object as parent.
    static PdfDocumentFactory* instance();

    static QStringList openFilter();

    // A new document owned by the caller, or null when the file cannot be read as PDF. A file that needs
    // a password gives a locked document. The store is read at every call, so documents already open keep
    // the render settings they were loaded with.
    Model::Document* loadDocument(const QString& filePath) const;
    // The same from any thread, with a store object of its own: a large or broken file takes long.
    static Model::Document* loadDocumentOnAnyThread(const QString& filePath);

    // A new settings page over the store.
    SettingsWidget* createSettingsWidget(QWidget* parent) const;

private:
    explicit PdfDocumentFactory(QObject* parent);

    static PdfDocumentFactory* s_instance;

    QSettings* m_settings; // child of this object
};

} // namespace vellum

#endif // VELLUM_PDFDOCUMENTFACTORY_H
