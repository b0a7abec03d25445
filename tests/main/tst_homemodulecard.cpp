/*
 * Tests the home-page module card by rendering it and sampling its pixels. A Stage puts one card
 * in a 320 by 250 window with 30-pixel margins and parks the cursor outside the card. Each test
 * grabs the card image and checks colours at fixed offsets: the icon tile, the tag pill, the title
 * and subtitle text, and the hover arrow and border. Other tests send mouse events to check the
 * hover state and click handler, count paint events around setTag, and rebuild the form's home
 * grid from kModules to check card geometry.
 */
#include "documentviewfixture.h"
#include "homemodulecard.h"
#include "mainwindowform.h"

#include <QCursor>
#include <QGridLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Colours the tests look for in the rendered card, compared either exactly or within a per-channel
// tolerance.
const QColor kTile(248, 250, 252);
const QColor kPill(255, 241, 242);
const QColor kBlue(37, 99, 235);
const QColor kTitle(30, 41, 59);
const QColor kSubtitle(100, 116, 139);

// One entry per home-page module: id and texts go to the card constructor, button is the
// objectName of the form button the card replaces, and row and column place the card in the grid.
struct Module
{
    const char* id;
    const char* button;
    const char* title;
    const char* subtitle;
    QColor accent;
    int row;
    int column;
};

// Row 0 holds four cards and row 1 three, so index 4 is the first card of the second row and
// indices 0 to 3 give each column's top card.
const Module kModules[] = {
    {"pdf", "btnHomePdf", "PDF Reader", "Read Adobe PDF documents with high-quality rendering",
     QColor(244, 63, 94), 0, 0},
    {"pst", "btnHomePst", "PST Reader", "Browse Outlook data files and email archives", QColor(59, 130, 246),
     0, 1},
    {"winmail", "btnHomeWinmail", "Winmail Reader", "Open and extract DAT mail attachments quickly",
     QColor(14, 165, 233), 0, 2},
    {"wpd", "btnHomeWpd", "WPD Reader", "Open WordPerfect documents after conversion to PDF",
     QColor(132, 204, 22), 0, 3},
    {"djvu", "btnHomeDjvu", "DjVu Reader", "View highly compressed scanned books and academic documents",
     QColor(245, 158, 11), 1, 0},
    {"xps", "btnHomeXps", "XPS Reader", "Read and print XML Paper Specification documents",
     QColor(20, 184, 166), 1, 1},
    {"visio", "btnHomeVisio", "Visio Reader", "View VSD/VSDX diagrams and flowcharts with fidelity",
     QColor(99, 102, 241), 1, 2},
};

// Compares only red, green and blue, ignoring alpha; each channel must be within tolerance on its
// own.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 24)
{
    int count = 0;
    // Clipping to the image means a rect partly or wholly outside the grab counts only its visible
    // pixels, and zero if none.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return count;
}

// Pixels that are clearly blue rather than grey.
int bluePixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A blue-minus-red margin separates blue from grey: the subtitle grey (100, 116, 139)
            // gives 39 and is not counted, while (37, 99, 235) gives 198 and is.
            count += c.blue() - c.red() > 60 ? 1 : 0;
        }
    }
    return count;
}

// One card in a window with room around it, and the mouse outside the card.
struct Stage
{
    Stage(const QString& id, const QString& title, const QString& subtitle, const QString& tag = QString())
    {
        // Placing the cursor at (5, 5) leaves it in the 30-pixel margin, so the card starts
        // un-hovered.
        QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(30, 30, 30, 30);
        card = new HomeModuleCard(id, title, subtitle, QColor(255, 0, 0), tag, &window);
        layout->addWidget(card);
        // 320 minus two 30-pixel margins gives the 260-pixel card width the tests expect; of the
        // 190 pixels of height, the tests expect the card to take 185.
        window.resize(320, 250);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    QImage image() const { return card->grab().toImage(); }

    QWidget window;
    HomeModuleCard* card;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false lets every event through, so counting does not change what the widget
    // paints.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestHomeModuleCard : public QObject
{
    Q_OBJECT

private slots:
    void drawing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QColor>("accent");

        QTest::newRow("pdf with a tag") << "pdf"
                                        << "NEW" << QColor(244, 63, 94);
        QTest::newRow("visio without a tag") << "visio"
                                             << "" << QColor(99, 102, 241);
        // An id with no picture and an invalid accent: the test then expects the whole 40 by 40
        // icon area to be plain tile colour.
        QTest::newRow("a module without a picture") << "nosuchmodule"
                                                    << "" << QColor();
    }

    void drawing()
    {
        QFETCH(QString, id);
        QFETCH(QString, tag);
        QFETCH(QColor, accent);

        Stage stage(id, QStringLiteral("Title"), QStringLiteral("Subtitle"), tag);
        QVERIFY(stage.show());
        const QImage image = stage.image();
        const int w = image.width();
        const int h = image.height();
        QCOMPARE(h, 185);
        QCOMPARE(w, 260);

        // The white card inside a grey-blue border of one pixel; the tile around the icon.
        QCOMPARE(image.pixelColor(w / 2, h - 10), QColor(Qt::white));
        const QColor border = image.pixelColor(1, h / 2);
        // The border must be darker than white yet not bluish, which tells the idle border apart
        // from the hover border checked later.
        QVERIFY2(border.red() < 245 && border.blue() - border.red() < 15, qPrintable(border.name()));
        QCOMPARE(image.pixelColor(21, 44), kTile);
        QCOMPARE(image.pixelColor(66, 44), kTile);
        const QRect icon(24, 24, 40, 40);
        if (accent.isValid())
            QVERIFY(pixelsNear(image, icon, accent) > 60);
        else
            QCOMPARE(pixelsNear(image, icon, kTile, 0), 40 * 40);

        // The pill fill appears at this point only when a tag is set; with an empty tag the test
        // expects no pill.
        QCOMPARE(image.pixelColor(w - 66 + 3, 43) == kPill, !tag.isEmpty());
        // Pixels near this red within tolerance 40 stand for the tag text; more than 10 are
        // required only when a tag is set.
        QCOMPARE(pixelsNear(image, QRect(w - 66, 32, 45, 22), QColor(225, 29, 72), 40) > 10, !tag.isEmpty());
        QVERIFY(pixelsNear(image, QRect(20, 82, w - 40, 24), kTitle, 30) > 20);
        QVERIFY(pixelsNear(image, QRect(20, 108, w - 52, 50), kSubtitle, 30) > 20);
        // The arrow area at the bottom right must hold no blue until the card is hovered.
        QCOMPARE(bluePixels(image, QRect(w - 36, h - 38, 20, 22)), 0);
    }

    void hoverShowsTheArrowAndTheBlueBorder()
    {
        Stage stage(QStringLiteral("wpd"), QStringLiteral("WPD Reader"), QStringLiteral("Open documents"));
        QVERIFY(stage.show());
        const QImage before = stage.image();
        const int w = before.width();
        const int h = before.height();
        const QRect arrow(w - 36, h - 38, 20, 22);
        QVERIFY(!stage.card->isHovered());

        // (100, 100) is inside the 260 by 185 card, so the move should set the hovered state; QTRY
        // polls because the update may arrive after the event loop runs.
        QTest::mouseMove(stage.card, QPoint(100, 100));
        QTRY_VERIFY(stage.card->isHovered());
        QImage hovered = stage.image();
        QVERIFY(bluePixels(hovered, arrow) > 10);
        const QColor border = hovered.pixelColor(1, h / 2);
        QVERIFY2(border.blue() - border.red() > 30, qPrintable(border.name()));

        QTest::mouseMove(&stage.window, QPoint(5, 5));
        QTRY_VERIFY(!stage.card->isHovered());
        // Leaving the card must restore the exact idle image, pixel for pixel.
        QCOMPARE(stage.image(), before);
    }

    void clicks_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("handled");

        QTest::newRow("left click") << Qt::LeftButton << QPoint(120, 90) << true;
        QTest::newRow("right click") << Qt::RightButton << QPoint(120, 90) << false;
        // The press is always at (120, 90); these rows vary the button or the release point. A
        // release at x = -10 or y = 190 falls outside the 185-pixel-high card and must not fire
        // the handler.
        QTest::newRow("dragged out before the release") << Qt::LeftButton << QPoint(-10, 90) << false;
        QTest::newRow("released past the bottom") << Qt::LeftButton << QPoint(120, 190) << false;
    }

    void clicks()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, release);
        QFETCH(bool, handled);

        Stage stage(QStringLiteral("djvu"), QStringLiteral("DjVu Reader"), QString());
        QStringList opened;
        // The handler records the card's module id, so the result shows both that it ran and on
        // which card.
        stage.card->setClickHandler([&opened, &stage] { opened << stage.card->moduleId(); });
        QVERIFY(stage.show());
        QTest::mousePress(stage.card, button, {}, QPoint(120, 90));
        QTest::mouseRelease(stage.card, button, {}, release);
        QCOMPARE(opened, handled ? QStringList{"djvu"} : QStringList{});
    }

    void clickWithoutHandlerDoesNothing()
    {
        Stage stage(QStringLiteral("xps"), QStringLiteral("XPS Reader"), QString());
        QVERIFY(stage.show());
        // Clicking with no handler set, and again after clearing it with nullptr, must go through
        // without failing.
        QTest::mouseClick(stage.card, Qt::LeftButton, {}, QPoint(120, 90));
        stage.card->setClickHandler(nullptr);
        QTest::mouseClick(stage.card, Qt::LeftButton, {}, QPoint(120, 90));
        QVERIFY(stage.card->isVisible());
    }

    void setTagRepaintsOnlyOnChange()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new HomeModuleCard("pdf", "PDF Reader", QString(), QColor(), QString(), &window);
        auto* second = new HomeModuleCard("xps", "XPS Reader", QString(), QColor(), QString(), &window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PaintCounter firstPaints(first);
        PaintCounter secondPaints(second);

        first->setTag("NEW");
        QTRY_VERIFY(firstPaints.paints > 0);
        QCOMPARE(first->tag(), QStringLiteral("NEW"));

        // The same text again marks nothing dirty: a repaint that the second card's change brings
        // about leaves the first card alone.
        firstPaints.paints = 0;
        first->setTag("NEW");
        second->setTag("BETA");
        QTRY_VERIFY(secondPaints.paints > 0);
        QCOMPARE(firstPaints.paints, 0);

        // The comparison is case-sensitive: "new" differs from "NEW" and so triggers a repaint.
        first->setTag("new");
        QTRY_VERIFY(firstPaints.paints > 0);
    }

    // Texts stay in their rectangles: a long title is cut at the right, a long subtitle wraps and is
    // cut at the bottom.
    void longTextsAreCut()
    {
        const QString title = QString(40, QLatin1Char('W'));
        const QString subtitle =
            QStringLiteral("Many words that wrap onto more lines than the card has room for, ").repeated(4);
        Stage stage(QStringLiteral("pdf"), title, subtitle);
        QVERIFY(stage.show());
        const QImage image = stage.image();
        const int w = image.width();
        QVERIFY(pixelsNear(image, QRect(w - 60, 82, 40, 24), kTitle, 30) > 20);
        // The last 19 pixels before the right edge, checked with a looser tolerance of 60, must
        // hold no title ink, which shows the 40-character title is cut off before the edge.
        QCOMPARE(pixelsNear(image, QRect(w - 20, 82, 19, 24), kTitle, 60), 0);
        QVERIFY(pixelsNear(image, QRect(20, 140, w - 52, 18), kSubtitle, 30) > 20);
        // Below y = 158 no subtitle ink may appear, so wrapped lines past the available height are
        // dropped rather than drawn over the border.
        QCOMPARE(pixelsNear(image, QRect(20, 158, w - 40, 20), kSubtitle, 60), 0);
    }

    // The home page as the multi-format edition builds it: the form's buttons give way to seven
    // cards in two rows, each with its module's picture.
    void homePageGrid()
    {
        QMainWindow window;
        MainWindowForm form;
        form.setupUi(&window);
        QList<HomeModuleCard*> cards;
        for (const Module& m : kModules) {
            auto* button = window.findChild<QPushButton*>(m.button);
            QVERIFY(button);
            // Each button is taken out of the grid and hidden so that its card takes its cell
            // alone.
            form.homeModulesGrid->removeWidget(button);
            button->hide();
            auto* card = new HomeModuleCard(m.id, m.title, m.subtitle, m.accent, QString(), form.homePage);
            form.homeModulesGrid->addWidget(card, m.row, m.column);
            cards << card;
        }
        // The cursor is parked at the top-right of the window, away from every card, so none of
        // them starts hovered.
        QCursor::setPos(window.mapToGlobal(QPoint(1100, 5)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1104, 760));

        const QRect page = form.homePage->rect();
        for (int i = 0; i < cards.size(); ++i) {
            const Module& m = kModules[i];
            HomeModuleCard* card = cards.at(i);
            const QRect cell = card->geometry();
            QVERIFY2(page.contains(cell), m.id);
            QCOMPARE(cell.height(), 185);
            QVERIFY(cell.width() >= 240);
            // Every card shares the top edge of its row's first card and the left edge of the
            // row-0 card in its column.
            QCOMPARE(cell.top(), cards.at(m.row == 0 ? 0 : 4)->geometry().top());
            QCOMPARE(cell.left(), cards.at(m.column)->geometry().left());
            if (m.row == 1)
                QCOMPARE(cell.top(), cards.at(0)->geometry().bottom() + 1 + 20);
            if (m.column > 0)
                QCOMPARE(cell.left(), cards.at(m.column - 1)->geometry().right() + 1 + 20);
            QVERIFY2(pixelsNear(card->grab().toImage(), QRect(24, 24, 40, 40), m.accent) > 60, m.id);
        }
        QCOMPARE(cards.at(0)->geometry().left(), 40);
        // With a 40-pixel margin on each side of the 1104-pixel window, the fourth card's right
        // edge lands at 1063.
        QCOMPARE(cards.at(3)->geometry().right(), 1104 - 40 - 1);
        QVERIFY(leaftest::saveScreenshot(window.grab().toImage(), "home-page.png"));

        QTest::mouseMove(cards.at(3), QPoint(100, 100));
        QTRY_VERIFY(cards.at(3)->isHovered());
        QVERIFY(leaftest::saveScreenshot(window.grab().toImage(), "home-page-hover.png"));
    }
};

// QTEST_MAIN builds main() to run the private slots in order; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestHomeModuleCard)
#include "tst_homemodulecard.moc"
