#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/pageitem.h"
#include "settings/settings.h"
#include "view/documentview.h"
#include "view/presentationview.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using leaftest::darkPixels;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::viewerStore;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::PageItem;
using vellum::PresentationView;

namespace {

// The presentation views that exist now; they are top-level windows without a parent.
QList<PresentationView*> presentationViews()
{
    QList<PresentationView*> views;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* view = qobject_cast<PresentationView*>(widget)) {
            views.append(view);
        }
    }
    return views;
}

PresentationView* start(DocumentView& view)
{
    view.startPresentation();
    const QList<PresentationView*> views = presentationViews();
    return views.size() == 1 ? views.constFirst() : nullptr;
}

QList<PageItem*> pageItemsOf(const PresentationView& view)
{
    return leaftest::pageItemsOf(*view.scene());
}

} // namespace

class TestDocumentViewPresentation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void screenChoice_data();
    void screenChoice();

    void handsOverTheViewState();
    void followsPagesArrivingLater();

    void synchronization_data();
    void synchronization();
    void synchronizationWithSeveralPagesPerRow();

    void escapeDeletesThePresentation();
    void goesBeforeThePagesOnDestruction();
    void goesBeforeThePagesOnRefresh();
    void goesWithAnotherDocument();

    void screenshotShowsRenderedText();

private:
    QTemporaryDir m_dir;
};

void TestDocumentViewPresentation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Two screens side by side, from the platform configuration that main() sets.
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(0), QGuiApplication::primaryScreen());
    QCOMPARE(screens.at(0)->geometry(), QRect(0, 0, 800, 600));
    QCOMPARE(screens.at(1)->geometry(), QRect(800, 0, 1024, 768));
}

void TestDocumentViewPresentation::init()
{
    leaftest::resetViewerSettings();
}

void TestDocumentViewPresentation::cleanup()
{
    qDeleteAll(presentationViews());
    leaftest::finishRenders();
}

void TestDocumentViewPresentation::screenChoice_data()
{
    QTest::addColumn<QVariant>("screen");
    QTest::addColumn<int>("expected");

    QTest::newRow("not set") << QVariant() << 0;
    QTest::newRow("-1 is the primary screen") << QVariant(-1) << 0;
    QTest::newRow("first") << QVariant(0) << 0;
    QTest::newRow("second") << QVariant(1) << 1;
    QTest::newRow("gone since it was stored") << QVariant(2) << 0;
    QTest::newRow("below -1") << QVariant(-2) << 0;
}

void TestDocumentViewPresentation::screenChoice()
{
    QFETCH(QVariant, screen);
    QFETCH(int, expected);

    if (screen.isValid()) {
        viewerStore()->setValue(QStringLiteral("presentationView/screen"), screen);
    }

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("s.pdf")), new FakeDocument(3)));
    PresentationView* presentation = start(view);
    QVERIFY(presentation != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(presentation));

    // The view asked for the whole screen and went there; the full-screen state itself is the platform's.
    QScreen* target = QGuiApplication::screens().at(expected);
    QCOMPARE(presentation->screen(), target);
    QCOMPARE(presentation->normalGeometry(), target->geometry());
    QVERIFY(presentation->windowState().testFlag(Qt::WindowFullScreen));
}

void TestDocumentViewPresentation::handsOverTheViewState()
{
    viewerStore()->setValue(QStringLiteral("documentView/invertColors"), true);
    viewerStore()->setValue(QStringLiteral("documentView/trimMargins"), true);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("h.pdf")), new FakeDocument(8)));
    DocumentViewTestAccess::setRotation(view, vellum::Rotation270);
    view.jumpToPage(6);

    PresentationView* presentation = start(view);
    QVERIFY(presentation != nullptr);
    QVERIFY(presentation->isVisible());
    QVERIFY(presentation->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(presentation->parent() == nullptr);

    QCOMPARE(presentation->currentPage(), 6);
    QCOMPARE(presentation->rotation(), vellum::Rotation270);
    QCOMPARE(presentation->renderFlags(), vellum::InvertColors | vellum::TrimMargins);
    // Its own scale state starts afresh.
    QCOMPARE(presentation->scaleMode(), vellum::FitToPageSizeMode);
    QCOMPARE(presentation->scaleFactor(), 1.0);

    // The starting page is no tracked jump: there is nothing to go back to.
    presentation->jumpBackward();
    QCOMPARE(presentation->currentPage(), 6);

    // Its own items over the view's pages, for the pages it has shown: the first, where every presentation
    // starts, and the view's current one.
    const QList<PageItem*> items = pageItemsOf(*presentation);
    const QList<PageItem*>& viewItems = view.pageItems();
    QCOMPARE(items.size(), 2);
    for (const PageItem* item : items) {
        QVERIFY(item->index() == 0 || item->index() == 5);
        QVERIFY(item != viewItems.at(item->index()));
        QCOMPARE(item->page(), viewItems.at(item->index())->page());
    }

    // Later changes of the view are not followed.
    view.jumpToPage(2);
    QCOMPARE(presentation->currentPage(), 6);
}

// A presentation started before the far pages of a long document have been made shows them with their
// own sizes once they arrive.
void TestDocumentViewPresentation::followsPagesArrivingLater()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(100, leaftest::pageOfSize(QSizeF(300, 400)));
    spec.pages += QList<FakePageSpec>(100, leaftest::pageOfSize(QSizeF(400, 300)));
    spec.heldPagesFrom = 100;
    auto* document = new FakeDocument(spec);
    document->pageGate().close();

    DocumentView view;
    const auto openGate = qScopeGuard([document] { document->pageGate().open(); });
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("long.pdf")), document));
    view.jumpToPage(150);
    PresentationView* presentation = start(view);
    QVERIFY(presentation != nullptr);
    const auto shown = [presentation] {
        for (const PageItem* item : pageItemsOf(*presentation)) {
            if (item->isVisible()) {
                return item->page()->size();
            }
        }
        return QSizeF();
    };
    QCOMPARE(shown(), QSizeF(300, 400));
    QVERIFY(presentation->scene()->sceneRect().width() < presentation->scene()->sceneRect().height());

    document->pageGate().open();
    QTRY_VERIFY(view.allPagesArrived());
    QCOMPARE(shown(), QSizeF(400, 300));
    QVERIFY(presentation->scene()->sceneRect().width() > presentation->scene()->sceneRect().height());
}

// With several pages to a row the view stands on the row's first page: the presentation still steps
// through every page, and the view follows row by row without pulling it back.
void TestDocumentViewPresentation::synchronizationWithSeveralPagesPerRow()
{
    viewerStore()->setValue(QStringLiteral("presentationView/synchronize"), true);
    viewerStore()->setValue(QStringLiteral("documentView/layoutMode"), int(vellum::MultiplePagesMode));
    viewerStore()->setValue(QStringLiteral("documentView/pagesPerRow"), 3);
    vellum::Settings::instance()->sync();

    // Wider than a row, so the view's corner lies left of the row's first page.
    DocumentView view;
    QVERIFY(openShown(view, QSize(3000, 600), m_dir.filePath(QStringLiteral("y.pdf")), new FakeDocument(10)));
    PresentationView* presentation = start(view);
    QVERIFY(presentation != nullptr);
    QCOMPARE(presentation->currentPage(), 1);

    QSignalSpy viewPages(&view, &vellum::DocumentView::currentPageChanged);
    for (int page = 2; page <= 7; ++page) {
        QTest::keyClick(presentation, Qt::Key_Right);
        QCOMPARE(presentation->currentPage(), page);
        QCOMPARE(view.currentPage(), (page - 1) / 3 * 3 + 1);
    }
    // Once for each new row, not for every page within one.
    QCOMPARE(viewPages.size(), 2);
}

void TestDocumentViewPresentation::synchronization_data()
{
    QTest::addColumn<bool>("synchronize");
    QTest::addColumn<int>("layoutMode");

    QTest::newRow("off") << false << int(vellum::SinglePageMode);
    QTest::newRow("on") << true << int(vellum::SinglePageMode);
    QTest::newRow("on, two pages") << true << int(vellum::TwoPagesMode);
}

void TestDocumentViewPresentation::synchronization()
{
    QFETCH(bool, synchronize);
    QFETCH(int, layoutMode);

    viewerStore()->setValue(QStringLiteral("presentationView/synchronize"), synchronize);
    viewerStore()->setValue(QStringLiteral("documentView/layoutMode"), layoutMode);

    DocumentView view;
    QVERIFY(
        DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("y.pdf")), new FakeDocument(10)));
    view.jumpToPage(3);
    PresentationView* presentation = start(view);
    QVERIFY(presentation != nullptr);
    QCOMPARE(presentation->currentPage(), 3);

    QSignalSpy viewPages(&view, &vellum::DocumentView::currentPageChanged);
    QSignalSpy presentationPages(presentation, &vellum::PresentationView::currentPageChanged);

    // From the presentation to the view. The view may announce its page once more as it settles its
    // position, but the presentation, already there, answers no more: one signal per step.
    QTest::keyClick(presentation, Qt::Key_Right);
    QTest::keyClick(presentation, Qt::Key_Right);
    QCOMPARE(presentation->currentPage(), 5);
    QCOMPARE(presentationPages.size(), 2);
    if (synchronize) {
        QCOMPARE(view.currentPage(), 5);
        QCOMPARE(viewPages.last(), (QList<QVariant>{5, true}));
    } else {
        QCOMPARE(view.currentPage(), 3);
        QCOMPARE(viewPages.size(), 0);
    }

    // From the view to the presentation.
    viewPages.clear();
    presentationPages.clear();
    view.jumpToPage(9);
    QCOMPARE(view.currentPage(), 9);
    QCOMPARE(presentation->currentPage(), synchronize ? 9 : 5);
    QCOMPARE(presentationPages.size(), synchronize ? 1 : 0);

    // Jumps in history travel as well, untracked.
    viewPages.clear();
    presentationPages.clear();
    presentation->jumpBackward();
    QCOMPARE(presentationPages.size(), 1);
    QCOMPARE(presentationPages.constFirst().at(1).toBool(), false);
    if (synchronize) {
        QCOMPARE(view.currentPage(), presentation->currentPage());
        QCOMPARE(viewPages.last().at(1).toBool(), false);
    } else {
        QCOMPARE(viewPages.size(), 0);
    }
}

void TestDocumentViewPresentation::escapeDeletesThePresentation()
{
    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("e.pdf")), new FakeDocument(2)));
    QPointer<PresentationView> presentation = start(view);
    QVERIFY(presentation != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(presentation));

    QTest::keyClick(presentation, Qt::Key_Escape);
    QTRY_VERIFY(presentation.isNull());

    // A second presentation can be started afterwards and is tracked as well.
    QPointer<PresentationView> second = start(view);
    QVERIFY(second != nullptr);
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("f.pdf")), new FakeDocument(2)));
    QVERIFY(second.isNull());
}

void TestDocumentViewPresentation::goesBeforeThePagesOnDestruction()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(6, FakePageSpec());
    spec.renderDelayMs = 30;
    auto* document = new FakeDocument(spec);

    int livePagesWhenDeleted = -1;
    QPointer<PresentationView> first;
    QPointer<PresentationView> second;
    {
        auto view = std::make_unique<DocumentView>();
        QVERIFY(DocumentViewTestAccess::open(*view, m_dir.filePath(QStringLiteral("d.pdf")), document));
        first = start(*view);
        QVERIFY(first != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QTRY_VERIFY(document->calls(leaftest::FakeCall::Render) > 0);

        // A second presentation at once, over the same pages.
        view->startPresentation();
        QCOMPARE(presentationViews().size(), 2);
        second = presentationViews().at(0) == first ? presentationViews().at(1) : presentationViews().at(0);
        connect(second, &QObject::destroyed,
                [&livePagesWhenDeleted] { livePagesWhenDeleted = leaftest::FakePage::liveCount(); });
        second->nextPage();
        QTRY_VERIFY(document->calls(leaftest::FakeCall::Render, 1) > 0);
    }

    // Deleted with the view and before its pages, not later by the event loop.
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
    QCOMPARE(livePagesWhenDeleted, 6);
    // Renders still in flight hold the pages and the document; they go once the last render ends.
    QTRY_COMPARE(leaftest::FakePage::liveCount(), 0);
    QCOMPARE(FakeDocument::destroyedBeforeTheirPages(), 0);
}

void TestDocumentViewPresentation::goesBeforeThePagesOnRefresh()
{
    const QString path = m_dir.filePath(QStringLiteral("refresh.pdf"));
    QFile::remove(path);
    QVERIFY(QFile::copy(leaftest::fixture(QStringLiteral("text-12pages.pdf")), path));

    DocumentView view;
    QVERIFY(view.open(path));
    view.jumpToPage(4);
    QPointer<PresentationView> presentation = start(view);
    QVERIFY(presentation != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(presentation));
    QTRY_VERIFY_WITH_TIMEOUT(
        darkPixels(presentation->viewport()->grab().toImage(), presentation->viewport()->rect()) > 300,
        20000);

    // At the presentation's deletion, the view still holds its old items and pages.
    const QList<PageItem*> oldItems = view.pageItems();
    bool deletedBeforeThePages = false;
    connect(presentation, &QObject::destroyed, [&] { deletedBeforeThePages = view.pageItems() == oldItems; });

    // Renders of the presentation in flight while the pages are replaced: painting the next page starts them.
    presentation->nextPage();
    presentation->viewport()->repaint();
    QVERIFY(view.refresh());
    QVERIFY(presentation.isNull());
    QVERIFY(deletedBeforeThePages);
    QCOMPARE(view.currentPage(), 4);
}

void TestDocumentViewPresentation::goesWithAnotherDocument()
{
    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("a.pdf")), new FakeDocument(3)));
    QPointer<PresentationView> presentation = start(view);
    QVERIFY(presentation != nullptr);

    QSignalSpy changed(&view, &DocumentView::documentChanged);
    QVERIFY(view.open(leaftest::fixture(QStringLiteral("short-text.pdf"))));
    QCOMPARE(changed.size(), 1);
    QVERIFY(presentation.isNull());
}

void TestDocumentViewPresentation::screenshotShowsRenderedText()
{
    viewerStore()->setValue(QStringLiteral("presentationView/backgroundColor"), QColor(40, 40, 40));

    DocumentView view;
    QVERIFY(view.open(leaftest::fixture(QStringLiteral("text-12pages.pdf"))));
    PresentationView* presentation = start(view);
    QVERIFY(presentation != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(presentation));
    QWidget* viewport = presentation->viewport();

    // The Letter page fitted into the 800 x 600 screen: 600 high, centred across.
    const PageItem* item = pageItemsOf(*presentation).at(0);
    const QRect page = presentation->mapFromScene(item->sceneBoundingRect()).boundingRect();
    QVERIFY2(page.top() >= 0 && page.top() <= 1 && page.height() >= 599,
             qPrintable(QString::number(page.height())));
    QVERIFY(qAbs(page.center().x() - 400) <= 1);

    // The header and prose of page 1, at 600 / 792 pixels per point.
    const qreal scale = page.height() / 792.0;
    const QRect text(page.left() + int(72 * scale), page.top() + int(60 * scale), int(360 * scale),
                     int(240 * scale));

    QImage image;
    // Until its render arrives a presentation page shows no paper, only the background and a spinner.
    QTRY_VERIFY_WITH_TIMEOUT((image = viewport->grab().toImage(),
                              image.pixelColor(page.left() + 10, page.top() + 10) == QColor(Qt::white) &&
                                  darkPixels(image, text) > 300),
                             20000);
    QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("presentation-screenshot.png")));
    QCOMPARE(image.pixelColor(page.left() + 10, page.top() + 10), QColor(Qt::white));
    QCOMPARE(image.pixelColor(page.left() / 2, 300), QColor(40, 40, 40));
    QCOMPARE(image.pixelColor((page.right() + 800) / 2, 300), QColor(40, 40, 40));

    // Inverted: light text on a black page, and the background turned too.
    QTest::keyClick(presentation, Qt::Key_I, Qt::ControlModifier);
    const auto lightPixels = [](const QImage& image, const QRect& rect) {
        int light = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                light += qGray(image.pixel(x, y)) >= 128 ? 1 : 0;
            }
        }
        return light;
    };
    QTRY_VERIFY_WITH_TIMEOUT((image = viewport->grab().toImage(),
                              image.pixelColor(page.left() + 10, page.top() + 10) == QColor(Qt::black) &&
                                  lightPixels(image, text) > 300),
                             20000);
    QCOMPARE(image.pixelColor(page.left() / 2, 300), QColor(215, 215, 215));
    QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("presentation-screenshot-inverted.png")));
}

int main(int argc, char** argv)
{
    // Two screens for the screen choice, the second to the right of the primary one; one point is one pixel.
    QTemporaryDir platformDir;
    const QString configPath = platformDir.filePath(QStringLiteral("screens.json"));
    QFile config(configPath);
    if (!platformDir.isValid() || !config.open(QIODevice::WriteOnly)) {
        qFatal("cannot write the screen configuration");
    }
    config.write(R"({ "screens": [
        { "name": "primary", "x": 0, "y": 0, "width": 800, "height": 600,
          "logicalDpi": 72, "logicalBaseDpi": 72, "dpr": 1 },
        { "name": "secondary", "x": 800, "y": 0, "width": 1024, "height": 768,
          "logicalDpi": 72, "logicalBaseDpi": 72, "dpr": 1 } ] })");
    config.close();
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + QFile::encodeName(configPath));

    QApplication app(argc, argv);
    TestDocumentViewPresentation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewpresentation.moc"
