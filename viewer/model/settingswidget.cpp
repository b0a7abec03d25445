/*
 * Gives the abstract settings page its parent-passing constructor and its default destructor.
 */
#include "settingswidget.h"

namespace vellum {

SettingsWidget::SettingsWidget(QWidget* parent) : QWidget(parent) {}

SettingsWidget::~SettingsWidget() = default;

} // namespace vellum
