#include "fixtures.h"
#include "items/textorder.h"
#include "items/textselection.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using vellum::Model::TextCharacter;
namespace TextOrder = vellum::TextOrder;

namespace {

std::unique_ptr<vellum::Model::Document> load(const QString& name)
{
    return std::unique_ptr<vellum::Model::Document>(
        vellum::PdfDocumentFactory::instance()->loadDocument(leaftest::fixture(name)));
}

// The model's characters of a page of a fixture; empty when it does not load.
QList<TextCharacter> characters(const QString& file, int index)
{
    const std::unique_ptr<vellum::Model::Document> document = load(file);
    const std::unique_ptr<vellum::Model::Page> page(document ? document->page(index) : nullptr);
    return page ? page->textCharacters() : QList<TextCharacter>();
}

// What copying the whole page gives, through the reading order built for the transform.
QString copyOfPage(const QList<TextCharacter>& characters, const QTransform& transform)
{
    const TextOrder::Result order = TextOrder::build(characters, transform, nullptr);
    return vellum::TextSelection::selectedText(order, transform, 0, int(order.characters.size()) - 1);
}

QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The expected copy of every page of reading-order.pdf, written by the fixtures' generator.
QStringList expectedReadingOrderPages()
{
    QFile file(leaftest::fixture(QStringLiteral("reading-order.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\f'));
}

// As the page item turns the page: its resolution and zoom, then the view's quarter turns.
QTransform viewTransform(qreal scale, int turns)
{
    return QTransform().scale(scale, scale).rotate(90.0 * turns);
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
        const QList<TextCharacter> source = characters(QStringLiteral("two-columns.pdf"), 0);
        QVERIFY(!source.isEmpty());

        const TextOrder::Result order = TextOrder::build(source, transform, nullptr);
        QCOMPARE(order.columnRects.size(), 2);
        QCOMPARE(vellum::TextSelection::selectedText(order, transform, 0, order.characters.size() - 1),
                 kTwoColumnLines.join(QLatin1Char('\n')));
    }

    // Every page of reading-order.pdf copies as its text reads, word for word, however the view turns it:
    // ragged and monospaced two-column indexes, pages turned by /Rotate, text drawn turned beside upright
    // text, and the one-column and heading-over-two-columns pages whose order must stay.
    void copyInReadingOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("viewTurns");
        QTest::addColumn<qreal>("scale");

        const char* const pages[] = {
            "index of short entries",
            "ragged index, an entry up to the gutter",
            "monospaced index, entries level",
            "page /Rotate 90",
            "page /Rotate 180",
            "page /Rotate 270, two columns",
            "labels drawn at 90 degrees",
            "note drawn at 180 degrees",
            "labels drawn at 270 degrees",
            "one column",
            "heading over two columns",
        };
        for (int page = 0; page < int(std::size(pages)); ++page) {
            for (int turns = 0; turns < 4; ++turns) {
                // Zoomed on the turned views, so that the order's measures meet other numbers.
                const qreal scale = turns == 0 ? 1.0 : 1.5;
                QTest::addRow("%s, view turned %d", pages[page], 90 * turns) << page << turns << scale;
            }
        }
    }

    void copyInReadingOrder()
    {
        QFETCH(int, page);
        QFETCH(int, viewTurns);
        QFETCH(qreal, scale);
        const QStringList expected = expectedReadingOrderPages();
        QVERIFY(page < expected.size());
        const QList<TextCharacter> source = characters(QStringLiteral("reading-order.pdf"), page);
        QVERIFY(!source.isEmpty());

        QCOMPARE(words(copyOfPage(source, viewTransform(scale, viewTurns))), words(expected.at(page)));
    }
};

QTEST_GUILESS_MAIN(TestTextOrderPdf)
#include "tst_textorderpdf.moc"
