#ifndef VELLUM_PDFPLUGIN_H
#define VELLUM_PDFPLUGIN_H

#include "plugin.h"

#include <QObject>

class QSettings;

namespace vellum {

// The PDF backend offered through the plugin interface, with a backend store of its own (same
// organization and application as the factory's).
class PdfPlugin : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)

public:
    explicit PdfPlugin(QObject* parent = nullptr);

    Model::Document* loadDocument(const QString& filePath) const override;
    SettingsWidget* createSettingsWidget(QWidget* parent) const override;

private:
    QSettings* m_settings; // child of this object
};

} // namespace vellum

#endif // VELLUM_PDFPLUGIN_H
