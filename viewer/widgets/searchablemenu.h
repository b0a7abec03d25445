#ifndef VELLUM_SEARCHABLEMENU_H
#define VELLUM_SEARCHABLEMENU_H

#include "tooltipmenu.h"

namespace vellum {

// While searchable, typing narrows the entries that carry data to those whose text contains what
// was typed; the search starts afresh each time the menu is shown.
class SearchableMenu : public ToolTipMenu
{
    Q_OBJECT

public:
    explicit SearchableMenu(const QString& title, QWidget* parent = nullptr);

    bool isSearchable() const;
    void setSearchable(bool searchable);

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_searchable = false;
    QString m_searchText;
};

} // namespace vellum

#endif // VELLUM_SEARCHABLEMENU_H
