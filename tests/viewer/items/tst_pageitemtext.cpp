#include "fakedocument.h"
#include "items/pageitem.h"
#include "itemstestaccess.h"
#include "scenerepaint.h"
#include "sharedpages.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using leaftest::makeCharacters;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::RenderParam;

// The page item's reading order, hit testing, selection and copying: built once, kept through zooms,
// rebuilt and deselected by a rotation.

namespace {

// Two lines of one paragraph and, after a gap wider than 1.8 line heights, a third; 6 x 10 cells.
FakePageSpec threeLines()
{
    FakePageSpec spec;
    spec.size = QSizeF(300, 200);
    spec.characters = makeCharacters(QStringLiteral("Hello world"), QPointF(20, 20)) +
                      makeCharacters(QStringLiteral("Second line"), QPointF(20, 35)) +
                      makeCharacters(QStringLiteral("Third para"), QPointF(20, 70));
    return spec;
}

const QString kThreeLinesText = QStringLiteral("Hello world\nSecond line\n\nThird para");

// Centre of the cell of a character of threeLines(), in page points.
QPointF cellCentre(int line, int column)
{
    const qreal top[] = {20, 35, 70};
    return QPointF(20 + 6 * column + 3, top[line] + 5);
}

struct Item
{
    explicit Item(const FakePageSpec& spec = threeLines(), int index = 0)
        : shared(std::make_shared<FakeDocument>(1, spec)), document(*shared),
          page(leaftest::sharedPage(shared, 0)), item(new PageItem(page, index))
    {
        // Fixed, so that the scene never grows and repaints all of itself; it holds the repaint sentinel.
        scene.setSceneRect(-2000, -2000, 4000, 4000);
        scene.addItem(item);
    }

    QPointF itemPoint(const QPointF& pagePoint) const { return item->transform().map(pagePoint); }

    std::shared_ptr<FakeDocument> shared;
    FakeDocument& document;
    vellum::SharedPage page;
    QGraphicsScene scene;
    PageItem* item; // owned by the scene
};

using leaftest::itemRepainted;
using leaftest::Repaint;

} // namespace

class TestPageItemText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void buildsOnceOnFirstUse()
    {
        Item s;
        QVERIFY(!ItemsTestAccess::textOrderBuilt(*s.item));
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 0);
        QCOMPARE(s.item->textCharacterCount(), 32);
        QCOMPARE(s.item->textCharacters().at(6).text, QStringLiteral("w"));
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(cellCentre(0, 6)), false), 6);
        s.item->setTextSelection(0, 31);
        QCOMPARE(s.item->selectedText(), kThreeLinesText);
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 1);
        QCOMPARE(ItemsTestAccess::textRuns(*s.item).size(), 3);
        QCOMPARE(ItemsTestAccess::textColumnRects(*s.item), QList<QRectF>{QRectF(20, 20, 66, 60)});
    }

    // Preparing fetches the text off the calling thread and builds the order once it arrives.
    void preparedOffTheCallingThread()
    {
        Item s;
        s.document.textGate().close();
        s.item->prepareTextOrder();
        // Had the fetch run on this thread, the gate would be holding this thread now.
        QVERIFY(s.document.textGate().waitForHeld(1));
        s.item->prepareTextOrder();
        QVERIFY(!ItemsTestAccess::textOrderBuilt(*s.item));

        s.document.textGate().open();
        QTRY_VERIFY(ItemsTestAccess::textOrderBuilt(*s.item));
        QCOMPARE(s.item->textCharacterCount(), 32);
        s.item->prepareTextOrder();
        QCoreApplication::processEvents();
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 1);
    }

    // A selection while the fetch runs takes its result instead of reading the page again.
    void selectionDuringAFetchTakesItsResult()
    {
        Item s;
        s.document.textGate().close();
        s.item->prepareTextOrder();
        QVERIFY(s.document.textGate().waitForHeld(1));
        s.document.textGate().open();

        QCOMPARE(s.item->textCharacterCount(), 32);
        QCoreApplication::processEvents();
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 1);
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(cellCentre(0, 6)), false), 6);
    }

    // The fetch reads the page, which the view lets go of right after the item: the fetch holds the page,
    // which goes once the fetch has ended.
    void destroyingTheItemLeavesTheFetchThePage()
    {
        Item s;
        s.document.textGate().close();
        s.item->prepareTextOrder();
        QVERIFY(s.document.textGate().waitForHeld(1));

        delete s.item;
        s.page.reset();
        // Had either waited for the fetch, it would not have returned with the gate shut.
        QCOMPARE(s.document.livePages(), 1);
        s.document.textGate().open();
        QTRY_COMPARE(s.document.livePages(), 0);
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 1);
    }

    // The same point of the page finds the same character at every scale, through both passes.
    void hitTestingAndCopyingAfterAZoom_data()
    {
        QTest::addColumn<RenderParam>("zoom");
        QTest::newRow("twice") << RenderParam(72, 72, 1.0, 2.0);
        QTest::newRow("three times") << RenderParam(72, 72, 1.0, 3.0);
        QTest::newRow("resolution") << RenderParam(144, 96, 1.0, 1.5);
        QTest::newRow("pixel ratio") << RenderParam(72, 72, 2.0, 1.0);
    }

    void hitTestingAndCopyingAfterAZoom()
    {
        QFETCH(RenderParam, zoom);
        Item s;
        QCOMPARE(s.item->textCharacterCount(), 32);
        s.item->setTextSelection(11, 31);

        s.item->setRenderParam(zoom);
        QVERIFY(ItemsTestAccess::textOrderBuilt(*s.item));
        QVERIFY(s.item->hasTextSelection());

        // Exact: the centre of "w" in "world".
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(cellCentre(0, 6)), false), 6);
        // Nearest: right of the short third line but inside the column, at its height: its last letter.
        const QPointF rightOfThirdLine = s.itemPoint(QPointF(85.5, 75));
        const int lastOfThirdLine = 31;
        QCOMPARE(s.item->textCharacterIndexAt(rightOfThirdLine, true), lastOfThirdLine);
        // Left of the column by 2 points, at the second line's height: its first letter.
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(QPointF(18, 40)), true), 11);
        // Far below every run: nothing, even the nearest.
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(QPointF(50, 190)), true), -1);

        QCOMPARE(s.item->selectedText(), QStringLiteral("Second line\n\nThird para"));
        s.item->setTextSelection(0, 4);
        QCOMPARE(s.item->selectedText(), QStringLiteral("Hello"));
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 1);
    }

    void rotationRebuildsTheOrderAndClearsTheSelection_data()
    {
        QTest::addColumn<vellum::Rotation>("rotation");
        QTest::newRow("quarter") << vellum::Rotation90;
        QTest::newRow("half") << vellum::Rotation180;
        QTest::newRow("three quarters") << vellum::Rotation270;
    }

    void rotationRebuildsTheOrderAndClearsTheSelection()
    {
        QFETCH(vellum::Rotation, rotation);
        FakePageSpec spec = threeLines();
        spec.characters += makeCharacters(QStringLiteral("X"), QPointF(200, 150)); // alone, far from the rest
        Item s(spec);
        QSignalSpy changed(&s.scene, &QGraphicsScene::changed);
        QVERIFY(itemRepainted(s.scene, changed, *s.item) != Repaint::TimedOut); // the item's first paint
        s.item->setTextSelection(0, 10);
        QCOMPARE(s.item->selectedText(), QStringLiteral("Hello world"));
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::Yes);

        s.item->setRenderParam(RenderParam(72, 72, 1.0, 1.0, rotation));
        QVERIFY(!s.item->hasTextSelection());
        QVERIFY(s.item->selectedText().isEmpty());
        QVERIFY(!ItemsTestAccess::textOrderBuilt(*s.item));
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::Yes);

        // The point over the lone "X" on the turned page still finds it, exactly and as the nearest.
        const QPointF x = s.itemPoint(QPointF(203, 155));
        const int index = s.item->textCharacterIndexAt(x, false);
        QVERIFY(index >= 0);
        QCOMPARE(s.item->textCharacters().at(index).text, QStringLiteral("X"));
        QCOMPARE(s.item->textCharacterIndexAt(x, true), index);
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 2);

        // Back to upright, the order is the first one again.
        s.item->setRenderParam(RenderParam());
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(cellCentre(0, 6)), false), 6);
        s.item->setTextSelection(0, 32);
        QCOMPARE(s.item->selectedText(), kThreeLinesText + QStringLiteral("\n\nX"));
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 3);
    }

    // Turning the view turns the page, not the way its text reads: the word stays one line, and a point
    // beside a letter, across the line from it, finds that letter as the nearest.
    void aTurnedViewReadsTheTextAsItRuns_data()
    {
        QTest::addColumn<vellum::Rotation>("rotation");
        QTest::newRow("90") << vellum::Rotation90;
        QTest::newRow("180") << vellum::Rotation180;
        QTest::newRow("270") << vellum::Rotation270;
    }

    void aTurnedViewReadsTheTextAsItRuns()
    {
        QFETCH(vellum::Rotation, rotation);
        FakePageSpec spec;
        spec.size = QSizeF(100, 100);
        spec.characters = makeCharacters(QStringLiteral("Hello"), QPointF(20, 20));
        Item s(spec);
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 1.0, rotation));
        s.item->setTextSelection(0, 4);
        QCOMPARE(s.item->selectedText(), QStringLiteral("Hello"));
        QCOMPARE(ItemsTestAccess::textRuns(*s.item).size(), 1);

        // e's cell spans 26 to 32 across and 20 to 30 up and down; 8.5 points below it the exact pass
        // misses, the line's tolerance (9) still holds it.
        const QPointF belowE = s.itemPoint(QPointF(29, 38.5));
        QCOMPARE(s.item->textCharacterIndexAt(belowE, false), -1);
        QCOMPARE(s.item->textCharacterIndexAt(belowE, true), 1);
        QCOMPARE(s.item->textCharacterIndexAt(s.itemPoint(QPointF(48, 38.5)), true), 4);
    }

    void aZoomKeepsOrderAndSelection()
    {
        Item s;
        s.item->setTextSelection(3, 7);
        QCOMPARE(s.item->textCharacterCount(), 32);
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 3.0));
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 3.0, vellum::Rotation0, vellum::InvertColors));
        s.item->refresh();
        s.item->setHighlights({QRectF(0, 0, 10, 10)});
        QVERIFY(ItemsTestAccess::textOrderBuilt(*s.item));
        QVERIFY(s.item->hasTextSelection());
        QCOMPARE(s.item->selectedText(), QStringLiteral("lo wo"));
        QCOMPARE(s.document.calls(FakeCall::TextCharacters), 1);
    }

    void selectionRepaintsOnlyOnChange()
    {
        Item s;
        QSignalSpy changed(&s.scene, &QGraphicsScene::changed);
        QVERIFY(itemRepainted(s.scene, changed, *s.item) != Repaint::TimedOut); // the item's first paint

        s.item->clearTextSelection(); // nothing selected: no repaint
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::No);

        s.item->setTextSelection(7, 3);
        QVERIFY(s.item->hasTextSelection());
        QCOMPARE(s.item->selectedText(), QStringLiteral("lo wo"));
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::Yes);

        s.item->setTextSelection(3, 7);
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::No);

        s.item->setTextSelection(3, 8);
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::Yes);

        s.item->clearTextSelection();
        QVERIFY(!s.item->hasTextSelection());
        QCOMPARE(itemRepainted(s.scene, changed, *s.item), Repaint::Yes);

        // A negative first index counts as no selection.
        s.item->setTextSelection(-1, 5);
        QVERIFY(!s.item->hasTextSelection());
        QVERIFY(s.item->selectedText().isEmpty());
    }

    // With the text order log on, painting a page builds and so logs its order, once per rotation.
    void paintingLogsTheOrder()
    {
        const QString path = QDir::temp().filePath(QStringLiteral("pageitem-text-order.log"));
        QFile::remove(path);
        qputenv("PAPERLANE_TEXT_ORDER_LOG", QFile::encodeName(path));
        const auto unset = qScopeGuard([] { qunsetenv("PAPERLANE_TEXT_ORDER_LOG"); });

        Item s(threeLines(), 2);
        const auto paint = [&s] {
            QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            s.scene.render(&painter, QRectF(), s.item->sceneBoundingRect());
        };
        const auto blocks = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count("=== Text order page=3 ") : -1;
        };

        QVERIFY(!ItemsTestAccess::textOrderBuilt(*s.item));
        paint();
        QVERIFY(ItemsTestAccess::textOrderBuilt(*s.item));
        QCOMPARE(blocks(), 1);
        paint();
        QCOMPARE(blocks(), 1);
        s.item->setRenderParam(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation90));
        paint();
        QCOMPARE(blocks(), 2);

        qunsetenv("PAPERLANE_TEXT_ORDER_LOG");
        Item quiet;
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        quiet.scene.render(&painter, QRectF(), quiet.item->sceneBoundingRect());
        QVERIFY(!ItemsTestAccess::textOrderBuilt(*quiet.item));
    }
};

QTEST_MAIN(TestPageItemText)
#include "tst_pageitemtext.moc"
