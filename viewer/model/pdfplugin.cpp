/*
 * Offers the PDF backend through the plugin interface, owning a settings store created at
 * construction and sharing it with the loader and each settings page.
 */
#include "pdfplugin.h"

#include "pdfloader.h"
#include "pdfsettingswidget.h"

namespace vellum {

PdfPlugin::PdfPlugin(QObject* parent) : QObject(parent), m_settings(Model::openBackendStore(this))
{
    setObjectName(QStringLiteral("PdfPlugin"));
}

Model::Document* PdfPlugin::loadDocument(const QString& filePath) const
{
    return Model::loadPdfDocument(filePath, *m_settings);
}

SettingsWidget* PdfPlugin::createSettingsWidget(QWidget* parent) const
{
    return new PdfSettingsWidget(m_settings, parent);
}

} // namespace vellum
