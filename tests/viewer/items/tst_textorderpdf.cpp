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

// The expected copy of every page of a fixture, written by the fixtures' generator.
QStringList expectedPages(const QString& name)
{
    QFile file(leaftest::fixture(name));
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

    // Every page copies as its text reads, word for word, however the view turns it. reading-order.pdf:
    // ragged and monospaced two-column indexes, pages turned by /Rotate, text drawn turned beside upright
    // text, and the one-column and heading-over-two-columns pages whose order must stay. column-blocks.pdf:
    // pages whose columns change down the page, read block by block from the top and column by column
    // within a block. two-columns.pdf: a title, two columns and a footer.
    void copyInReadingOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("viewTurns");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("expected");

        const QStringList readingOrder = expectedPages(QStringLiteral("reading-order.txt"));
        const QStringList columnBlocks = expectedPages(QStringLiteral("column-blocks.txt"));
        QVERIFY(readingOrder.size() == 11 && columnBlocks.size() == 4);
        const struct
        {
            const char* file;
            int page;
            const char* name;
            QString expected;
        } pages[] = {
            {"reading-order.pdf", 0, "index of short entries", readingOrder.at(0)},
            {"reading-order.pdf", 1, "ragged index, an entry up to the gutter", readingOrder.at(1)},
            {"reading-order.pdf", 2, "monospaced index, entries level", readingOrder.at(2)},
            {"reading-order.pdf", 3, "page /Rotate 90", readingOrder.at(3)},
            {"reading-order.pdf", 4, "page /Rotate 180", readingOrder.at(4)},
            {"reading-order.pdf", 5, "page /Rotate 270, two columns", readingOrder.at(5)},
            {"reading-order.pdf", 6, "labels drawn at 90 degrees", readingOrder.at(6)},
            {"reading-order.pdf", 7, "note drawn at 180 degrees", readingOrder.at(7)},
            {"reading-order.pdf", 8, "labels drawn at 270 degrees", readingOrder.at(8)},
            {"reading-order.pdf", 9, "one column", readingOrder.at(9)},
            {"reading-order.pdf", 10, "heading over two columns", readingOrder.at(10)},
            {"column-blocks.pdf", 0, "paper's first page, two columns under a full-width top",
             columnBlocks.at(0)},
            {"column-blocks.pdf", 1, "three two-column passages under headings", columnBlocks.at(1)},
            {"column-blocks.pdf", 2, "three columns under two columns", columnBlocks.at(2)},
            {"column-blocks.pdf", 3, "columns of uneven length over a footer", columnBlocks.at(3)},
            {"two-columns.pdf", 0, "title, two columns, footer", kTwoColumnLines.join(QLatin1Char('\n'))},
        };
        for (const auto& page : pages) {
            for (int turns = 0; turns < 4; ++turns) {
                // Zoomed on the turned views, so that the order's measures meet other numbers.
                const qreal scale = turns == 0 ? 1.0 : 1.5;
                QTest::addRow("%s, view turned %d", page.name, 90 * turns)
                    << QString::fromLatin1(page.file) << page.page << turns << scale << page.expected;
            }
        }
    }

    void copyInReadingOrder()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(int, viewTurns);
        QFETCH(qreal, scale);
        QFETCH(QString, expected);
        const QList<TextCharacter> source = characters(file, page);
        QVERIFY(!source.isEmpty());

        QCOMPARE(words(copyOfPage(source, viewTransform(scale, viewTurns))), words(expected));
    }
};

QTEST_GUILESS_MAIN(TestTextOrderPdf)
#include "tst_textorderpdf.moc"
