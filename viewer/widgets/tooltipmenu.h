#ifndef VELLUM_TOOLTIPMENU_H
#define VELLUM_TOOLTIPMENU_H

#include <QMenu>

namespace vellum {

// A menu that shows the tool tip of its active action, for actions that carry data.
class ToolTipMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ToolTipMenu(QWidget* parent = nullptr);
    explicit ToolTipMenu(const QString& title, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace vellum

#endif // VELLUM_TOOLTIPMENU_H
