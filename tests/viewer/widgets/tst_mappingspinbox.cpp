/*
 * Exercises MappingSpinBox, a spin box that asks a TextValueMapper to turn values into text and
 * back, and shows or parses plain numbers when the mapper leaves ok false. RomanMapper maps 1 to 5
 * and counts its live instances in s_liveMappers, so cleanup can check after every test that the
 * spin box, or the getMappedNumber prompt, deleted the mapper it was handed. The tests cover typed
 * round trips, the clearing of ok before each call, stepping, returnPressed, click selection, and
 * the modal getMappedNumber prompt, whose dialog is handled through a ModalAnswer callback.
 */
#include "widgets/mappingspinbox.h"

#include "modalanswer.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using vellum::MappingSpinBox;

namespace {

// Raised and lowered by RomanMapper's constructor and destructor; a nonzero count at cleanup means
// a mapper outlived its owner.
int s_liveMappers = 0;

// Roman numerals for 1 to 5 (as page labels of a preface); other values are left to the spin box.
class RomanMapper : public MappingSpinBox::TextValueMapper
{
public:
    RomanMapper() { ++s_liveMappers; }
    ~RomanMapper() override { --s_liveMappers; }

    // Outside 1 to 5, ok is left untouched, so the spin box shows its own number text; the
    // fallback rows of textRoundTrips expect the returned string to be ignored.
    QString textFromValue(int value, bool& ok) const override
    {
        if (value >= 1 && value <= kNumerals.size()) {
            ok = true;
            return kNumerals.at(value - 1);
        }
        return QStringLiteral("unused");
    }

    int valueFromText(const QString& text, bool& ok) const override
    {
        // Trimming and lowering lets " IV " map to 4; for any other text indexOf gives -1, ok
        // stays untouched and the spin box is expected to parse the text as a number.
        const int index = kNumerals.indexOf(text.trimmed().toLower());
        if (index != -1) {
            ok = true;
            return index + 1;
        }
        return -1000;
    }

private:
    // A numeral's index plus one is its value, so "i" is 1 and "v" is 5, and the list size bounds
    // the mapped range.
    const QStringList kNumerals{QStringLiteral("i"), QStringLiteral("ii"), QStringLiteral("iii"),
                                QStringLiteral("iv"), QStringLiteral("v")};
};

// Claims every conversion only if the spin box did not clear ok before the call.
class CarelessMapper : public MappingSpinBox::TextValueMapper
{
public:
    QString textFromValue(int, bool&) const override { return QStringLiteral("careless"); }
    int valueFromText(const QString&, bool&) const override { return -1000; }
};

// Returns the first QLineEdit child found, which in these tests is the spin box's editor.
QLineEdit* editOf(QWidget& spinBox)
{
    return spinBox.findChild<QLineEdit*>();
}

} // namespace

class TestMappingSpinBox : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, so each must leave no RomanMapper alive.
    void cleanup() { QCOMPARE(s_liveMappers, 0); }

    void textRoundTrips_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("mapped first") << 1 << QStringLiteral("i");
        QTest::newRow("mapped last") << 5 << QStringLiteral("v");
        // 6 lies past the mapper's range, so the spin box shows its own decimal text.
        QTest::newRow("fallback") << 6 << QStringLiteral("6");
        QTest::newRow("fallback large") << 1234 << QStringLiteral("1234");
    }

    void textRoundTrips()
    {
        QFETCH(int, value);
        QFETCH(QString, text);

        MappingSpinBox spinBox(new RomanMapper);
        spinBox.setRange(1, 10000);
        spinBox.setValue(value);
        QCOMPARE(spinBox.text(), text);

        // Typed back in, the text gives the same value.
        spinBox.setValue(value == 1 ? 2 : 1);
        // Moving to another value first means the final comparison proves the typed text set it;
        // selecting everything makes the keys replace the text instead of inserting into it.
        editOf(spinBox)->selectAll();
        QTest::keyClicks(&spinBox, text);
        QTest::keyClick(&spinBox, Qt::Key_Return);
        QCOMPARE(spinBox.value(), value);
        QCOMPARE(spinBox.text(), text);
    }

    void anyTextMayBeTyped()
    {
        MappingSpinBox spinBox(new RomanMapper);
        spinBox.setRange(1, 100);
        editOf(spinBox)->selectAll();
        // "?" is neither a numeral nor a digit, yet the editor keeps the whole typed string.
        QTest::keyClicks(&spinBox, QStringLiteral("iv?x"));
        QCOMPARE(editOf(spinBox)->text(), QStringLiteral("iv?x"));
    }

    void okIsClearedBeforeEachCall()
    {
        // CarelessMapper never sets ok, so the plain text "42" appears only if ok starts out false
        // on each call.
        MappingSpinBox spinBox(new CarelessMapper);
        spinBox.setRange(0, 100);
        spinBox.setValue(42);
        QCOMPARE(spinBox.text(), QStringLiteral("42"));

        editOf(spinBox)->selectAll();
        QTest::keyClicks(&spinBox, QStringLiteral("17"));
        QTest::keyClick(&spinBox, Qt::Key_Return);
        // 17 shows that valueFromText's -1000 was discarded and the text parsed as a number.
        QCOMPARE(spinBox.value(), 17);
    }

    void stepsWalkThroughMappedTexts()
    {
        MappingSpinBox spinBox(new RomanMapper);
        spinBox.setRange(1, 10);
        spinBox.setValue(4);
        // Stepping up from 4 gives 5, shown as "v", and then 6, past the mapped range, shown as
        // "6".
        QTest::keyClick(&spinBox, Qt::Key_Up);
        QCOMPARE(spinBox.text(), QStringLiteral("v"));
        QTest::keyClick(&spinBox, Qt::Key_Up);
        QCOMPARE(spinBox.text(), QStringLiteral("6"));
    }

    void returnIsReported_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("emitted");

        // Both the main and the keypad return keys emit once; Up and Escape emit nothing.
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
    }

    void returnIsReported()
    {
        QFETCH(int, key);
        QFETCH(int, emitted);

        MappingSpinBox spinBox(new RomanMapper);
        QSignalSpy spy(&spinBox, &vellum::MappingSpinBox::returnPressed);
        QTest::keyClick(&spinBox, Qt::Key(key));
        QCOMPARE(spy.count(), emitted);
    }

    void clickSelectsTheWholeText()
    {
        MappingSpinBox spinBox(new RomanMapper);
        spinBox.setRange(1, 10);
        spinBox.setValue(3);
        spinBox.resize(120, 30);
        spinBox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spinBox));
        QLineEdit* edit = editOf(spinBox);
        // The editor is expected to be a vellum::LineEdit, whose click selection the rest of the
        // test relies on.
        QCOMPARE(edit->metaObject()->className(), "vellum::LineEdit");
        // Deselecting first leaves the click as the only source of the selected "iii".
        edit->deselect();

        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
        QCOMPARE(edit->selectedText(), QStringLiteral("iii"));
    }

    void destructorDeletesTheMapper()
    {
        // Heap allocation makes the point of deletion explicit, so the count can be checked just
        // before and just after it.
        auto* spinBox = new MappingSpinBox(new RomanMapper);
        QCOMPARE(s_liveMappers, 1);
        delete spinBox;
        QCOMPARE(s_liveMappers, 0);
    }

    void dialogReturnsTheChosenValue()
    {
        QWidget parent;
        QString title;
        QString caption;
        QString shownText;
        QString selectedText;
        int minimum = 0;
        int maximum = 0;

        // The callback copies the dialog's state into locals captured by reference; a failing
        // QVERIFY or QCOMPARE inside it only returns from the lambda, so the real checks follow
        // after getMappedNumber returns.
        const leaftest::ModalAnswer<QDialog> answer([&](QDialog* dialog) {
            title = dialog->windowTitle();
            // findChild takes the first QLabel, which is expected to be the caption.
            caption = dialog->findChild<QLabel*>()->text();
            auto* spinBox = dialog->findChild<MappingSpinBox*>();
            QVERIFY(spinBox);
            QCOMPARE(dialog->focusProxy(), spinBox);
            shownText = spinBox->text();
            selectedText = editOf(*spinBox)->selectedText();
            minimum = spinBox->minimum();
            maximum = spinBox->maximum();

            // Typing replaces the selected text; Return accepts.
            QTest::keyClicks(spinBox, QStringLiteral("iv"));
            QTest::keyClick(spinBox, Qt::Key_Return);
        });

        bool ok = false;
        // After the mapper come the parent, title, caption, initial value 2, minimum 1, maximum 9
        // and the ok pointer.
        const int value = vellum::getMappedNumber(new RomanMapper, &parent, QStringLiteral("Jump to page"),
                                                  QStringLiteral("Page:"), 2, 1, 9, &ok);

        QCOMPARE(title, QStringLiteral("Jump to page"));
        QCOMPARE(caption, QStringLiteral("Page:"));
        QCOMPARE(shownText, QStringLiteral("ii"));
        // The whole initial text is expected to be selected, so typing "iv" replaces it and Return
        // accepts 4.
        QCOMPARE(selectedText, QStringLiteral("ii"));
        QCOMPARE(minimum, 1);
        QCOMPARE(maximum, 9);
        QVERIFY(ok);
        QCOMPARE(value, 4);
        // The prompt is expected to have deleted the mapper before returning.
        QCOMPARE(s_liveMappers, 0);
        QVERIFY(parent.findChildren<QDialog*>().isEmpty());
    }

    void dialogCancelStillReturnsTheValue()
    {
        const leaftest::ModalAnswer<QDialog> answer([&](QDialog* dialog) {
            auto* spinBox = dialog->findChild<MappingSpinBox*>();
            spinBox->setValue(5);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });

        // ok starts true so that the test sees getMappedNumber set it to false on Cancel.
        bool ok = true;
        const int value = vellum::getMappedNumber(new RomanMapper, nullptr, QStringLiteral("t"),
                                                  QStringLiteral("c"), 2, 1, 9, &ok);
        QVERIFY(!ok);
        // Cancel still gives back the spin box's current value, 5, not the initial 2.
        QCOMPARE(value, 5);

        // Without a result pointer the answer is still returned.
        const leaftest::ModalAnswer<QDialog> okAnswer([&](QDialog* dialog) {
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // The ok pointer is left out here, and pressing Ok returns the initial 3.
        QCOMPARE(vellum::getMappedNumber(new RomanMapper, nullptr, QString(), QString(), 3, 1, 9), 3);
    }

    void dialogSurvivesItsParentClosing()
    {
        // The parent goes away while the dialog runs; the prompt must neither crash nor report success.
        auto* parent = new QWidget;
        // The zero-delay timer fires once the dialog's event loop runs and deletes the parent
        // under it; the lambda captures parent by reference, and parent lives until this function
        // returns.
        QTimer::singleShot(0, this, [&] { delete parent; });

        bool ok = true;
        const int value = vellum::getMappedNumber(new RomanMapper, parent, QStringLiteral("t"),
                                                  QStringLiteral("c"), 7, 1, 9, &ok);
        QVERIFY(!ok);
        // With the parent gone, ok is false and the initial 7 comes back.
        QCOMPARE(value, 7);
    }
};

QTEST_MAIN(TestMappingSpinBox)
#include "tst_mappingspinbox.moc"
