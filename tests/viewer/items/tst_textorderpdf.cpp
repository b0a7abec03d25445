#include "fixtures.h"
#include "items/textorder.h"
#include "items/textselection.h"

#include <poppler-qt6.h>

#include <QTest>

#include <memory>

using vellum::Model::TextCharacter;
namespace TextOrder = vellum::TextOrder;

namespace {

// The model's characters of a page: every character of Poppler's text boxes with its own box, and a
// space without a box after each box that has one. The PDF backend gives the same list; until it is
// available to these tests, this reads the fixture the same way.
QList<TextCharacter> characters(const Poppler::Page& page)
{
    QList<TextCharacter> list;
    for (const std::unique_ptr<Poppler::TextBox>& box : page.textList()) {
        const QString text = box->text();
        for (int i = 0; i < text.size(); ++i) {
            list.append({text.mid(i, 1), box->charBoundingBox(i), true});
        }
        if (box->hasSpaceAfter()) {
            list.append({QStringLiteral(" "), QRectF(), false});
        }
    }
    return list;
}

const QStringList kTwoColumnLines{
    QStringLiteral("Two Column Layout Fixture Title"),
    QStringLiteral("Left one: amber lanterns glow beside the canal."),
    QStringLiteral("Left two: a baker kneads dough before sunrise."),
    QStringLiteral("Left three: copper pots hang above the hearth."),
    QStringLiteral("Left four: dancers rehearse in the empty hall."),
    QStringLiteral("Left five: every ember fades by early morning."),
    QStringLiteral("Left six: fishermen mend nets on the wet pier."),
    QStringLiteral("Left seven: gulls circle over the grey harbour."),
    QStringLiteral("Left eight: heavy clouds drift across the fens."),
    QStringLiteral("Left nine: ivy climbs the walls of the chapel."),
    QStringLiteral("Left ten: jugglers practise in the town square."),
    QStringLiteral("Right one: kestrels hover above the green field."),
    QStringLiteral("Right two: lanterns swing from the market stalls."),
    QStringLiteral("Right three: millers grind oats by the stream."),
    QStringLiteral("Right four: nightingales sing in the old hedge."),
    QStringLiteral("Right five: orchards ripen under a warm sun."),
    QStringLiteral("Right six: pilgrims rest at the roadside inn."),
    QStringLiteral("Right seven: quiet rivers bend around the hill."),
    QStringLiteral("Right eight: ravens gather on the castle wall."),
    QStringLiteral("Right nine: shepherds count their flock at dusk."),
    QStringLiteral("Right ten: tinkers mend kettles at the fair."),
    QStringLiteral("Footer line of the two column fixture"),
};

} // namespace

class TestTextOrderPdf : public QObject
{
    Q_OBJECT

private slots:
    void copyOfATwoColumnPage_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("72 dpi") << QTransform();
        QTest::newRow("96 dpi at 150 %") << QTransform::fromScale(2.0, 2.0);
        QTest::newRow("fit to a small window") << QTransform::fromScale(0.5, 0.5);
    }

    void copyOfATwoColumnPage()
    {
        QFETCH(QTransform, transform);
        const std::unique_ptr<Poppler::Document> document =
            Poppler::Document::load(leaftest::fixture(QStringLiteral("two-columns.pdf")));
        QVERIFY(document);
        const std::unique_ptr<Poppler::Page> page = document->page(0);
        QVERIFY(page);

        const TextOrder::Result order = TextOrder::build(characters(*page), transform, nullptr);
        QCOMPARE(order.columnRects.size(), 2);
        QCOMPARE(vellum::TextSelection::selectedText(order, transform, 0, order.characters.size() - 1),
                 kTwoColumnLines.join(QLatin1Char('\n')));
    }
};

QTEST_GUILESS_MAIN(TestTextOrderPdf)
#include "tst_textorderpdf.moc"
