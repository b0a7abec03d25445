/*
 * Opens PDF files through the shared loader, passing it a settings store each time. On the GUI
 * thread that store is the factory's own child store; loads from other threads make their own
 * store and drop it when the call returns.
 */
#include "pdfdocumentfactory.h"

#include "pdfloader.h"
#include "pdfsettingswidget.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

namespace vellum {

PdfDocumentFactory* PdfDocumentFactory::s_instance = nullptr;

PdfDocumentFactory::PdfDocumentFactory(QObject* parent)
    : QObject(parent), m_settings(Model::openBackendStore(this))
{
}

PdfDocumentFactory* PdfDocumentFactory::instance()
{
    if (s_instance == nullptr) {
        // The factory lives as long as the application object and is deleted with it.
        s_instance = new PdfDocumentFactory(QCoreApplication::instance());
    }
    return s_instance;
}

QStringList PdfDocumentFactory::openFilter()
{
    return QStringList() << tr("PDF files (*.pdf *.PDF)");
}

Model::Document* PdfDocumentFactory::loadDocument(const QString& filePath) const
{
    return Model::loadPdfDocument(filePath, *m_settings);
}

Model::Document* PdfDocumentFactory::loadDocumentOnAnyThread(const QString& filePath)
{
    // This store has no parent and is deleted when the load returns, so this path touches no
    // object that belongs to the GUI thread's factory.
    const std::unique_ptr<const QSettings> settings(Model::openBackendStore(nullptr));
    return Model::loadPdfDocument(filePath, *settings);
}

SettingsWidget* PdfDocumentFactory::createSettingsWidget(QWidget* parent) const
{
    return new PdfSettingsWidget(m_settings, parent);
}

} // namespace vellum
