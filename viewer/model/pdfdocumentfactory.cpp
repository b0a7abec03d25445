#include "pdfdocumentfactory.h"

#include "pdfloader.h"
#include "pdfsettingswidget.h"

#include <QCoreApplication>
#include <QSettings>

namespace vellum {

PdfDocumentFactory* PdfDocumentFactory::s_instance = nullptr;

namespace {

const QString kStoreOrganization = QStringLiteral("vellum");
const QString kStoreApplication = QStringLiteral("pdf-plugin");

} // namespace

PdfDocumentFactory::PdfDocumentFactory(QObject* parent)
    : QObject(parent), m_settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                kStoreOrganization, kStoreApplication, this))
{
}

PdfDocumentFactory* PdfDocumentFactory::instance()
{
    if (s_instance == nullptr) {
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
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kStoreOrganization,
                             kStoreApplication);
    return Model::loadPdfDocument(filePath, settings);
}

SettingsWidget* PdfDocumentFactory::createSettingsWidget(QWidget* parent) const
{
    return new PdfSettingsWidget(m_settings, parent);
}

} // namespace vellum
