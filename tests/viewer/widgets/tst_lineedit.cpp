/*
 * Checks that a vellum::LineEdit selects its whole text on any single click, wherever the click
 * lands, and that a vellum::ComboBox is editable through such a LineEdit, which it parents itself.
 * Each test shows its widget and waits for it to be exposed before clicking, so the click lands on
 * a laid-out, visible widget.
 */
#include "widgets/combobox.h"
#include "widgets/lineedit.h"

#include <QTest>

using vellum::ComboBox;
using vellum::LineEdit;

class TestLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void everyClickSelectsEverything()
    {
        LineEdit edit;
        edit.setText(QStringLiteral("hello world"));
        edit.resize(200, 30);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));

        // A click alone would place the cursor; a double click would select one word.
        QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, edit.height() / 2));
        QCOMPARE(edit.selectedText(), QStringLiteral("hello world"));
        // Deselecting first means the next comparison passes only if the click at the left edge
        // selects the text again by itself.
        edit.deselect();
        QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(5, edit.height() / 2));
        QCOMPARE(edit.selectedText(), QStringLiteral("hello world"));
    }

    void comboBoxEditsThroughALineEdit()
    {
        ComboBox combo;
        QVERIFY(combo.isEditable());
        QVERIFY(qobject_cast<LineEdit*>(combo.lineEdit()) != nullptr);
        QCOMPARE(combo.lineEdit()->parent(), &combo);

        combo.addItem(QStringLiteral("150 %"));
        combo.resize(200, 30);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // Any existing selection is cleared, so that only the click can produce the selected text
        // checked below.
        combo.lineEdit()->deselect();
        QTest::mouseClick(combo.lineEdit(), Qt::LeftButton, {}, QPoint(5, combo.lineEdit()->height() / 2));
        QCOMPARE(combo.lineEdit()->selectedText(), QStringLiteral("150 %"));
    }
};

QTEST_MAIN(TestLineEdit)
#include "tst_lineedit.moc"
