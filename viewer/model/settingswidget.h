#ifndef VELLUM_SETTINGSWIDGET_H
#define VELLUM_SETTINGSWIDGET_H

#include <QWidget>

namespace vellum {

// A page of backend settings.
class SettingsWidget : public QWidget
{
    Q_OBJECT

public:
    ~SettingsWidget() override;

    // Stores the values shown.
    virtual void accept() = 0;
    // Shows the defaults without storing them.
    virtual void reset() = 0;

protected:
    explicit SettingsWidget(QWidget* parent = nullptr);
};

} // namespace vellum

#endif // VELLUM_SETTINGSWIDGET_H
