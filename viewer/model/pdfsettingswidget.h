#ifndef VELLUM_PDFSETTINGSWIDGET_H
#define VELLUM_PDFSETTINGSWIDGET_H

#include "settingswidget.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QSettings;

namespace vellum {

// The settings page of the PDF backend store: antialiasing, text antialiasing, text hinting and the
// render backend.
class PdfSettingsWidget : public SettingsWidget
{
    Q_OBJECT

public:
    // settings is not owned and must outlive the page.
    PdfSettingsWidget(QSettings* settings, QWidget* parent = nullptr);

    void accept() override;
    void reset() override;

private:
    QSettings* m_settings;
    QFormLayout* m_layout;
    QCheckBox* m_antialiasingCheckBox;
    QCheckBox* m_textAntialiasingCheckBox;
    QCheckBox* m_textHintingCheckBox;
    QComboBox* m_backendComboBox;
};

} // namespace vellum

#endif // VELLUM_PDFSETTINGSWIDGET_H
