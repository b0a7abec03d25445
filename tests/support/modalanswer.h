#ifndef LEAF_TEST_MODALANSWER_H
#define LEAF_TEST_MODALANSWER_H

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace leaftest {

// Answers the next modal dialog of the kind Dialog while it runs its own event loop: looks for the
// application's modal widget every 10 ms and hands the first one of that kind to answer. The looking
// ends with the answer or with this object.
template <typename Dialog = QWidget> class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void(Dialog* dialog)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            m_timer.stop();
            m_answer(dialog);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    std::function<void(Dialog*)> m_answer;
};

} // namespace leaftest

#endif // LEAF_TEST_MODALANSWER_H
