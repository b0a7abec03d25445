/*
 * Tests the PDF-backed page model, using fixture files and small PDFs written per test into a
 * temporary directory. It covers page sizes and labels, rendered image sizes, slices, rotation and
 * paper color, links, text extraction with per-character boxes, search, annotations and form
 * fields. Each test gets a Document from the factory's singleton and asks it for a Page by
 * zero-based index. Lists of links, annotations and form fields come back as raw pointers that the
 * test deletes, mostly through DeleteAll. Positions expected on written pages follow from the
 * origins and point sizes given to the textPdf and unicodeTextPdf builders. One test compares
 * search against Poppler's one-result-at-a-time search, and one captures what the page shows
 * through a replaced message box presenter.
 */
#include "fixtures.h"
#include "model/annotation.h"
#include "model/document.h"
#include "model/formfield.h"
#include "model/page.h"
#include "model/pdfannotation.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfformfield.h"
#include "nativemessagebox.h"
#include "pdfbuilder.h"
#include "workerpools.h"

#include <poppler-qt6.h>

#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace Model = vellum::Model;
using Model::Document;

namespace {

// Takes ownership of the pointer the factory returns; if that pointer is null the unique_ptr is
// empty, which callers check with QVERIFY before use.
std::unique_ptr<Document> load(const QString& path)
{
    return std::unique_ptr<Document>(vellum::PdfDocumentFactory::instance()->loadDocument(path));
}

// Resolves a fixture name to its path through leaftest::fixture, so tests name files only.
std::unique_ptr<Document> loadFixture(const QString& name)
{
    return load(leaftest::fixture(name));
}

// A document written for one test, with its first page.
struct WrittenPage
{
    // Declared before the page, so members are destroyed in reverse order and the page goes before
    // the document it came from.
    std::unique_ptr<Document> document;
    std::unique_ptr<Model::Page> page;
};

// Each step runs only if the previous one succeeded: a failed write or load leaves page null, and
// callers stop at QVERIFY(written.page) instead of dereferencing it.
WrittenPage writtenPage(const QString& path, const QByteArray& pdf)
{
    WrittenPage written;
    if (leaftest::writeFile(path, pdf)) {
        written.document = load(path);
    }
    if (written.document) {
        written.page.reset(written.document->page(0));
    }
    return written;
}

// Keeps the characters' order, so a space the model inserts without a box shows up as " " in the
// list.
QStringList textsOf(const QList<Model::TextCharacter>& characters)
{
    QStringList texts;
    for (const Model::TextCharacter& character : characters) {
        texts.append(character.text);
    }
    return texts;
}

// Compares all four edges within the tolerance; the default 1e-3 fits expected values given to
// four decimals in normalized page units.
bool nearRect(const QRectF& a, const QRectF& b, qreal tolerance = 1e-3)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance &&
           qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

// (left, top, right, bottom) as the fixture README lists normalized rectangles.
QRectF ltrb(qreal left, qreal top, qreal right, qreal bottom)
{
    // Built from two corners, so ltrb(0.1176, 0.1667, 0.4902, 0.1919) has width 0.3726 and height
    // 0.0252.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// qGray gives 0 for black and 255 for white; tests read below 40 as dark and above 215 as light.
int gray(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

// Holds a reference to the list and deletes whatever it holds when the scope ends, including when
// a failing QVERIFY returns early; it must be declared after the list it refers to.
template <typename T> struct DeleteAll
{
    QList<T*>& list;
    ~DeleteAll() { qDeleteAll(list); }
};

} // namespace

class TestPdfPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void size_data();
    void size();
    void sizeAndLabelDoNotWaitForTheDocument();
    void renderSize_data();
    void renderSize();
    void renderedRectangleIsThatPartOfThePage();
    void unknownRotationRendersUnrotated();
    void rotationTurnsClockwise_data();
    void rotationTurnsClockwise();
    void paperColorFillsLaterRenderings();
    void labels();
    void linksOfEveryKind();
    void textIsSimplified();
    void pageWithoutText();
    void textCharactersInsertRectlessSpaces();
    void textCharactersCarryTheirLinesDirection_data();
    void textCharactersCarryTheirLinesDirection();
    void aWordBesideOneTheLibraryPutsOnAnotherLineGetsASpace();
    void charactersBeyondTheBasicPlaneKeepTheirBoxes();
    void textCharactersKnowWhereTheStreamDrawsThem();
    void cachedText_data();
    void cachedText();
    void search_data();
    void search();
    void searchFindsWhatTheOneAtATimeFormFinds();
    void annotationsOfListedKindsOnly();
    void formFieldsThatCanBeEdited();
    void addingAndRemovingAnnotationsIsNotOffered();

private:
    // QTemporaryDir removes itself and every PDF written into it when the test object is
    // destroyed; data-driven rows reuse one file name and overwrite it each row.
    QTemporaryDir m_dir;
};

void TestPdfPage::initTestCase()
{
    // Without a valid directory every writtenPage call would fail, so this is checked once before
    // any test runs.
    QVERIFY(m_dir.isValid());
}

void TestPdfPage::size_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("A4 portrait") << 0 << QSizeF(595, 842);
    QTest::newRow("A4 landscape") << 1 << QSizeF(842, 595);
    QTest::newRow("wide banner") << 4 << QSizeF(1800, 300);
    // size() reports the page as the file turns it, so this page comes out wider than tall.
    QTest::newRow("rotated by the file") << 5 << QSizeF(792, 612);
}

void TestPdfPage::size()
{
    QFETCH(int, index);
    QFETCH(QSizeF, expected);
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("mixed-sizes.pdf"));
    QVERIFY(document);
    std::unique_ptr<Model::Page> page(document->page(index));
    QVERIFY(page);
    QCOMPARE(page->size(), expected);
}

// The window lays out every page by its size and labels thumbnails while renders and searches hold the
// document: both are known from the page's making and never wait for the document's lock.
void TestPdfPage::sizeAndLabelDoNotWaitForTheDocument()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);
    std::unique_ptr<Model::Page> formPage(document->page(1));
    QList<Model::FormField*> fields = formPage->formFields();
    DeleteAll<Model::FormField> cleanup{fields};
    QVERIFY(!fields.isEmpty());
    // The document's mutex is reached through a form field, because PdfFormField exposes it;
    // holding it stands in for a render or search in progress.
    QMutex* documentLock = qobject_cast<Model::PdfFormField*>(fields.first())->documentLock();
    // The page is made before the lock is taken; only size() and label() run while it is held.
    std::unique_ptr<Model::Page> page(document->page(2));

    // The worker must answer within 2000 ms while this thread holds the lock; answered records
    // whether it did.
    documentLock->lock();
    vellum::PoolWork<QPair<QSizeF, QString>> answer = vellum::WorkerPools::run(
        QThreadPool::globalInstance(), [&page] { return qMakePair(page->size(), page->label()); });
    const bool answered = QTest::qWaitFor([&answer] { return answer.isFinished(); }, 2000);
    // Unlocking before join matters: if the worker is blocked on the lock, join would otherwise
    // wait forever instead of letting the test fail.
    documentLock->unlock();
    answer.join();

    QVERIFY(answered);
    // Page index 2 of rich.pdf is 612 by 792 points with label "1", the same label labels()
    // expects.
    QCOMPARE(answer.result(), qMakePair(QSizeF(612, 792), QStringLiteral("1")));
}

void TestPdfPage::renderSize_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<qreal>("horizontal");
    QTest::addColumn<qreal>("vertical");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("whole page") << 2 << 72.0 << 72.0 << 0 << QRect() << QSize(612, 792);
    // Pixels are points times dpi over 72, per axis: 612 × 144 / 72 = 1224 wide and 792 × 36 / 72
    // = 396 tall.
    QTest::newRow("two resolutions") << 2 << 144.0 << 36.0 << 0 << QRect() << QSize(1224, 396);
    // Odd turns swap width and height; even turns keep them.
    QTest::newRow("quarter turn") << 2 << 72.0 << 72.0 << 1 << QRect() << QSize(792, 612);
    QTest::newRow("half turn") << 2 << 72.0 << 72.0 << 2 << QRect() << QSize(612, 792);
    QTest::newRow("three quarters") << 2 << 72.0 << 72.0 << 3 << QRect() << QSize(792, 612);
    // A non-empty rectangle makes the image exactly that rectangle's size.
    QTest::newRow("rectangle") << 2 << 72.0 << 72.0 << 0 << QRect(10, 20, 100, 50) << QSize(100, 50);
    // At 144 dpi the turned page is 1584 by 1224 pixels, so this rectangle (1500 + 84, 1000 + 224)
    // ends at its bottom-right corner.
    QTest::newRow("rectangle turned")
        << 2 << 144.0 << 144.0 << 1 << QRect(1500, 1000, 84, 224) << QSize(84, 224);
    // Page 5 already comes out 792 by 612 unturned, and one more quarter turn brings it back to
    // 612 by 792.
    QTest::newRow("rotated by the file") << 5 << 72.0 << 72.0 << 0 << QRect() << QSize(792, 612);
    QTest::newRow("rotated by the file and turned") << 5 << 72.0 << 72.0 << 1 << QRect() << QSize(612, 792);
}

void TestPdfPage::renderSize()
{
    QFETCH(int, index);
    QFETCH(qreal, horizontal);
    QFETCH(qreal, vertical);
    QFETCH(int, rotation);
    QFETCH(QRect, rect);
    QFETCH(QSize, expected);

    std::unique_ptr<Document> document = loadFixture(QStringLiteral("mixed-sizes.pdf"));
    QVERIFY(document);
    std::unique_ptr<Model::Page> page(document->page(index));
    QVERIFY(page);
    const QImage image = page->render(horizontal, vertical, vellum::Rotation(rotation), rect);
    QCOMPARE(image.size(), expected);
}

namespace {

// Counts positions where the pixels differ, walking a's size; callers pass a copy of b cut to the
// same size.
int differingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

} // namespace

// The rectangle is in pixels of the whole turned page. Splash may place a hairline a pixel apart when it
// renders a slice, so a few pixels may differ; a misplaced rectangle differs almost everywhere.
void TestPdfPage::renderedRectangleIsThatPartOfThePage()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QVERIFY(document);
    std::unique_ptr<Model::Page> page(document->page(1));
    // At 100 dpi the turned page is 792 × 100 / 72 = 1100 wide and 612 × 100 / 72 = 850 tall, so
    // the part and its 5-pixel shifts stay inside it.
    const QImage whole = page->render(100, 100, vellum::Rotation90, QRect());
    const QRect part(300, 200, 250, 180);
    const QImage rendered = page->render(100, 100, vellum::Rotation90, part);
    QCOMPARE(rendered.size(), part.size());

    // With 250 × 180 = 45000 pixels, the slice may differ from the matching cut-out in fewer than
    // 225 pixels, and must differ from each shifted cut-out in more than 900.
    const int pixels = part.width() * part.height();
    QVERIFY(differingPixels(rendered, whole.copy(part)) < pixels / 200);
    QVERIFY(differingPixels(rendered, whole.copy(part.translated(5, 0))) > pixels / 50);
    QVERIFY(differingPixels(rendered, whole.copy(part.translated(0, 5))) > pixels / 50);
}

void TestPdfPage::unknownRotationRendersUnrotated()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("mixed-sizes.pdf"));
    std::unique_ptr<Model::Page> page(document->page(1));
    const QImage unrotated = page->render(50, 50, vellum::Rotation0, QRect());
    // Rotation values outside the known ones (7, -1 and NumberOfRotations itself) all give the
    // same image as Rotation0.
    QCOMPARE(page->render(50, 50, vellum::Rotation(7), QRect()), unrotated);
    QCOMPARE(page->render(50, 50, vellum::Rotation(-1), QRect()), unrotated);
    QCOMPARE(page->render(50, 50, vellum::NumberOfRotations, QRect()), unrotated);
}

void TestPdfPage::rotationTurnsClockwise_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPoint>("dark");
    QTest::addColumn<QPoint>("light");

    // The image of page 2 runs from black at its top (page y = 72) to white at its bottom (y = 540).
    QTest::newRow("none") << 0 << QPoint(306, 80) << QPoint(306, 530);
    // A clockwise quarter turn sends page pixel (x, y) of the 612 by 792 image to (792 - y, x):
    // the dark sample (306, 80) lands at (712, 306).
    QTest::newRow("quarter turn") << 1 << QPoint(792 - 80, 306) << QPoint(792 - 530, 306);
    // A half turn mirrors both axes, (x, y) to (612 - x, 792 - y); column 306 stays the middle.
    QTest::newRow("half turn") << 2 << QPoint(306, 792 - 80) << QPoint(306, 792 - 530);
    // Three quarters sends (x, y) to (y, 612 - x), so the dark top edge ends up at the left.
    QTest::newRow("three quarters") << 3 << QPoint(80, 612 - 306) << QPoint(530, 612 - 306);
}

void TestPdfPage::rotationTurnsClockwise()
{
    QFETCH(int, rotation);
    QFETCH(QPoint, dark);
    QFETCH(QPoint, light);

    std::unique_ptr<Document> document = loadFixture(QStringLiteral("image-only.pdf"));
    std::unique_ptr<Model::Page> page(document->page(1));
    const QImage image = page->render(72, 72, vellum::Rotation(rotation), QRect());
    QVERIFY(gray(image, dark.x(), dark.y()) < 40);
    QVERIFY(gray(image, light.x(), light.y()) > 215);
}

void TestPdfPage::paperColorFillsLaterRenderings()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("short-text.pdf"));
    std::unique_ptr<Model::Page> page(document->page(0));
    // The pixel at (3, 3) is taken as blank paper, so it shows the paper color.
    QCOMPARE(QColor(page->render(72, 72, vellum::Rotation0, QRect()).pixel(3, 3)), QColor(Qt::white));
    // The color is set on the document, and the page that already exists picks it up on its next
    // render.
    document->setPaperColor(QColor(10, 20, 30));
    QCOMPARE(QColor(page->render(72, 72, vellum::Rotation0, QRect()).pixel(3, 3)), QColor(10, 20, 30));
}

void TestPdfPage::labels()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    QStringList labels;
    for (int i = 0; i < document->numberOfPages(); ++i) {
        labels.append(std::unique_ptr<Model::Page>(document->page(i))->label());
    }
    // One label per page, so the loop also shows rich.pdf has three pages.
    QCOMPARE(labels, QStringList({"i", "ii", "1"}));
}

void TestPdfPage::linksOfEveryKind()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    std::unique_ptr<Model::Page> page(document->page(0));
    QList<Model::Link*> links = page->links();
    DeleteAll<Model::Link> cleanup{links};
    // Page index 0 of rich.pdf holds seven links, each checked in the order links() lists them.
    QCOMPARE(links.size(), 7);

    struct Expected
    {
        QRectF area;
        int page;
        qreal left; // NaN: keeps the current position
        qreal top;
        QString target;
    };
    // A page of -1 marks links that lead to no page, and an empty target marks links inside this
    // document.
    const qreal nan = qQNaN();
    const Expected expected[] = {
        {ltrb(0.1176, 0.1667, 0.4902, 0.1919), 3, 0.1176, 0.1162, QString()},
        {ltrb(0.1176, 0.2045, 0.4902, 0.2298), -1, nan, nan, "https://example.com/leaf?q=1&x=2"},
        {ltrb(0.1176, 0.2424, 0.4902, 0.2677), -1, nan, nan, "notes.txt"},
        {ltrb(0.1176, 0.2803, 0.4902, 0.3056), 5, nan, nan, "text-12pages.pdf"},
        {ltrb(0.1176, 0.3182, 0.4902, 0.3434), 1, nan, nan, QString()},
        {ltrb(0.1176, 0.3561, 0.4902, 0.3813), 1, nan, nan, QString()},
        {ltrb(0.1176, 0.3939, 0.4902, 0.4192), 2, nan, 0.4949, QString()},
    };
    for (int i = 0; i < 7; ++i) {
        const Model::Link& link = *links.at(i);
        const Expected& want = expected[i];
        const QByteArray where = QByteArray("link ") + QByteArray::number(i);
        // One rectangle with non-negative size, although Poppler reports the areas upside down.
        QVERIFY2(link.boundary.elementCount() == 5, where);
        QVERIFY2(nearRect(link.boundary.boundingRect(), want.area), where);
        // The path must start at the top-left corner, so the area is not stored flipped.
        const QPointF start = link.boundary.elementAt(0);
        QVERIFY2(qAbs(start.x() - want.area.left()) < 1e-3 && qAbs(start.y() - want.area.top()) < 1e-3,
                 where);
        QVERIFY2(link.page == want.page, where);
        // NaN never compares equal, so an expected NaN is checked with qIsNaN rather than by
        // difference.
        QVERIFY2(qIsNaN(want.left) ? qIsNaN(link.left) : qAbs(link.left - want.left) < 1e-3, where);
        QVERIFY2(qIsNaN(want.top) ? qIsNaN(link.top) : qAbs(link.top - want.top) < 1e-3, where);
        QCOMPARE(link.target, want.target);
    }

    std::unique_ptr<Model::Page> withoutLinks(document->page(2));
    QVERIFY(withoutLinks->links().isEmpty());
}

void TestPdfPage::textIsSimplified()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("text-12pages.pdf"));
    std::unique_ptr<Model::Page> page(document->page(1));
    // The rectangle is in page points and here covers the whole 612 by 792 page.
    const QString text = page->text(QRectF(0, 0, 612, 792));
    QVERIFY(text.startsWith(QLatin1String("Page 2 of 12 ")));
    QVERIFY(text.contains(QLatin1String(" Near the fence a zebra watched the visitors walk past. ")));
    // simplified() leaves the text unchanged only if it has no leading or trailing whitespace and
    // no runs of it.
    QCOMPARE(text, text.simplified());
    // Only the header line lies in the top band.
    QCOMPARE(page->text(QRectF(0, 50, 612, 30)), QStringLiteral("Page 2 of 12"));
    // A band that stops at 40 points from the top catches none of the header line.
    QCOMPARE(page->text(QRectF(0, 0, 612, 40)), QString());
}

void TestPdfPage::pageWithoutText()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("image-only.pdf"));
    std::unique_ptr<Model::Page> page(document->page(0));
    const QRectF whole(0, 0, 612, 792);
    // Each text path gives an empty result on a page with only an image, rather than failing.
    QCOMPARE(page->text(whole), QString());
    QCOMPARE(page->cachedText(whole), QString());
    QVERIFY(page->textCharacters().isEmpty());
    QVERIFY(page->search(QStringLiteral("a"), false, false).isEmpty());
}

void TestPdfPage::textCharactersInsertRectlessSpaces()
{
    leaftest::PdfTextPage content;
    // Each line is an origin in PDF points from the bottom, a point size and the text.
    content.lines = {{QPointF(100, 700), 20, QStringLiteral("ab cd")}};
    const WrittenPage written =
        writtenPage(m_dir.filePath(QStringLiteral("ab-cd.pdf")), leaftest::textPdf({content}));
    QVERIFY(written.page);

    const QList<Model::TextCharacter> characters = written.page->textCharacters();
    QCOMPARE(textsOf(characters), QStringList({"a", "b", " ", "c", "d"}));
    for (int i : {0, 1, 3, 4}) {
        QVERIFY(characters.at(i).hasRect);
        // Baseline at 700 from the bottom is 92 from the top; 20 pt glyphs sit above it.
        QVERIFY(characters.at(i).rect.top() > 60 && characters.at(i).rect.bottom() < 100);
        QVERIFY(characters.at(i).rect.width() > 0);
    }
    // The first glyph starts at the line's origin x = 100, within a point.
    QVERIFY(characters.at(0).rect.left() >= 99 && characters.at(0).rect.left() < 101);
    // "b" starts where "a" ends, allowing 0.01 of rounding.
    QVERIFY(characters.at(1).rect.left() >= characters.at(0).rect.right() - 0.01);
    // More than 3 points between "b" and "c" is the gap the space leaves without a box of its own.
    QVERIFY(characters.at(3).rect.left() > characters.at(1).rect.right() + 3);
    // The space is put in by the model, so it has no box and its rect stays null.
    QVERIFY(!characters.at(2).hasRect);
    QVERIFY(characters.at(2).rect.isNull());
}

// The direction a character's line runs on the page, from the progression of the library's character
// boxes along the line: text drawn turned, a page turned by /Rotate, and a lone letter, which shows none.
void TestPdfPage::textCharactersCarryTheirLinesDirection_data()
{
    // Drawing text d degrees counter-clockwise gives a direction of (360 - d) mod 360 clockwise,
    // so 90 becomes Rotation270 and 270 becomes Rotation90.
    QTest::addColumn<int>("drawnAt"); // degrees counter-clockwise
    QTest::addColumn<QByteArray>("pageEntries");
    QTest::addColumn<QString>("text");
    QTest::addColumn<vellum::Rotation>("direction");

    QTest::newRow("upright") << 0 << QByteArray() << QStringLiteral("ab cd x") << vellum::Rotation0;
    QTest::newRow("drawn at 90, upwards")
        << 90 << QByteArray() << QStringLiteral("ab cd x") << vellum::Rotation270;
    QTest::newRow("drawn at 180") << 180 << QByteArray() << QStringLiteral("ab cd x") << vellum::Rotation180;
    QTest::newRow("drawn at 270, downwards")
        << 270 << QByteArray() << QStringLiteral("ab cd x") << vellum::Rotation90;
    // A page turned by /Rotate reports the file's turn as the direction even though the text is
    // drawn upright.
    QTest::newRow("page /Rotate 90") << 0 << QByteArray("/Rotate 90") << QStringLiteral("ab cd x")
                                     << vellum::Rotation90;
    QTest::newRow("page /Rotate 270")
        << 0 << QByteArray("/Rotate 270") << QStringLiteral("ab cd x") << vellum::Rotation270;
    // A line of one letter runs no way: upright, whatever it looks like.
    QTest::newRow("a lone letter drawn at 90")
        << 90 << QByteArray() << QStringLiteral("x") << vellum::Rotation0;
}

void TestPdfPage::textCharactersCarryTheirLinesDirection()
{
    QFETCH(int, drawnAt);
    QFETCH(QByteArray, pageEntries);
    QFETCH(QString, text);
    QFETCH(vellum::Rotation, direction);
    leaftest::PdfTextPage content;
    content.lines = {{QPointF(300, 400), 20, text, drawnAt}};
    content.extraPageEntries = pageEntries;
    const WrittenPage written =
        writtenPage(m_dir.filePath(QStringLiteral("direction.pdf")), leaftest::textPdf({content}));
    QVERIFY(written.page);

    const QList<Model::TextCharacter> characters = written.page->textCharacters();
    // "ab cd x" has seven characters, two of them spaces, and the loop checks the inserted spaces
    // as well.
    QCOMPARE(characters.size(), text.size());
    for (const Model::TextCharacter& character : characters) {
        QCOMPARE(character.direction, direction);
    }
}

// The library may end a line of its own between two words of one printed line, here beside a word twice
// as large, without a space after the first: the model puts the space the gap stands for.
void TestPdfPage::aWordBesideOneTheLibraryPutsOnAnotherLineGetsASpace()
{
    leaftest::PdfTextPage content;
    // "alpha," is 27.24 points wide at 10 points: "beta" starts 2.5 points after it.
    content.lines = {{QPointF(72, 700), 10, QStringLiteral("alpha,")},
                     {QPointF(101.74, 700), 20, QStringLiteral("beta")}};
    const WrittenPage written =
        writtenPage(m_dir.filePath(QStringLiteral("beside.pdf")), leaftest::textPdf({content}));
    QVERIFY(written.page);

    const QList<Model::TextCharacter> characters = written.page->textCharacters();
    QCOMPARE(textsOf(characters).join(QString()), QStringLiteral("alpha, beta"));
    // Index 6 is the space after the six characters of "alpha,"; it is added by the model, so it
    // has no box.
    QVERIFY(!characters.at(6).hasRect);
}

// Each character's place in the content stream's drawing order, whatever order the page's text lists them
// in: here the lower line is drawn first, and a word drawn a second time over itself (text set bold) keeps
// its first drawing.
void TestPdfPage::textCharactersKnowWhereTheStreamDrawsThem()
{
    leaftest::PdfTextPage content;
    // Drawing order numbers the characters 0 to 2 for the first "low", 3 to 5 for "top", and 6 to
    // 8 for the "low" drawn again.
    content.lines = {{QPointF(72, 600), 12, QStringLiteral("low")},
                     {QPointF(72, 700), 12, QStringLiteral("top")},
                     {QPointF(72, 600), 12, QStringLiteral("low")}};
    const WrittenPage written =
        writtenPage(m_dir.filePath(QStringLiteral("drawn.pdf")), leaftest::textPdf({content}));
    QVERIFY(written.page);

    QStringList drawn;
    for (const Model::TextCharacter& character : written.page->textCharacters()) {
        // Only characters with boxes count; inserted spaces have no drawing of their own.
        if (character.hasRect) {
            drawn.append(character.text + QString::number(character.drawn));
        }
    }
    // The library lists the top line first; each "low" character is the one drawn first in its place.
    QVERIFY2(drawn.size() >= 6, qPrintable(drawn.join(QLatin1Char(' '))));
    QCOMPARE(drawn.mid(0, 6).join(QLatin1Char(' ')), QStringLiteral("t3 o4 p5 l0 o1 w2"));
    // Any later entries must repeat "l0 o1 w2" in order: (i - 6) % 3 cycles through indices 3, 4
    // and 5.
    for (qsizetype i = 6; i < drawn.size(); ++i) {
        QCOMPARE(drawn.at(i), drawn.at(3 + (i - 6) % 3));
    }
}

// An emoji and a mathematical letter take two UTF-16 units each but one glyph box: the characters after
// them keep their own boxes, for selecting, copying and the text around a match alike.
void TestPdfPage::charactersBeyondTheBasicPlaneKeepTheirBoxes()
{
    // Two of these characters are beyond the basic plane, so word has 11 UTF-16 units for its 9
    // characters.
    const QString word = QString::fromUcs4(U"ab\U0001F600cd\U0001D400ef");
    leaftest::PdfTextPage content;
    content.lines = {{QPointF(100, 700), 20, word + QStringLiteral(" gh")}};
    const WrittenPage written =
        writtenPage(m_dir.filePath(QStringLiteral("astral.pdf")), leaftest::unicodeTextPdf({content}));
    QVERIFY(written.page);
    const Model::Page* page = written.page.get();

    // Every glyph but the space is 10 points wide at 20 points.
    const QList<Model::TextCharacter> characters = page->textCharacters();
    const QStringList expected = {QStringLiteral("a"), QStringLiteral("b"), QString::fromUcs4(U"\U0001F600"),
                                  QStringLiteral("c"), QStringLiteral("d"), QString::fromUcs4(U"\U0001D400"),
                                  QStringLiteral("e"), QStringLiteral("f"), QStringLiteral(" "),
                                  QStringLiteral("g"), QStringLiteral("h")};
    QCOMPARE(textsOf(characters), expected);
    // The first eight characters, through "f", step 10 points each from x = 100: "e" at index 6
    // starts at 160 even though it follows two four-unit pairs.
    for (int i = 0; i < 8; ++i) {
        const QRectF rect = characters.at(i).rect;
        QVERIFY2(qAbs(rect.left() - (100 + 10 * i)) < 0.5 && qAbs(rect.width() - 10) < 0.5,
                 qPrintable(QStringLiteral("%1: %2 to %3").arg(i).arg(rect.left()).arg(rect.right())));
    }

    // The middles of the first and the last character give the text between them.
    const auto textBetween = [&](int first, int last) {
        const QRectF from = characters.at(first).rect;
        const QRectF to = characters.at(last).rect;
        return page->cachedText(QRectF(QPointF(from.center().x(), from.center().y() - 1),
                                       QPointF(to.center().x(), from.center().y() + 1)));
    };
    QCOMPARE(textBetween(3, 4), QStringLiteral("cd"));
    QCOMPARE(textBetween(5, 7), QString::fromUcs4(U"\U0001D400ef"));
    // From "b" to "c" spans the emoji, which comes back as its two UTF-16 units.
    QCOMPARE(textBetween(1, 3), QString::fromUcs4(U"b\U0001F600c"));

    // A match after them lies on its own glyphs.
    const QList<QRectF> matches = page->search(QStringLiteral("ef"), true, false);
    QCOMPARE(matches.size(), 1);
    // The match's left edge must be that of "e" and its right edge that of "f", within 0.01.
    QVERIFY2(qAbs(matches.first().left() - characters.at(6).rect.left()) < 0.01 &&
                 qAbs(matches.first().right() - characters.at(7).rect.right()) < 0.01,
             qPrintable(QStringLiteral("%1 to %2").arg(matches.first().left()).arg(matches.first().right())));
}

void TestPdfPage::cachedText_data()
{
    // Offsets of the first and the last character inside the rectangle, in the line
    // "A walrus dozed on the ice floe all afternoon."
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");

    // In "A walrus dozed", offset 5 is the "r" and offset 10 the "o" after the space, giving "rus
    // do".
    QTest::newRow("end of one word to start of the next") << 5 << 10 << "rus do";
    QTest::newRow("inside one word") << 3 << 6 << "alru";
    QTest::newRow("over three words") << 0 << 13 << "A walrus dozed";
}

// Character rectangles come from textCharacters(); the expected text is known from the fixture.
void TestPdfPage::cachedText()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);

    std::unique_ptr<Document> document = loadFixture(QStringLiteral("short-text.pdf"));
    std::unique_ptr<Model::Page> page(document->page(0));
    const QList<Model::TextCharacter> characters = page->textCharacters();
    QString all;
    for (const Model::TextCharacter& character : characters) {
        all += character.text;
    }
    // The index into the joined text equals the list index only while every character before and
    // within the line has a one-unit text.
    const int line = int(all.indexOf(QLatin1String("A walrus dozed on the ice floe")));
    QVERIFY(line >= 0);
    const QRectF first = characters.at(line + from).rect;
    const QRectF last = characters.at(line + to).rect;
    // A null rect would mean an inserted space, whose middle would say nothing about the line.
    QVERIFY(!first.isNull() && !last.isNull());

    // Inside the line vertically, from the middle of the first character to the middle of the last.
    const QRectF rect(QPointF(first.center().x(), first.center().y() - 1),
                      QPointF(last.center().x(), first.center().y() + 1));
    QCOMPARE(page->cachedText(rect), expected);

    // The top 20 points of the page hold no text.
    QCOMPARE(page->cachedText(QRectF(0, 0, 612, 20)), QString());
}

void TestPdfPage::search_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QList<int>>("perPage"); // count on pages 2, 5, 7, 9, 11

    // Page 7's match counts only when case is ignored, and page 9's only when parts of words
    // count.
    QTest::newRow("case, whole words") << true << true << QList<int>{1, 2, 0, 0, 2};
    QTest::newRow("no case, whole words") << false << true << QList<int>{1, 2, 1, 0, 2};
    QTest::newRow("case, parts of words") << true << false << QList<int>{1, 2, 0, 1, 2};
    QTest::newRow("no case, parts of words") << false << false << QList<int>{1, 2, 1, 1, 2};
}

void TestPdfPage::search()
{
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(QList<int>, perPage);

    std::unique_ptr<Document> document = loadFixture(QStringLiteral("text-12pages.pdf"));
    const QList<int> pageNumbers{2, 5, 7, 9, 11};
    for (int number = 1; number <= 12; ++number) {
        std::unique_ptr<Model::Page> page(document->page(number - 1));
        const QList<QRectF> found = page->search(QStringLiteral("zebra"), matchCase, wholeWords);
        // Pages outside the listed five must give no match at all.
        const int expected = pageNumbers.contains(number) ? perPage.at(pageNumbers.indexOf(number)) : 0;
        QVERIFY2(found.size() == expected,
                 qPrintable(QStringLiteral("page %1: %2").arg(number).arg(found.size())));
        for (const QRectF& rect : found) {
            // Page points, on a text line, about one word wide.
            QVERIFY(rect.left() >= 72 && rect.right() < 540 && rect.top() > 100 && rect.bottom() < 320);
            QVERIFY(rect.width() > 20 && rect.width() < 40 && rect.height() > 5);
        }
        if (found.size() == 2) {
            // Two matches on a page come top to bottom.
            QVERIFY(found.at(0).top() < found.at(1).top());
        }
    }

    std::unique_ptr<Model::Page> last(document->page(11));
    // The word is found once when case is ignored and not at all when it must match, so the page
    // has it in a different case.
    QCOMPARE(last->search(QStringLiteral("QUOKKA"), false, true).size(), 1);
    QCOMPARE(last->search(QStringLiteral("QUOKKA"), true, true).size(), 0);
}

// The list form must give what asking for one result after another gives, in the same order.
void TestPdfPage::searchFindsWhatTheOneAtATimeFormFinds()
{
    const QString path = leaftest::fixture(QStringLiteral("text-12pages.pdf"));
    std::unique_ptr<Document> document = load(path);
    // The same file is opened with Poppler directly, to build the one-at-a-time reference.
    std::unique_ptr<Poppler::Document> library = Poppler::Document::load(path);
    QVERIFY(document && library);

    int total = 0;
    for (const QString& text : {QStringLiteral("the"), QStringLiteral("zebra"), QStringLiteral("e")}) {
        for (int index = 0; index < 12; ++index) {
            std::unique_ptr<Poppler::Page> libraryPage = library->page(index);
            QList<QRectF> oneAtATime;
            // NextResult continues after the rectangle held in these four values, starting from
            // zero; the loop ends when search returns false.
            double left = 0, top = 0, right = 0, bottom = 0;
            while (libraryPage->search(text, left, top, right, bottom, Poppler::Page::NextResult,
                                       Poppler::Page::IgnoreCase)) {
                oneAtATime.append(QRectF(left, top, right - left, bottom - top));
            }
            std::unique_ptr<Model::Page> page(document->page(index));
            // The model's search, ignoring case and allowing parts of words, must give the same
            // rectangles in the same order.
            QCOMPARE(page->search(text, false, false), oneAtATime);
            total += int(oneAtATime.size());
        }
    }
    // Over 100 matches in all ensure the comparison did not agree merely because both sides found
    // nothing.
    QVERIFY(total > 100);
}

void TestPdfPage::annotationsOfListedKindsOnly()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    std::unique_ptr<Model::Page> page(document->page(0));
    QList<Model::Annotation*> annotations = page->annotations();
    DeleteAll<Model::Annotation> cleanup{annotations};

    // Links, ink and line annotations are left out.
    QCOMPARE(annotations.size(), 4);
    const QStringList contents{"This is a sticky note.", "Highlighted word", "Attached hello.txt",
                               "Attached evil.txt"};
    const QList<QRectF> boundaries{ltrb(0.6536, 0.1667, 0.6863, 0.1919), ltrb(0.2986, 0.4545, 0.3934, 0.4747),
                                   ltrb(0.6536, 0.2677, 0.6863, 0.2929),
                                   ltrb(0.6536, 0.3182, 0.6863, 0.3434)};
    for (int i = 0; i < annotations.size(); ++i) {
        Model::Annotation* annotation = annotations.at(i);
        QVERIFY(qobject_cast<Model::PdfAnnotation*>(annotation) != nullptr);
        // No QObject parent, so only the caller's delete frees them.
        QCOMPARE(annotation->parent(), nullptr);
        QCOMPARE(annotation->contents(), contents.at(i));
        QVERIFY(nearRect(annotation->boundary(), boundaries.at(i)));
    }
    // The meta-object names carry the full namespace, as checks done by class name see them.
    QCOMPARE(QByteArray(annotations.at(0)->metaObject()->className()),
             QByteArray("vellum::Model::PdfAnnotation"));
    QVERIFY(annotations.at(0)->inherits("vellum::Model::Annotation"));

    for (int index : {1, 2}) {
        std::unique_ptr<Model::Page> other(document->page(index));
        QList<Model::Annotation*> none = other->annotations();
        QVERIFY2(none.isEmpty(), qPrintable(QString::number(index)));
        // Deleting the empty list is harmless and keeps cleanup in the same shape as for a full
        // list.
        qDeleteAll(none);
    }
}

void TestPdfPage::formFieldsThatCanBeEdited()
{
    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    std::unique_ptr<Model::Page> page(document->page(1));
    QList<Model::FormField*> fields = page->formFields();
    DeleteAll<Model::FormField> cleanup{fields};

    // Hidden, no-view, read-only, push button and signature fields are left out.
    QStringList names;
    for (Model::FormField* field : fields) {
        names.append(field->name());
        QVERIFY(qobject_cast<Model::PdfFormField*>(field) != nullptr);
        QCOMPARE(field->parent(), nullptr);
        QVERIFY(field->boundary().width() > 0 && field->boundary().height() > 0);
    }
    // Three fields have empty names and are listed all the same, in the page's order.
    QCOMPARE(names,
             QStringList({"name", "password", "comments", "fruit", "colours", "agree", "", "", "", "city"}));
    QVERIFY(nearRect(fields.at(0)->boundary(), ltrb(0.3268, 0.1010, 0.6536, 0.1288)));
    QVERIFY(nearRect(fields.at(4)->boundary(), ltrb(0.3268, 0.3497, 0.6536, 0.4444)));
    QVERIFY(nearRect(fields.at(7)->boundary(), ltrb(0.4739, 0.5227, 0.5033, 0.5455)));
    QCOMPARE(QByteArray(fields.at(0)->metaObject()->className()), QByteArray("vellum::Model::PdfFormField"));
    QVERIFY(fields.at(0)->inherits("vellum::Model::FormField"));

    std::unique_ptr<Model::Page> withoutFields(document->page(0));
    QList<Model::FormField*> none = withoutFields->formFields();
    // An empty list holds nothing to delete.
    QVERIFY(none.isEmpty());
}

void TestPdfPage::addingAndRemovingAnnotationsIsNotOffered()
{
    QList<QStringList> shown;
    // The presenter captures each message as kind, title and text instead of showing it; the
    // previous presenter is restored after the call.
    const NativeMessageBox::Presenter previous = NativeMessageBox::setPresenter(
        [&shown](NativeMessageBox::Kind kind, const QString& title, const QString& text) {
            shown.append({QString::number(int(kind)), title, text});
        });

    std::unique_ptr<Document> document = loadFixture(QStringLiteral("rich.pdf"));
    std::unique_ptr<Model::Page> page(document->page(0));
    // Asking shows exactly one Info message, which the checks below read from shown.
    QVERIFY(!page->canAddAndRemoveAnnotations());
    NativeMessageBox::setPresenter(previous);

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0),
             QStringList({QString::number(int(NativeMessageBox::Kind::Info)), "Information",
                          "Version 0.20.1 or higher of the Poppler library is required to add or remove "
                          "annotations."}));

    // Both add calls give nullptr, so nothing is added.
    QVERIFY(page->addTextAnnotation(QRectF(0.1, 0.1, 0.1, 0.1), Qt::yellow) == nullptr);
    QVERIFY(page->addHighlightAnnotation(QRectF(0.1, 0.1, 0.1, 0.1), Qt::yellow) == nullptr);
    QList<Model::Annotation*> annotations = page->annotations();
    // Removing the first of the page's four annotations must leave the count unchanged.
    page->removeAnnotation(annotations.at(0));
    QList<Model::Annotation*> after = page->annotations();
    QCOMPARE(after.size(), annotations.size());
    // Each annotations() call gave its own objects, so both lists are deleted.
    qDeleteAll(annotations);
    qDeleteAll(after);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application; rendering into QImage needs none.
QTEST_GUILESS_MAIN(TestPdfPage)
#include "tst_pdfpage.moc"
