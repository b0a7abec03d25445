#ifndef VELLUM_PROXYSTYLE_H
#define VELLUM_PROXYSTYLE_H

#include <QProxyStyle>

namespace vellum {

// The default style, except that menus taller than the screen may be made to scroll.
class ProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ProxyStyle();

    bool scrollableMenus() const;
    void setScrollableMenus(bool scrollableMenus);

    int styleHint(QStyle::StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr, QStyleHintReturn* returnData = nullptr) const override;

private:
    bool m_scrollableMenus = false;
};

} // namespace vellum

#endif // VELLUM_PROXYSTYLE_H
