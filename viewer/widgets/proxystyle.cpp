/*
 * Answers the menu-scrolling hint with 1 while the flag is set, and passes every other hint, and
 * that one while the flag is clear, to the wrapped style.
 */
#include "proxystyle.h"

namespace vellum {

ProxyStyle::ProxyStyle() : QProxyStyle() {}

bool ProxyStyle::scrollableMenus() const
{
    return m_scrollableMenus;
}

void ProxyStyle::setScrollableMenus(bool scrollableMenus)
{
    m_scrollableMenus = scrollableMenus;
}

int ProxyStyle::styleHint(QStyle::StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    if (m_scrollableMenus && hint == QStyle::SH_Menu_Scrollable) {
        return 1;
    }

    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace vellum
