#ifndef LEAF_TEST_FINDBUTTON_H
#define LEAF_TEST_FINDBUTTON_H

#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace leaftest {

// The first push button among the widget's children, at any depth, that says text; null when none does.
inline QPushButton* buttonWithText(const QWidget* widget, const QString& text)
{
    const QList<QPushButton*> buttons = widget->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// What the labels among the widget's children, at any depth, say.
inline QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    const QList<QLabel*> labels = widget->findChildren<QLabel*>();
    for (const QLabel* label : labels) {
        texts << label->text();
    }
    return texts;
}

} // namespace leaftest

#endif // LEAF_TEST_FINDBUTTON_H
