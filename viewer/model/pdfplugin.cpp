#include "pdfplugin.h"

#include "pdfloader.h"
#include "pdfsettingswidget.h"

#include <QSettings>

namespace vellum {

PdfPlugin::PdfPlugin(QObject* parent)
    : QObject(parent), m_settings(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("vellum"), QStringLiteral("pdf-plugin"), this))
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
