/*
 * Checks that ProxyStyle wraps the application's default style and, while scrollable menus are
 * switched on, answers SH_Menu_Scrollable with 1 and passes every other tested hint through to the
 * base style.
 */
#include "widgets/proxystyle.h"

#include <QApplication>
#include <QTest>

using vellum::ProxyStyle;

class TestProxyStyle : public QObject
{
    Q_OBJECT

private slots:
    void scrollableMenusAnswersOnlyThatHint()
    {
        ProxyStyle style;
        QVERIFY(!style.scrollableMenus());
        QVERIFY(style.baseStyle() != nullptr);
        const QStyle* base = style.baseStyle();

        // The test means something only where the base style does not scroll menus itself.
        QCOMPARE(base->styleHint(QStyle::SH_Menu_Scrollable), 0);
        // Switched off, which is the default, the proxy gives the base style's 0.
        QCOMPARE(style.styleHint(QStyle::SH_Menu_Scrollable), 0);

        style.setScrollableMenus(true);
        QVERIFY(style.scrollableMenus());
        QCOMPARE(style.styleHint(QStyle::SH_Menu_Scrollable), 1);
        for (QStyle::StyleHint hint :
             {QStyle::SH_Menu_SubMenuPopupDelay, QStyle::SH_Menu_AllowActiveAndDisabled,
              QStyle::SH_ToolTip_WakeUpDelay, QStyle::SH_ComboBox_Popup}) {
            // A sample of other hints, menu hints among them, must be unaffected by the switch.
            QCOMPARE(style.styleHint(hint), base->styleHint(hint));
        }

        style.setScrollableMenus(false);
        QCOMPARE(style.styleHint(QStyle::SH_Menu_Scrollable), 0);
    }

    void isTheDefaultStyle()
    {
        ProxyStyle style;
        // Comparing names lets the check hold whether or not the base is the same object as the
        // application style.
        QCOMPARE(style.baseStyle()->name(), QApplication::style()->name());
    }
};

QTEST_MAIN(TestProxyStyle)
#include "tst_proxystyle.moc"
