#ifndef LEAF_TEST_MENUANSWER_H
#define LEAF_TEST_MENUANSWER_H

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace leaftest {

// Answers the next popup menu while it runs its own event loop: records its visible actions and triggers
// the one named (by its text), or closes it. A menu that never opens leaves shown false.
class MenuAnswer : public QObject
{
public:
    explicit MenuAnswer(const QString& choice, std::function<void()> whileOpen = {})
        : m_choice(choice), m_whileOpen(std::move(whileOpen))
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &MenuAnswer::answer);
        m_timer.start();
    }

    bool shown = false;
    QStringList visibleActions;

private:
    void answer()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        m_timer.stop();
        shown = true;
        QAction* chosen = nullptr;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (action->isVisible()) {
                visibleActions.append(action->text());
                if (action->text() == m_choice) {
                    chosen = action;
                }
            }
        }
        if (m_whileOpen) {
            m_whileOpen();
        }
        if (chosen != nullptr) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    }

    QTimer m_timer;
    QString m_choice;
    std::function<void()> m_whileOpen;
};

} // namespace leaftest

#endif // LEAF_TEST_MENUANSWER_H
