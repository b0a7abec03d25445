/*
 * Builds a form page showing the PDF backend's four rendering settings, read from a store it does
 * not own. accept() writes the controls back to that store, and reset() puts the controls back to
 * their defaults without saving them.
 */
#include "pdfsettingswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSettings>

#include <algorithm>

namespace vellum {

namespace {

// The constructor reads and accept() writes through these same keys, so both always touch the same
// entries.
const QString kAntialiasingKey = QStringLiteral("antialiasing");
const QString kTextAntialiasingKey = QStringLiteral("textAntialiasing");
const QString kTextHintingKey = QStringLiteral("textHinting");
const QString kBackendKey = QStringLiteral("backend");

} // namespace

PdfSettingsWidget::PdfSettingsWidget(QSettings* settings, QWidget* parent)
    : SettingsWidget(parent), m_settings(settings), m_layout(new QFormLayout(this))
{
    m_antialiasingCheckBox = new QCheckBox(this);
    // The fallbacks here (on, on, off, first backend) are the values reset() restores, so change
    // both together.
    m_antialiasingCheckBox->setChecked(m_settings->value(kAntialiasingKey, true).toBool());
    m_layout->addRow(tr("Antialiasing:"), m_antialiasingCheckBox);

    m_textAntialiasingCheckBox = new QCheckBox(this);
    m_textAntialiasingCheckBox->setChecked(m_settings->value(kTextAntialiasingKey, true).toBool());
    m_layout->addRow(tr("Text antialiasing:"), m_textAntialiasingCheckBox);

    m_textHintingCheckBox = new QCheckBox(this);
    m_textHintingCheckBox->setChecked(m_settings->value(kTextHintingKey, false).toBool());
    m_layout->addRow(tr("Text hinting:"), m_textHintingCheckBox);

    m_backendComboBox = new QComboBox(this);
    m_backendComboBox->addItem(tr("Splash"));
    const int backend = m_settings->value(kBackendKey, 0).toInt();
    // Only one backend item exists, so any stored index, such as 3 or -1, is clamped to 0 to keep
    // an existing item selected.
    m_backendComboBox->setCurrentIndex(std::clamp(backend, 0, m_backendComboBox->count() - 1));
    m_layout->addRow(tr("Backend:"), m_backendComboBox);
}

void PdfSettingsWidget::accept()
{
    // The store changes only here, so closing the page without accepting leaves the saved settings
    // as they were.
    m_settings->setValue(kAntialiasingKey, m_antialiasingCheckBox->isChecked());
    m_settings->setValue(kTextAntialiasingKey, m_textAntialiasingCheckBox->isChecked());
    m_settings->setValue(kTextHintingKey, m_textHintingCheckBox->isChecked());
    // The index itself is stored, so the order of the combo box items is part of the saved format.
    m_settings->setValue(kBackendKey, m_backendComboBox->currentIndex());
}

void PdfSettingsWidget::reset()
{
    // This changes only the controls; the defaults reach the store only if accept() follows.
    m_antialiasingCheckBox->setChecked(true);
    m_textAntialiasingCheckBox->setChecked(true);
    m_textHintingCheckBox->setChecked(false);
    m_backendComboBox->setCurrentIndex(0);
}

} // namespace vellum
