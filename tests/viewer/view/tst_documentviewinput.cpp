/*
 * Drives a document view with simulated mouse, key, wheel and context-menu events, then checks the
 * resulting selection, clipboard, scroll bars, current page, zoom and rotation. Most tests open
 * fake documents built from FakeDocumentSpec helpers: five short pages of text, or empty tall
 * pages. A few load PDF fixtures for real text, links, annotations and form fields. Positions are
 * given in page points and mapped through the page item and the scene into viewport pixels, so
 * presses land on known characters. Key tests place the view inside a KeyParent that records every
 * key the view lets pass. Each test starts from reset settings and an empty clipboard, and writes
 * any setting it needs before it creates the view.
 */
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/pageitem.h"
#include "itemstestaccess.h"
#include "menuanswer.h"
#include "model/link.h"
#include "model/pdfformfield.h"
#include "settings/settings.h"
#include "view/documentview.h"

#include <poppler-form.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMutex>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::fixture;
using leaftest::MenuAnswer;
using leaftest::openShown;
using leaftest::viewerStore;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::ItemsTestAccess;
using vellum::PageItem;
using vellum::Settings;

// Input of the document view: text selection across pages with its copy and context menu, clicks that
// belong to links, annotations and form fields, the key table and the wheel table.

namespace {

// Wide enough that a click in a character's middle is not taken by its neighbour's tolerance.
const QSizeF kCharSize(16, 10);

// Five short pages of two lines each; a page listed in textless has none.
FakeDocumentSpec fivePagesOfText(const QList<int>& textless = {})
{
    // Built afresh on each call; the loop counts pages from 1, so the page number in the text
    // matches the page's place in the document.
    FakeDocumentSpec spec;
    for (int page = 1; page <= 5; ++page) {
        FakePageSpec pageSpec;
        // Wide enough for the longer line: twelve characters at 16 points from x 20 end at x 212,
        // and "second line" ends at x 196.
        pageSpec.size = QSizeF(300, 120);
        // A textless page still gets its size and is still appended, so the document keeps pages 1
        // to 5.
        if (!textless.contains(page)) {
            // The first line starts at (20, 20) and the second at (20, 40), so two 10-point-high
            // lines leave 10 points between them.
            pageSpec.characters = leaftest::makeCharacters(QStringLiteral("Page %1 first").arg(page),
                                                           QPointF(20, 20), kCharSize);
            pageSpec.characters +=
                leaftest::makeCharacters(QStringLiteral("second line"), QPointF(20, 40), kCharSize);
        }
        spec.pages << pageSpec;
    }
    return spec;
}

// Pages tall enough to scroll within, and empty.
FakeDocumentSpec tallPages(int count, const QSizeF& size = QSizeF(300, 800))
{
    // No characters are set, so these pages have no text to select or copy.
    FakeDocumentSpec spec;
    for (int page = 0; page < count; ++page) {
        FakePageSpec pageSpec;
        pageSpec.size = size;
        spec.pages << pageSpec;
    }
    return spec;
}

const PageItem* pageItem(const DocumentView& view, int page)
{
    // Pages are counted from 1 and the item list from 0, so page 1 is item 0.
    return view.pageItems().at(page - 1);
}

// The viewport position of a point of a page given in page points.
QPoint viewportPos(const DocumentView& view, int page, const QPointF& point)
{
    const PageItem* item = pageItem(view, page);
    // The item's transform turns page points into item coordinates; from there the point goes to
    // the scene and then to the viewport, where mapFromScene rounds it to whole pixels.
    return view.mapFromScene(item->mapToScene(item->transform().map(point)));
}

// The viewport position of the centre of a character in the page's reading order.
QPoint characterPos(const DocumentView& view, int page, int index)
{
    // The index counts in the item's textCharacters list, which must hold more than index entries;
    // the centre of the character's rectangle is used.
    return viewportPos(view, page, pageItem(view, page)->textCharacters().at(index).rect.center());
}

// The first character of the page's reading order whose centre lies in a normalized rectangle.
int characterIn(const PageItem& item, const QRectF& normalized)
{
    // Dividing the centre by the page size normalizes it: a centre at (150, 60) on a 300 by 120
    // page becomes (0.5, 0.5).
    const QSizeF size = item.page()->size();
    const QList<vellum::Model::TextCharacter>& characters = item.textCharacters();
    for (int index = 0; index < characters.size(); ++index) {
        const QPointF centre = characters.at(index).rect.center();
        // Characters without a rectangle are passed over even if their stored rect would fall
        // inside.
        if (characters.at(index).hasRect &&
            normalized.contains(QPointF(centre.x() / size.width(), centre.y() / size.height()))) {
            return index;
        }
    }
    // Gives -1 when no centre lies in the rectangle; callers check for that before using the
    // index.
    return -1;
}

void scrollToMiddle(QScrollBar* bar)
{
    // Integer middle of the range: for a range of 0 to 101 the value becomes 50.
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
}

void sendWheel(DocumentView& view, const QPoint& angleDelta, Qt::KeyboardModifiers modifiers,
               Qt::MouseButtons buttons = Qt::NoButton)
{
    // The wheel turns over the viewport's centre, given in viewport coordinates; the global
    // position is derived from it.
    const QPointF pos = QRectF(view.viewport()->rect()).center();
    // No pixel delta, no scroll phase and no inverted direction, so only angleDelta, modifiers and
    // buttons differ between calls; 120 is one notch in Qt's angle units.
    QWheelEvent event(pos, view.viewport()->mapToGlobal(pos), QPoint(), angleDelta, buttons, modifiers,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                      QPointingDevice::primaryPointingDevice());
    // Sent straight to the viewport, so the view has handled the wheel by the time sendEvent
    // returns.
    QCoreApplication::sendEvent(view.viewport(), &event);
}

// A parent that records the keys its child view passes on.
class KeyParent : public QWidget
{
public:
    // One entry per non-modifier key press that reached this parent, in arrival order.
    QList<QKeyCombination> received;

protected:
    // QTest sends separate presses for held modifiers; dropping them makes Control+C count as one
    // entry. Every key is accepted here, modifiers included.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            received << event->keyCombination();
        }
        event->accept();
    }
};

// A view inside a parent that records the keys the view passes on.
struct ViewInParent
{
    // The zero-margin layout makes the view fill the parent, so the size given here becomes the
    // view's size once shown.
    explicit ViewInParent(const QSize& size)
    {
        auto* layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new DocumentView(&parent);
        layout->addWidget(view);
        parent.resize(size);
    }

    // The window is shown only after a successful open. True is returned only once the window is
    // exposed, so later mouse and key events go to a shown window.
    bool open(const QString& filePath, FakeDocument* document)
    {
        if (!DocumentViewTestAccess::open(*view, filePath, document)) {
            return false;
        }
        parent.show();
        return QTest::qWaitForWindowExposed(&parent);
    }

    // The top-level widget. Key events the view ignores travel on to it, because Qt passes ignored
    // key events to the parent widget.
    KeyParent parent;
    DocumentView* view; // owned by parent
};

// Opens three pages of pageSize, larger than the window both ways, and scrolls to their middle.
bool openScrolledToMiddle(ViewInParent& window, const QString& filePath, const QSizeF& pageSize)
{
    // Three pages. When pageSize is larger than the window both ways, both bars get a range.
    if (!window.open(filePath, new FakeDocument(tallPages(3, pageSize)))) {
        return false;
    }
    // Both bars sit mid-range, so a scroll in any of the four directions changes a value and is
    // caught.
    scrollToMiddle(window.view->verticalScrollBar());
    scrollToMiddle(window.view->horizontalScrollBar());
    return true;
}

} // namespace

// Each test slot covers one kind of input, and a _data slot supplies the rows of the slot with the
// same name. init runs before every row and cleanup after it.
class TestDocumentViewInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionAcrossPages_data();
    void selectionAcrossPages();
    void clickSelectsOneCharacter();
    void dragOutsidePagesKeepsEnd();
    void dragNearEdgesScrolls();
    void modifiedPressStartsNoSelection();
    void copyKeyWithoutSelectionIsAnOrdinaryKey();
    void contextMenuWithSelection();
    void contextMenuWithoutSelection_data();
    void contextMenuWithoutSelection();
    void selectionOfRealText();

    void pageKeysAtScrollLimits_data();
    void pageKeysAtScrollLimits();
    void arrowsStepWithoutScrollRange_data();
    void arrowsStepWithoutScrollRange();
    void arrowsScrollWithinRange();
    void unmatchedKeysGoToParent_data();
    void unmatchedKeysGoToParent();
    void openEditorTakesKeys();

    void wheelZoomsAndRotates_data();
    void wheelZoomsAndRotates();
    void wheelWithScrollModifiersScrollsHorizontally_data();
    void wheelWithScrollModifiersScrollsHorizontally();
    void wheelPagesOutsideContinuousMode_data();
    void wheelPagesOutsideContinuousMode();
    void backAndForwardButtons();

    void clickOnInteractiveElementsReachesThePage_data();
    void clickOnInteractiveElementsReachesThePage();
    void clickOnTableOfContentsLinkJumps();
    void secondClickOnAButtonFieldTogglesIt_data();
    void secondClickOnAButtonFieldTogglesIt();

private:
    // Opens fake pages in the view as if loaded from a file of the test's folder, and shows it.
    bool openFake(DocumentView& view, const FakeDocumentSpec& spec, const QSize& size = QSize(400, 700),
                  const QString& fileName = QStringLiteral("five.pdf"));

    // Gives each opened document a path inside a temporary folder that lasts for the whole run.
    QTemporaryDir m_dir;
};

bool TestDocumentViewInput::openFake(DocumentView& view, const FakeDocumentSpec& spec, const QSize& size,
                                     const QString& fileName)
{
    // A new FakeDocument is built on every call and handed to openShown together with a path in
    // the temporary folder.
    return openShown(view, size, m_dir.filePath(fileName), new FakeDocument(spec));
}

void TestDocumentViewInput::initTestCase()
{
    // Every file path below lives in this folder, so the test case stops here if the folder could
    // not be made.
    QVERIFY(m_dir.isValid());
    DocumentView view;
    // Fails the run if the QT_FONT_DPI value set in main did not reach the view's logical dpi.
    QCOMPARE(view.logicalDpiX(), 72);
}

void TestDocumentViewInput::init()
{
    // Each row starts from default settings, so continuous mode or modifier settings written by
    // one row cannot leak into the next.
    leaftest::resetViewerSettings();
    // Clipboard comparisons then start from an empty clipboard, not from text copied by an earlier
    // row.
    QGuiApplication::clipboard()->clear();
}

void TestDocumentViewInput::cleanup()
{
    // Delivers events still posted by the finished test before the next one begins.
    QCoreApplication::sendPostedEvents();
}

void TestDocumentViewInput::selectionAcrossPages_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("endPage");
    QTest::addColumn<int>("endIndex");
    QTest::addColumn<QList<int>>("textless");
    QTest::addColumn<QStringList>("pieces"); // selected text of pages 1 to 5

    // Reading order of every page with text: "Page N first" (0 to 11), a space (12), "second line" (13 to
    // 23).
    const QString all = QStringLiteral("Page %1 first\nsecond line");
    // The forward and backward rows name the same two ends and expect the same pieces, so the
    // drag's direction does not change what is selected. Page 3 lies wholly between the ends and
    // is selected in full.
    QTest::newRow("forward over three pages")
        << 2 << 5 << 4 << 14 << QList<int>()
        << QStringList{QString(), QStringLiteral("2 first\nsecond line"), all.arg(3),
                       QStringLiteral("Page 4 first\nsec"), QString()};
    QTest::newRow("backward over three pages")
        << 4 << 14 << 2 << 5 << QList<int>()
        << QStringList{QString(), QStringLiteral("2 first\nsecond line"), all.arg(3),
                       QStringLiteral("Page 4 first\nsec"), QString()};
    QTest::newRow("backward from the start's index")
        << 4 << 2 << 2 << 19 << QList<int>()
        << QStringList{QString(), QStringLiteral("line"), all.arg(3), QStringLiteral("Pag"), QString()};
    // Page 3 has no characters, so its piece is empty even though it lies between the ends.
    QTest::newRow("a page without text between")
        << 2 << 5 << 4 << 14 << QList<int>{3}
        << QStringList{QString(), QStringLiteral("2 first\nsecond line"), QString(),
                       QStringLiteral("Page 4 first\nsec"), QString()};
    // Both ends are on page 3, and the end comes before the start in reading order.
    QTest::newRow("within one page, backward")
        << 3 << 19 << 3 << 7 << QList<int>()
        << QStringList{QString(), QString(), QStringLiteral("first\nsecond l"), QString(), QString()};
}

void TestDocumentViewInput::selectionAcrossPages()
{
    QFETCH(int, startPage);
    QFETCH(int, startIndex);
    QFETCH(int, endPage);
    QFETCH(int, endIndex);
    QFETCH(QList<int>, textless);
    QFETCH(QStringList, pieces);

    // Written before the view is created, so the view opens in continuous mode with all five pages
    // for the drag to cross.
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, fivePagesOfText(textless)));

    // A plain left press on a character starts a selection, which isSelectingText reports until
    // the release.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      characterPos(view, startPage, startIndex));
    QVERIFY(view.isSelectingText());
    // Through a page in between, then to the end.
    QTest::mouseMove(view.viewport(), viewportPos(view, 3, QPointF(30, 25)));
    QTest::mouseMove(view.viewport(), characterPos(view, endPage, endIndex));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                        characterPos(view, endPage, endIndex));
    // The release ends the selecting state but keeps the selection itself.
    QVERIFY(!view.isSelectingText());

    // Each page item holds its own piece of the selection; pages outside the range hold an empty
    // string.
    for (int page = 1; page <= 5; ++page) {
        QCOMPARE(pageItem(view, page)->selectedText(), pieces.at(page - 1));
    }

    // Copied in page order, one line feed between pages, none for pages without a selection.
    QStringList nonEmpty = pieces;
    // Empty pieces drop out. For the first row the expected clipboard is "2 first\nsecond line",
    // then page 3 in full, then "Page 4 first\nsec", joined by single line feeds.
    nonEmpty.removeAll(QString());
    view.setFocus();
    QTest::keySequence(&view, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), nonEmpty.join(QLatin1Char('\n')));

    // A plain press beside the pages clears every page.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(!view.hasTextSelection());
}

void TestDocumentViewInput::clickSelectsOneCharacter()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, fivePagesOfText()));

    // Index 1 of page 2 is the "a" of "Page". A click without movement selects that one character
    // and leaves no drag running.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 2, 1));
    QCOMPARE(view.selectedText(), QStringLiteral("a"));
    QVERIFY(!view.isSelectingText());

    // copy() puts it on the clipboard; an empty selection leaves the clipboard alone.
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
    // Marker text: if the copy below wrote anything, this would be replaced.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // The press beside the pages clears the selection first, so copy() then has nothing to write.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void TestDocumentViewInput::dragOutsidePagesKeepsEnd()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, fivePagesOfText()));

    // The drag runs from index 0 of page 1 over page 2 up to its index 3, the "e" of "Page".
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 1, 0));
    QTest::mouseMove(view.viewport(), characterPos(view, 2, 3));
    // Beside the pages, in the view's background.
    QTest::mouseMove(view.viewport(), QPoint(2, characterPos(view, 3, 3).y()));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(2, characterPos(view, 3, 3).y()));

    // Page 2 keeps "Page", the text up to the last character the pointer passed over. The later
    // move into the background beside page 3 adds nothing.
    QCOMPARE(pageItem(view, 2)->selectedText(), QStringLiteral("Page"));
    QVERIFY(!pageItem(view, 3)->hasTextSelection());
}

void TestDocumentViewInput::dragNearEdgesScrolls()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    // A 300 pixel high window makes the five pages taller than the viewport, so the bar has more
    // than 100 of range to scroll in.
    QVERIFY(openFake(view, fivePagesOfText(), QSize(400, 300)));
    QScrollBar* bar = view.verticalScrollBar();
    QVERIFY(bar->maximum() > 100);
    const int start = bar->value();

    // A drag has to be running for the edges to scroll, as the last check shows.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 1, 0));
    const int height = view.viewport()->height();
    // 32 pixels above the bottom edge is still outside the band, so the bar does not move.
    QTest::mouseMove(view.viewport(), QPoint(200, height - 32));
    QCOMPARE(bar->value(), start);
    // 31 pixels from the bottom is inside the band, and one move scrolls down by 24.
    QTest::mouseMove(view.viewport(), QPoint(200, height - 31));
    QCOMPARE(bar->value(), start + 24);
    // 5 pixels from the edge the move again scrolls 24, so the step does not grow with the depth
    // into the band.
    QTest::mouseMove(view.viewport(), QPoint(200, height - 5));
    QCOMPARE(bar->value(), start + 48);
    // At y 31 the top band scrolls up by the same 24, and at y 32 nothing moves, mirroring the
    // bottom band.
    QTest::mouseMove(view.viewport(), QPoint(200, 31));
    QCOMPARE(bar->value(), start + 24);
    QTest::mouseMove(view.viewport(), QPoint(200, 32));
    QCOMPARE(bar->value(), start + 24);
    // The selection followed to the text under the last position.
    QVERIFY(view.hasTextSelection());
    // Releasing ends the drag, which switches the edge scrolling off.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 32));

    // Without a drag the edges do nothing.
    QTest::mouseMove(view.viewport(), QPoint(200, height - 5));
    QCOMPARE(bar->value(), start + 24);
}

void TestDocumentViewInput::modifiedPressStartsNoSelection()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, fivePagesOfText()));

    // Shift starts the page's copy band instead.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, characterPos(view, 2, 1));
    QVERIFY(!view.isSelectingText());
    QVERIFY(!view.hasTextSelection());
    // A non-null rubber band on page 2 shows that the Shift press went to the band and not to text
    // selection.
    QVERIFY(!ItemsTestAccess::rubberBand(*pageItem(view, 2)).isNull());
    QTest::mouseMove(view.viewport(), characterPos(view, 2, 8));
    QVERIFY(!view.hasTextSelection());
    {
        // An empty answer closes the menu without choosing an action. The release is expected to
        // show a menu.
        MenuAnswer answer{QString()};
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, characterPos(view, 2, 8));
        QVERIFY(answer.shown);
    }

    // So does a band armed for every press.
    DocumentViewTestAccess::setRubberBandMode(view, vellum::ZoomToSelectionMode);
    for (PageItem* item : view.pageItems()) {
        item->setRubberBandMode(vellum::ZoomToSelectionMode);
    }
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 3, 1));
    QVERIFY(!view.isSelectingText());
    QVERIFY(!ItemsTestAccess::rubberBand(*pageItem(view, 3)).isNull());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 3, 8));
    QVERIFY(!view.hasTextSelection());
}

void TestDocumentViewInput::copyKeyWithoutSelectionIsAnOrdinaryKey()
{
    // The view sits inside a KeyParent, so a copy key the view does not take shows up in received.
    ViewInParent window(QSize(400, 700));
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("five.pdf")), new FakeDocument(fivePagesOfText())));
    DocumentView* view = window.view;
    const KeyParent& parent = window.parent;

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Without a selection the view lets Control+C pass: the parent records it and the clipboard
    // keeps "kept".
    QTest::keySequence(view, QKeySequence::Copy);
    QCOMPARE(parent.received.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    // Clicking index 0 of page 1 selects "P". The next copy key is taken by the view, so received
    // stays at one entry and the clipboard gets "P".
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(*view, 1, 0));
    QTest::keySequence(view, QKeySequence::Copy);
    QCOMPARE(parent.received.size(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("P"));
}

void TestDocumentViewInput::contextMenuWithSelection()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, fivePagesOfText()));

    // A drag over indices 0 to 3 of page 1 selects "Page".
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 1, 0));
    QTest::mouseMove(view.viewport(), characterPos(view, 1, 3));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 1, 3));

    // A signal here would mean the view passed the menu on instead of showing its own.
    QSignalSpy requested(&view, &QWidget::customContextMenuRequested);
    const QPoint pos = characterPos(view, 1, 1);
    {
        MenuAnswer answer(QStringLiteral("Copy"));
        // Sent straight to the viewport over a selected character. MenuAnswer picks "Copy" from
        // the menu it sees and records what was shown.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(view.viewport(), &event);
        QVERIFY(event.isAccepted());
        QVERIFY(answer.shown);
        // While text is selected, Copy is the only visible action.
        QCOMPARE(answer.visibleActions, QStringList{QStringLiteral("Copy")});
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Page"));
    QCOMPARE(requested.size(), 0);

    // Closing the menu copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    {
        MenuAnswer answer{QString()};
        // A keyboard context menu shows the selection menu as well.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, view.viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(view.viewport(), &event);
        QVERIFY(answer.shown);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void TestDocumentViewInput::contextMenuWithoutSelection_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("requested");

    // With no modifier settings changed, the view turns the event into customContextMenuRequested.
    QTest::newRow("default settings") << QString() << 0 << int(QContextMenuEvent::Mouse) << true;
    // When the right button is bound to zooming, a mouse menu event is swallowed: accepted, with
    // no signal and no popup.
    QTest::newRow("right button zooms") << QStringLiteral("documentView/zoomModifiers")
                                        << int(Qt::RightButton) << int(QContextMenuEvent::Mouse) << false;
    // The right button is bound to rotating, but the event comes from the keyboard, so the request
    // still goes out.
    QTest::newRow("right button rotates, with a key press")
        << QStringLiteral("documentView/rotateModifiers") << int(Qt::RightButton)
        << int(QContextMenuEvent::Keyboard) << true;
    // The setting packs the button and the Alt flag into one int; a mouse event is swallowed as in
    // the zoom row.
    QTest::newRow("right button and Alt scroll")
        << QStringLiteral("documentView/scrollModifiers") << (int(Qt::RightButton) | int(Qt::AltModifier))
        << int(QContextMenuEvent::Mouse) << false;
}

void TestDocumentViewInput::contextMenuWithoutSelection()
{
    QFETCH(QString, key);
    QFETCH(int, modifiers);
    QFETCH(int, reason);
    QFETCH(bool, requested);

    // An empty key means default settings. Otherwise the value is written and synced before the
    // view is created.
    if (!key.isEmpty()) {
        viewerStore()->setValue(key, modifiers);
        Settings::instance()->sync();
    }

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, fivePagesOfText()));

    QSignalSpy spy(&view, &QWidget::customContextMenuRequested);
    const QPoint pos = characterPos(view, 2, 1);
    // The reason is cast back from the int column. The position is over page 2's "a", where there
    // is text but no selection.
    QContextMenuEvent event(QContextMenuEvent::Reason(reason), pos, view.viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(view.viewport(), &event);

    // The event is accepted in every row, whether or not the request signal goes out.
    QVERIFY(event.isAccepted());
    QCOMPARE(spy.size(), requested ? 1 : 0);
    if (requested) {
        // The signal carries the viewport position of the event.
        QCOMPARE(spy.at(0).at(0).toPoint(), pos);
    }
    // Without a selection the view opens no popup of its own.
    QVERIFY(QApplication::activePopupWidget() == nullptr);
}

// Three pages of the real fixture, selected by dragging, then painted.
void TestDocumentViewInput::selectionOfRealText()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), fixture("text-12pages.pdf")));

    // From the start of the fourth prose line of page 1 to the start of the first of page 3: first letters,
    // which no neighbour's tolerance covers.
    const PageItem* first = pageItem(view, 1);
    const PageItem* third = pageItem(view, 3);
    // Reading the whole of page 1 only confirms that the fixture has text.
    const QString firstText = first->page()->text(QRectF(QPointF(), first->page()->size()));
    QVERIFY(!firstText.isEmpty());
    int start = -1;
    int end = -1;
    // Builds one character per TextCharacter: the first letter of its text, or "?" when the text
    // is empty. A match index in joined is therefore also an index into textCharacters; the texts
    // "ab", "" and "cd" give "a?c".
    const auto find = [](const PageItem* item, const QString& word) {
        const QList<vellum::Model::TextCharacter>& characters = item->textCharacters();
        QString joined;
        for (const vellum::Model::TextCharacter& character : characters) {
            joined += character.text.isEmpty() ? QStringLiteral("?") : character.text.left(1);
        }
        // Gives -1 when the words are missing. Both that and 0 are rejected by the checks below.
        return int(joined.indexOf(word));
    };
    start = find(first, QStringLiteral("He counted"));
    end = find(third, QStringLiteral("A narrow"));
    QVERIFY(start > 0);
    QVERIFY(end > 0);

    // The view scrolls on during the drag, as a wheel would turn it.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 1, start));
    // centerOn scrolls the view between moves, and each following position is computed after the
    // scroll.
    view.centerOn(pageItem(view, 2));
    // Index 10 of page 2 is only a point on the way; the selection's end moves on with the next
    // move.
    QTest::mouseMove(view.viewport(), characterPos(view, 2, 10));
    view.centerOn(pageItem(view, 3));
    QTest::mouseMove(view.viewport(), characterPos(view, 3, end));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 3, end));

    // The selected text of all pages, in page order.
    const QString text = view.selectedText();
    QVERIFY2(text.startsWith(
                 QStringLiteral("He counted the steps to the lighthouse and lost count at ninety.\nFresh ")),
             qPrintable(text));
    // The pages join with one line feed; within a page a header stands apart from the prose.
    QVERIFY2(text.contains(QStringLiteral("five minutes slow for years.\nPage 2 of 12\n\nHe counted")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("while the boats came home.\nPage 3 of 12\n\nA")),
             qPrintable(text));

    // Page 2 and the start of page 3, selected, once their text is painted.
    view.resize(700, 1400);
    view.centerOn(QPointF(0.0, pageItem(view, 3)->sceneBoundingRect().top()));
    // True once each half holds more than 200 dark samples (grey below 100) and the image holds
    // more than 200 blue-tinged samples (blue above red by more than 20). Every second pixel on
    // both axes is sampled.
    const auto painted = [&view](QImage& image) {
        image = view.viewport()->grab().toImage();
        int dark[2] = {0, 0}; // upper and lower half
        int selected = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor color = image.pixelColor(x, y);
                // 2 * y / height is 0 in the upper half and 1 in the lower: with a height of 1000,
                // y 498 gives 0 and y 500 gives 1.
                dark[2 * y / image.height()] += qGray(color.rgb()) < 100 ? 1 : 0;
                selected += color.blue() > color.red() + 20 ? 1 : 0;
            }
        }
        return dark[0] > 200 && dark[1] > 200 && selected > 200;
    };
    QImage image;
    // The grab is retried until painted returns true, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(painted(image), 20000);
    // Saves the last grab under that name, and the test fails if saving fails.
    QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("documentview-selection.png")));
}

void TestDocumentViewInput::pageKeysAtScrollLimits_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("at"); // where the vertical bar stands: "top", "middle" or "bottom"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<QString>(
        "expectedAt"); // "top", "bottom", or a change of the value: "+page", "-page", "same"

    // In single page mode, Page Down at the bottom goes to the next page and shows its top. Above
    // the bottom it scrolls one page step instead.
    QTest::newRow("single: Page Down at the bottom")
        << false << 2 << "bottom" << int(Qt::Key_PageDown) << 3 << "top";
    QTest::newRow("single: Page Down above the bottom")
        << false << 2 << "top" << int(Qt::Key_PageDown) << 2 << "+page";
    // The last page and page 1 are limits, so neither the bar nor the page changes there.
    QTest::newRow("single: Page Down at the bottom of the last page")
        << false << 5 << "bottom" << int(Qt::Key_PageDown) << 5 << "same";
    QTest::newRow("single: Page Up at the top")
        << false << 3 << "top" << int(Qt::Key_PageUp) << 2 << "bottom";
    QTest::newRow("single: Page Up below the top")
        << false << 3 << "bottom" << int(Qt::Key_PageUp) << 3 << "-page";
    QTest::newRow("single: Page Up at the top of page 1")
        << false << 1 << "top" << int(Qt::Key_PageUp) << 1 << "same";
    // The key and the keypad flag travel as one combined int, and the keypad key acts like the
    // plain one.
    QTest::newRow("single: keypad Page Down at the bottom")
        << false << 2 << "bottom" << QKeyCombination(Qt::KeypadModifier, Qt::Key_PageDown).toCombined() << 3
        << "top";
    // Continuous mode only scrolls, and currentPage follows what is shown: 100 below page 2's
    // start, Page Up shows page 1.
    QTest::newRow("continuous: Page Down scrolls")
        << true << 2 << "middle" << int(Qt::Key_PageDown) << 2 << "+page";
    // The current page follows what the scrolling shows.
    QTest::newRow("continuous: Page Up scrolls")
        << true << 2 << "middle" << int(Qt::Key_PageUp) << 1 << "-page";
}

void TestDocumentViewInput::pageKeysAtScrollLimits()
{
    QFETCH(bool, continuous);
    QFETCH(int, page);
    QFETCH(QString, at);
    QFETCH(int, key);
    QFETCH(int, expectedPage);
    QFETCH(QString, expectedAt);

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), continuous);
    ViewInParent window(QSize(400, 400));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("tall.pdf")), new FakeDocument(tallPages(5))));
    DocumentView& view = *window.view;
    // Starts at the row's page, then places the bar as the row asks.
    view.jumpToPage(page, false, 0.0, 0.0);
    QCOMPARE(view.currentPage(), page);

    QScrollBar* bar = view.verticalScrollBar();
    // tallPages(5) gives pages 800 high in a 400 high window, so the bar has a range.
    QVERIFY(bar->maximum() > bar->minimum());
    if (at == QLatin1String("top")) {
        bar->setValue(bar->minimum());
    } else if (at == QLatin1String("bottom")) {
        bar->setValue(bar->maximum());
    } else if (at == QLatin1String("middle")) {
        // "middle" means 100 below where the jump left the bar, not the bar's midpoint.
        bar->setValue(bar->value() + 100);
    }
    const int before = bar->value();
    // Read before the key, for the +page and -page checks.
    const int pageStep = bar->pageStep();

    // Splits the combined int back into key and modifiers, such as the keypad flag.
    const QKeyCombination combination = QKeyCombination::fromCombined(key);
    QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());

    // The view takes page keys in every row, so nothing reaches the parent.
    QVERIFY(window.parent.received.isEmpty());
    QCOMPARE(view.currentPage(), expectedPage);
    if (expectedAt == QLatin1String("top")) {
        QCOMPARE(bar->value(), bar->minimum());
    } else if (expectedAt == QLatin1String("bottom")) {
        QCOMPARE(bar->value(), bar->maximum());
    } else if (expectedAt == QLatin1String("+page")) {
        // Clamped to the limit: a page step from near the bottom stops at maximum.
        QCOMPARE(bar->value(), qMin(bar->maximum(), before + pageStep));
    } else if (expectedAt == QLatin1String("-page")) {
        QCOMPARE(bar->value(), qMax(bar->minimum(), before - pageStep));
    } else {
        QCOMPARE(bar->value(), before);
    }
}

void TestDocumentViewInput::arrowsStepWithoutScrollRange_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedPage");

    // Each key appears in both modes with the same result: from page 2, Down and Right lead to
    // page 3, Up and Left to page 1.
    for (const bool continuous : {false, true}) {
        const char* mode = continuous ? "continuous" : "single";
        QTest::addRow("%s: Down", mode) << continuous << int(Qt::Key_Down) << 3;
        QTest::addRow("%s: Up", mode) << continuous << int(Qt::Key_Up) << 1;
        QTest::addRow("%s: Right", mode) << continuous << int(Qt::Key_Right) << 3;
        QTest::addRow("%s: Left", mode) << continuous << int(Qt::Key_Left) << 1;
    }
}

// Pages that fit: the arrows step through the pages, also in continuous mode.
void TestDocumentViewInput::arrowsStepWithoutScrollRange()
{
    QFETCH(bool, continuous);
    QFETCH(int, key);
    QFETCH(int, expectedPage);

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), continuous);
    ViewInParent window(QSize(400, 600));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("small.pdf")),
                        new FakeDocument(tallPages(3, QSizeF(100, 100)))));
    DocumentView& view = *window.view;
    view.jumpToPage(2, false, 0.0, 0.0);
    // 100 by 100 pages in a 400 by 600 window leave no vertical range and no horizontal bar, which
    // is the case in which the arrows step pages.
    QCOMPARE(view.verticalScrollBar()->minimum(), view.verticalScrollBar()->maximum());
    QVERIFY(!view.horizontalScrollBar()->isVisible());

    QTest::keyClick(&view, Qt::Key(key));
    QCOMPARE(view.currentPage(), expectedPage);
    QVERIFY(window.parent.received.isEmpty());
}

void TestDocumentViewInput::arrowsScrollWithinRange()
{
    // 500 by 800 pages in a 200 by 300 window give both bars a range.
    ViewInParent window(QSize(200, 300));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("tall.pdf")),
                        new FakeDocument(tallPages(3, QSizeF(500, 800)))));
    DocumentView& view = *window.view;
    QScrollBar* vertical = view.verticalScrollBar();
    QScrollBar* horizontal = view.horizontalScrollBar();
    QVERIFY(horizontal->isVisible());

    // The horizontal bar is centred so that Left has room. Vertically the bar stays where opening
    // left it, and Down is sent before Up.
    scrollToMiddle(horizontal);
    const int left = horizontal->value();
    const int top = vertical->value();

    // Each arrow moves its bar by singleStep and the opposite arrow undoes it, while the page
    // stays 1.
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(vertical->value(), top + vertical->singleStep());
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(horizontal->value(), left + horizontal->singleStep());
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(horizontal->value(), left);
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(vertical->value(), top);
    QCOMPARE(view.currentPage(), 1);
    QVERIFY(window.parent.received.isEmpty());
}

void TestDocumentViewInput::unmatchedKeysGoToParent_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // Modified arrows and page keys, and a plain letter, match none of the view's keys.
    QTest::newRow("Shift+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier);
    QTest::newRow("Control+Down") << int(Qt::Key_Down) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Page Down") << int(Qt::Key_PageDown) << int(Qt::AltModifier);
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier);
    QTest::newRow("Control+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier);
    QTest::newRow("A") << int(Qt::Key_A) << 0;
}

void TestDocumentViewInput::unmatchedKeysGoToParent()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    ViewInParent window(QSize(200, 300));
    QVERIFY(openScrolledToMiddle(window, m_dir.filePath(QStringLiteral("tall.pdf")), QSizeF(500, 800)));
    DocumentView& view = *window.view;
    QScrollBar* vertical = view.verticalScrollBar();
    QScrollBar* horizontal = view.horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();

    // The modifiers are cast back from the int column.
    QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers::fromInt(modifiers));

    // Exactly one combination reaches the parent, with the same key; neither bar moved and the
    // page stayed 1.
    QCOMPARE(window.parent.received.size(), 1);
    QCOMPARE(window.parent.received.at(0).key(), Qt::Key(key));
    QCOMPARE(vertical->value(), top);
    QCOMPARE(horizontal->value(), left);
    QCOMPARE(view.currentPage(), 1);
}

void TestDocumentViewInput::openEditorTakesKeys()
{
    // Three small pages that fit the window, so without editors Right would step pages.
    FakeDocumentSpec spec = tallPages(3, QSizeF(100, 100));
    leaftest::FakeFormFieldSpec field;
    // Normalized: the field covers 50 by 20 points from (10, 10) of the 100 by 100 page.
    field.boundary = QRectF(0.1, 0.1, 0.5, 0.2);
    field.name = QStringLiteral("name");
    field.editable = true;
    spec.pages[0].formFields << field;

    ViewInParent window(QSize(400, 600));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("form.pdf")), new FakeDocument(spec)));
    DocumentView& view = *window.view;
    PageItem* item = view.pageItems().at(0);
    // Waits for the page load to be adopted before the page's form fields are read.
    QTRY_VERIFY(ItemsTestAccess::loadAdopted(*item));
    // Opening the only field's editor through test access gives the page open editors.
    ItemsTestAccess::showFormFieldOverlay(*item, ItemsTestAccess::formFields(*item).at(0));
    QVERIFY(item->hasOpenEditors());

    // Without a scroll range Right would step to page 2.
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(view.currentPage(), 1);

    ItemsTestAccess::hideFormFieldOverlay(*item, false);
    // With the editor hidden, Right steps pages again, from page 1 to page 2.
    QTest::keyClick(&view, Qt::Key_Right);
    QCOMPARE(view.currentPage(), 2);
}

void TestDocumentViewInput::wheelZoomsAndRotates_data()
{
    QTest::addColumn<QString>("key"); // a setting to change first, or empty
    QTest::addColumn<int>("setting");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<qreal>("expectedScale");
    QTest::addColumn<int>("expectedRotation");

    // One zoom step in is a factor of 1.1 and one step out divides by 1.1, so a step in then a
    // step out returns to the start.
    const qreal in = 1.1;
    const qreal out = 1.0 / 1.1;
    QTest::newRow("Control, up: zoom in")
        << QString() << 0 << QPoint(0, 120) << int(Qt::ControlModifier) << 0 << in << 0;
    QTest::newRow("Control, down: zoom out")
        << QString() << 0 << QPoint(0, -120) << int(Qt::ControlModifier) << 0 << out << 0;
    // A sideways turn with negative x counts as zooming in, like an upward turn.
    QTest::newRow("Control, sideways left: zoom in")
        << QString() << 0 << QPoint(-120, 0) << int(Qt::ControlModifier) << 0 << in << 0;
    // A wheel event with no turn at all zooms out.
    QTest::newRow("Control, no turn: zoom out")
        << QString() << 0 << QPoint(0, 0) << int(Qt::ControlModifier) << 0 << out << 0;
    // Shift rotates: up expects rotation 3 and down rotation 1, passed to vellum::Rotation as
    // ints.
    QTest::newRow("Shift, up: counter-clockwise")
        << QString() << 0 << QPoint(0, 120) << int(Qt::ShiftModifier) << 0 << 1.0 << 3;
    QTest::newRow("Shift, down: clockwise")
        << QString() << 0 << QPoint(0, -120) << int(Qt::ShiftModifier) << 0 << 1.0 << 1;
    QTest::newRow("right button held zooms")
        << QStringLiteral("documentView/zoomModifiers") << int(Qt::RightButton) << QPoint(0, 120) << 0
        << int(Qt::RightButton) << in << 0;
    // With both modifiers held, neither the zoom nor the rotate setting matches, so nothing
    // changes.
    QTest::newRow("Control+Shift matches neither")
        << QString() << 0 << QPoint(0, 120) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0 << 1.0 << 0;
    // Zoom modifiers set to 0 switch wheel zoom off, so Control does nothing.
    QTest::newRow("zoom setting off") << QStringLiteral("documentView/zoomModifiers") << 0 << QPoint(0, 120)
                                      << int(Qt::ControlModifier) << 0 << 1.0 << 0;
}

void TestDocumentViewInput::wheelZoomsAndRotates()
{
    QFETCH(QString, key);
    QFETCH(int, setting);
    QFETCH(QPoint, angleDelta);
    QFETCH(int, modifiers);
    QFETCH(int, buttons);
    QFETCH(qreal, expectedScale);
    QFETCH(int, expectedRotation);

    if (!key.isEmpty()) {
        viewerStore()->setValue(key, setting);
        Settings::instance()->sync();
    }

    ViewInParent window(QSize(400, 400));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("tall.pdf")), new FakeDocument(tallPages(3))));
    DocumentView& view = *window.view;
    // Counts rotationChanged signals; the scale is read directly after the wheel.
    QSignalSpy rotation(&view, &DocumentView::rotationChanged);

    sendWheel(view, angleDelta, Qt::KeyboardModifiers::fromInt(modifiers),
              Qt::MouseButtons::fromInt(buttons));

    // Compared fuzzily because 1 / 1.1 is not exact. Rows without zoom expect the factor of 1 the
    // view starts with.
    QVERIFY(qFuzzyCompare(view.scaleFactor(), expectedScale));
    // Exactly one rotationChanged for the rotating rows, and none otherwise.
    QCOMPARE(rotation.size(), expectedRotation != 0 ? 1 : 0);
    if (expectedRotation != 0) {
        QCOMPARE(rotation.at(0).at(0).value<vellum::Rotation>(), vellum::Rotation(expectedRotation));
    }
}

void TestDocumentViewInput::wheelWithScrollModifiersScrollsHorizontally_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("direction"); // of the horizontal value

    // With Alt held and no settings changed, a downward turn raises the horizontal value and an
    // upward turn lowers it.
    QTest::newRow("down") << QPoint(0, -120) << 1;
    QTest::newRow("up") << QPoint(0, 120) << -1;
    // As a platform delivers an Alt wheel it has turned itself.
    QTest::newRow("already sideways") << QPoint(-120, 0) << 1;
}

void TestDocumentViewInput::wheelWithScrollModifiersScrollsHorizontally()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(int, direction);

    ViewInParent window(QSize(200, 300));
    // 800 by 800 pages in a 200 by 300 window leave horizontal room on both sides of the middle.
    QVERIFY(openScrolledToMiddle(window, m_dir.filePath(QStringLiteral("wide.pdf")), QSizeF(800, 800)));
    DocumentView& view = *window.view;
    QScrollBar* vertical = view.verticalScrollBar();
    QScrollBar* horizontal = view.horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();

    sendWheel(view, angleDelta, Qt::AltModifier);

    // The vertical bar stays put, and the horizontal value moves in the row's direction.
    QCOMPARE(vertical->value(), top);
    QVERIFY2((horizontal->value() - left) * direction > 0,
             qPrintable(QStringLiteral("%1 -> %2").arg(left).arg(horizontal->value())));
}

void TestDocumentViewInput::wheelPagesOutsideContinuousMode_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("at");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<QString>("expectedAt"); // "top", "bottom", "scrolled" or "same"

    // In single page mode, down at the bottom shows the next page's top and up at the top shows
    // the previous page's bottom.
    QTest::newRow("down at the bottom") << false << 2 << "bottom" << -120 << 3 << "top";
    QTest::newRow("up at the top") << false << 2 << "top" << 120 << 1 << "bottom";
    QTest::newRow("down above the bottom") << false << 2 << "top" << -120 << 2 << "scrolled";
    // Page 1 and the last page are limits, and a zero turn changes nothing.
    QTest::newRow("up at the top of page 1") << false << 1 << "top" << 120 << 1 << "same";
    QTest::newRow("down at the bottom of the last page") << false << 3 << "bottom" << -120 << 3 << "same";
    QTest::newRow("no turn at the bottom") << false << 2 << "bottom" << 0 << 2 << "same";
    // In continuous mode the wheel just scrolls.
    QTest::newRow("continuous: down scrolls") << true << 2 << "top" << -120 << 2 << "scrolled";
}

void TestDocumentViewInput::wheelPagesOutsideContinuousMode()
{
    QFETCH(bool, continuous);
    QFETCH(int, page);
    QFETCH(QString, at);
    QFETCH(int, delta);
    QFETCH(int, expectedPage);
    QFETCH(QString, expectedAt);

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), continuous);
    ViewInParent window(QSize(400, 400));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("tall.pdf")), new FakeDocument(tallPages(3))));
    DocumentView& view = *window.view;
    view.jumpToPage(page, false, 0.0, 0.0);
    QScrollBar* bar = view.verticalScrollBar();
    // "top" is applied only in single page mode; in continuous mode the bar stays where the jump
    // put it.
    if (at == QLatin1String("bottom")) {
        bar->setValue(bar->maximum());
    } else if (!continuous) {
        bar->setValue(bar->minimum());
    }
    const int before = bar->value();

    sendWheel(view, QPoint(0, delta), Qt::NoModifier);

    QCOMPARE(view.currentPage(), expectedPage);
    if (expectedAt == QLatin1String("top")) {
        QCOMPARE(bar->value(), bar->minimum());
    } else if (expectedAt == QLatin1String("bottom")) {
        QCOMPARE(bar->value(), bar->maximum());
    } else if (expectedAt == QLatin1String("scrolled")) {
        // Only the direction is checked: a downward turn increases the value.
        QVERIFY(bar->value() > before);
    } else {
        QCOMPARE(bar->value(), before);
    }
}

void TestDocumentViewInput::backAndForwardButtons()
{
    ViewInParent window(QSize(400, 400));
    QVERIFY(window.open(m_dir.filePath(QStringLiteral("tall.pdf")), new FakeDocument(tallPages(5))));
    DocumentView& view = *window.view;
    // The test expects these jumps to be recorded: starting from page 1, the history runs 1, 3, 5.
    view.jumpToPage(3);
    view.jumpToPage(5);

    // Back and Forward mouse buttons, clicked over empty page area, walk that history: 5 to 3, 3
    // to 1, then 1 to 3.
    QTest::mouseClick(view.viewport(), Qt::BackButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(view.currentPage(), 3);
    QTest::mouseClick(view.viewport(), Qt::BackButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(view.currentPage(), 1);
    QTest::mouseClick(view.viewport(), Qt::ForwardButton, Qt::NoModifier, QPoint(50, 50));
    QCOMPARE(view.currentPage(), 3);
    // The button clicks start no selection.
    QVERIFY(!view.hasTextSelection());
}

void TestDocumentViewInput::clickOnInteractiveElementsReachesThePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QRectF>("element"); // normalized
    QTest::addColumn<QString>("kind");

    // Normalized rectangles of elements on pages 1 and 2 of the rich.pdf fixture.
    QTest::newRow("link") << 1 << QRectF(0.1176, 0.1667, 0.3726, 0.0252) << QStringLiteral("link");
    QTest::newRow("highlight annotation")
        << 1 << QRectF(0.2986, 0.4545, 0.0948, 0.0202) << QStringLiteral("annotation");
    QTest::newRow("text field") << 2 << QRectF(0.3268, 0.1010, 0.3268, 0.0278)
                                << QStringLiteral("form field");
}

void TestDocumentViewInput::clickOnInteractiveElementsReachesThePage()
{
    QFETCH(int, page);
    QFETCH(QRectF, element);
    QFETCH(QString, kind);

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), fixture("rich.pdf")));
    // Continuous mode, with the row's page in view.
    view.jumpToPage(page, false, 0.0, 0.0);
    QCOMPARE(view.currentPage(), page);

    const PageItem* item = pageItem(view, page);
    // Waits until the page's load is adopted before characters are searched and the click is sent.
    QTRY_VERIFY(ItemsTestAccess::loadAdopted(*item));
    // Text lies under the element, so a press there would otherwise start a selection.
    const int index = characterIn(*item, element);
    // The element must have text under it, or the absence of a selection would prove nothing.
    QVERIFY(index >= 0);
    const QPoint pos = characterPos(view, page, index);

    // A click on the element starts no selection, whatever kind of element it is.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QVERIFY(!view.hasTextSelection());
    QVERIFY(!view.isSelectingText());

    if (kind == QLatin1String("link")) {
        // The link is expected to take the view to page 3.
        QCOMPARE(view.currentPage(), 3);
    } else if (kind == QLatin1String("annotation")) {
        // Clicking the annotation opens exactly one annotation overlay.
        QCOMPARE(ItemsTestAccess::annotationOverlay(*item).size(), 1);
    } else {
        // Clicking the text field opens the form field overlay.
        QVERIFY(!ItemsTestAccess::formFieldOverlay(*item).isEmpty());
    }

    // Dragging from there selects nothing either.
    if (kind != QLatin1String("link")) {
        // Skipped for the link, which has already moved the view to page 3. A 40 pixel drag from
        // the annotation or field must still select nothing.
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseMove(view.viewport(), pos + QPoint(40, 0));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, pos + QPoint(40, 0));
        QVERIFY(!view.hasTextSelection());
    }
}

// A table of contents: each entry's text is a link to its page.
void TestDocumentViewInput::clickOnTableOfContentsLinkJumps()
{
    // Starts from five pages of text and replaces page 1's characters.
    FakeDocumentSpec spec = fivePagesOfText();
    FakePageSpec& contents = spec.pages[0];
    // Uses makeCharacters' own default character size here, not kCharSize.
    contents.characters = leaftest::makeCharacters(QStringLiteral("Chapter four"), QPointF(20, 20));
    vellum::Model::Link link;
    // Normalized by the 300 by 120 page: the link spans points 20 to 92 across and 20 to 30 down,
    // over the start of "Chapter four".
    link.boundary.addRect(QRectF(20.0 / 300, 20.0 / 120, 72.0 / 300, 10.0 / 120));
    // The link's target page; the click below expects currentPage to become 4.
    link.page = 4;
    contents.links << link;

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    DocumentView view;
    QVERIFY(openFake(view, spec, QSize(400, 700), QStringLiteral("toc.pdf")));
    QTRY_VERIFY(ItemsTestAccess::loadAdopted(*pageItem(view, 1)));

    // Beside the link the text is selected as usual.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 2, 0));
    QVERIFY(view.hasTextSelection());

    // Index 3 of page 1, the "p" of "Chapter", is expected under the link. The click jumps to page
    // 4 and also clears the selection made on page 2.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, characterPos(view, 1, 3));
    QCOMPARE(view.currentPage(), 4);
    QVERIFY(!view.hasTextSelection());
}

void TestDocumentViewInput::secondClickOnAButtonFieldTogglesIt_data()
{
    QTest::addColumn<QString>("field"); // the buttons of a radio group have no names of their own
    QTest::addColumn<QRectF>("area");   // normalized
    QTest::addColumn<bool>("state");    // in the file

    // The area is normalized over a 612 by 792 point page and surrounds the button.
    QTest::newRow("check box") << QStringLiteral("agree")
                               << QRectF(200.0 / 612, 374.0 / 792, 18.0 / 612, 18.0 / 792) << true;
    QTest::newRow("radio button") << QString() << QRectF(380.0 / 612, 414.0 / 792, 18.0 / 612, 18.0 / 792)
                                  << false;
}

// The first click on a check box or radio button opens the page's editors; the editor shows the field's
// state, and a second click in the field's middle (not only on the editor's indicator at its left)
// toggles it in the document.
void TestDocumentViewInput::secondClickOnAButtonFieldTogglesIt()
{
    QFETCH(QString, field);
    QFETCH(QRectF, area);
    QFETCH(bool, state);

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), fixture("rich.pdf")));
    // Fit to width sets the scale before the field's viewport position is computed.
    view.setScaleMode(vellum::FitToPageWidthMode);
    view.jumpToPage(2, false, 0.0, 0.0);
    const PageItem* item = pageItem(view, 2);
    QTRY_VERIFY(ItemsTestAccess::loadAdopted(*item));

    vellum::Model::PdfFormField* formField = nullptr;
    for (vellum::Model::FormField* candidate : ItemsTestAccess::formFields(*item)) {
        // Fields are matched by name and by overlap with the area. For the radio row the name is
        // empty, so the area chooses among the group's buttons; the last match wins.
        if (candidate->name() == field && candidate->boundary().intersects(area)) {
            formField = qobject_cast<vellum::Model::PdfFormField*>(candidate);
        }
    }
    QVERIFY(formField != nullptr);
    // Holds the document's lock while Poppler is asked for the button's state.
    const auto stateInTheDocument = [formField] {
        QMutexLocker locker(formField->documentLock());
        return static_cast<Poppler::FormFieldButton*>(formField->libraryField())->state();
    };
    const QSizeF size = item->page()->size();
    // The area's centre goes from normalized to page points, then into the viewport.
    const QPoint middle =
        viewportPos(view, 2, QPointF(area.center().x() * size.width(), area.center().y() * size.height()));

    // The first click opens the editors; the field's proxy in the overlay holds its button widget.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QGraphicsProxyWidget* proxy = ItemsTestAccess::formFieldOverlay(*item).value(formField);
    QVERIFY(proxy != nullptr);
    auto* editor = qobject_cast<QAbstractButton*>(proxy->widget());
    QVERIFY(editor != nullptr);
    // The editor starts with the state stored in the file: checked for the check box, unchecked
    // for the radio button.
    QCOMPARE(editor->isChecked(), state);

    // A second click in the middle toggles both the editor and the document.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(editor->isChecked(), !state);
    QCOMPARE(stateInTheDocument(), !state);
}

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    // QT_FONT_DPI has to be set before QApplication is created for the application to read it.
    QApplication app(argc, argv);
    TestDocumentViewInput test;
    // Runs every private slot in declaration order, feeding each test slot the rows of its _data
    // slot.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewinput.moc"
