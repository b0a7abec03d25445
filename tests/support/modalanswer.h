#ifndef LEAF_TEST_MODALANSWER_H
#define LEAF_TEST_MODALANSWER_H

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace leaftest {

// Answers the next modal dialog of the kind Dialog while it runs its own event loop: looks for the
// application's modal widget every 10 ms and hands the first one of that kind to answer, and hands it
// over again while it stays up after an answer. A dialog that refuses kMaxAnswers answers fails the test
// and is closed, so that no test waits on it for good. The looking ends once the answered dialog is gone,
// or with this object.
template <typename Dialog = QWidget> class ModalAnswer : public QObject
{
public:
    static constexpr int kMaxAnswers = 20;

    explicit ModalAnswer(std::function<void(Dialog* dialog)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }

private:
    void look()
    {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || (m_answered != nullptr && m_answered != dialog)) {
            return;
        }
        // An answer may run a nested event loop (a question of the dialog's own); no second answer goes
        // to the dialog meanwhile.
        m_timer.stop();
        m_answered = dialog;
        m_answer(dialog);
        if (m_answered.isNull() || !m_answered->isVisible()) {
            return;
        }
        if (++m_refused < kMaxAnswers) {
            m_timer.start();
            return;
        }
        QTest::qFail(qPrintable(QStringLiteral("the modal %1 stayed up after %2 answers")
                                    .arg(QString::fromLatin1(m_answered->metaObject()->className()))
                                    .arg(kMaxAnswers)),
                     __FILE__, __LINE__);
        if (auto* asDialog = qobject_cast<QDialog*>(m_answered.data())) {
            asDialog->reject();
        } else {
            m_answered->close();
        }
    }

    QTimer m_timer;
    std::function<void(Dialog*)> m_answer;
    QPointer<QWidget> m_answered;
    int m_refused = 0;
};

// Types name into a file dialog's name box, as the user does, and accepts it. QFileDialog::selectFile()
// leaves that box alone while it has the keyboard focus, which it has once the dialog's window is active:
// accept() then takes the folder shown for the choice and only enters it.
inline void typeAndAccept(QFileDialog* dialog, const QString& name)
{
    if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        box->setText(name);
    } else {
        dialog->selectFile(name);
    }
    // QFileDialog makes its accept() protected.
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace leaftest

#endif // LEAF_TEST_MODALANSWER_H
