/*
 * Tests ProgressLineEdit, a line edit that tints a bar from its left edge in proportion to a
 * progress value from 0 to 100, keeps its text visible under the bar and reports Return with its
 * modifiers. prepare fixes the palette, frame and size so that grab renders a known field.
 * barWidth then measures the bar as the run of highlight-coloured pixels along the middle row. The
 * bar tests compare that measured width with the expected share of the widget's width.
 */
#include "widgets/progresslineedit.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using vellum::ProgressLineEdit;

namespace {

// Base and highlight must differ so that barWidth can tell tinted columns from plain ones.
const QColor kBase(Qt::white);
const QColor kHighlight(0, 0, 255);

// Without a frame the whole field is base colour, so that every column shows whether it is tinted.
void prepare(ProgressLineEdit& edit)
{
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, kBase);
    palette.setColor(QPalette::Highlight, kHighlight);
    edit.setPalette(palette);
    edit.setFrame(false);
    edit.setFixedSize(200, 24);
}

// Number of tinted columns, counted along the middle row; -1 when the tint is not one solid bar
// from the left edge.
int barWidth(ProgressLineEdit& edit)
{
    // grab renders the widget into an image without it being shown.
    const QImage image = edit.grab().toImage();
    const int y = image.height() / 2;

    int width = 0;
    while (width < image.width() && image.pixelColor(width, y) == kHighlight) {
        ++width;
    }
    // Any pixel after the bar that is not base colour, such as a gap inside the bar followed by
    // more tint, makes the result -1.
    for (int x = width; x < image.width(); ++x) {
        if (image.pixelColor(x, y) != kBase) {
            return -1;
        }
    }
    return width;
}

} // namespace

class TestProgressLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void barCoversTheProgressShare_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("width");

        QTest::newRow("0") << 0 << 0;
        // The expected width is progress times 200 pixels over 100, so 1 gives 2 and 33 gives 66.
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("33") << 33 << 66;
        QTest::newRow("50") << 50 << 100;
        QTest::newRow("99") << 99 << 198;
        QTest::newRow("100") << 100 << 200;
    }

    void barCoversTheProgressShare()
    {
        QFETCH(int, progress);
        QFETCH(int, width);

        ProgressLineEdit edit;
        prepare(edit);
        edit.setProgress(progress);

        QCOMPARE(edit.progress(), progress);
        QCOMPARE(barWidth(edit), width);
    }

    void barRoundsDownOnOddWidths()
    {
        ProgressLineEdit edit;
        prepare(edit);
        edit.setFixedSize(199, 24);
        edit.setProgress(50);
        // 50 percent of 199 pixels is 99.5, which is taken down to 99.
        QCOMPARE(barWidth(edit), 99);
    }

    void valuesOutOfRangeAreIgnored_data()
    {
        QTest::addColumn<int>("value");

        QTest::newRow("-1") << -1;
        QTest::newRow("101") << 101;
        // The extreme ints must be ignored just like -1 and 101, leaving the progress at 50.
        QTest::newRow("minimum") << std::numeric_limits<int>::min();
        QTest::newRow("maximum") << std::numeric_limits<int>::max();
    }

    void valuesOutOfRangeAreIgnored()
    {
        QFETCH(int, value);

        ProgressLineEdit edit;
        prepare(edit);
        edit.setProgress(50);
        edit.setProgress(value);

        QCOMPARE(edit.progress(), 50);
        QCOMPARE(barWidth(edit), 100);
    }

    void textStaysReadableUnderTheBar()
    {
        ProgressLineEdit edit;
        prepare(edit);
        QPalette palette = edit.palette();
        palette.setColor(QPalette::Text, Qt::black);
        edit.setPalette(palette);
        // Enough wide letters to fill the field, so glyphs lie under the full bar.
        edit.setText(QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
        // Putting the cursor at the start keeps the text scrolled to its beginning.
        edit.setCursorPosition(0);
        edit.setProgress(100);

        // Multiplied over black glyphs the bar stays black; covering them would leave no black.
        const QImage image = edit.grab().toImage();
        bool black = false;
        for (int y = 0; y < image.height() && !black; ++y) {
            for (int x = 0; x < image.width() && !black; ++x) {
                black = image.pixelColor(x, y) == QColor(Qt::black);
            }
        }
        QVERIFY(black);
    }

    void returnReportsModifiers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Control+Alt+Return")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
    }

    void returnReportsModifiers()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);

        ProgressLineEdit edit;
        QSignalSpy spy(&edit, &vellum::ProgressLineEdit::returnPressed);
        // An ordinary key must not emit returnPressed.
        QTest::keyClick(&edit, Qt::Key_A);
        QCOMPARE(spy.count(), 0);

        QTest::keyClick(&edit, Qt::Key(key), modifiers);
        QCOMPARE(spy.count(), 1);
        // The signal carries the modifiers that were held, including the keypad flag for Enter.
        QCOMPARE(spy.at(0).at(0).value<Qt::KeyboardModifiers>(), modifiers);
    }
};

QTEST_MAIN(TestProgressLineEdit)
#include "tst_progresslineedit.moc"
