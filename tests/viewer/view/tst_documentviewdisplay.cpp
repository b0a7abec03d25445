/*
 * Qt Test cases for how DocumentView handles its display state: which signals each setter emits
 * and in what order, what it writes to the viewer settings store, how new values reach page and
 * thumbnail items, and how the scroll position, scroll bars and layout respond. DisplaySignals
 * attaches one QSignalSpy per display-state signal and flattens what they record into "name value"
 * strings. apply and read map a setter's name to its setter and getter, so one data-driven test
 * can cover every property. init resets the viewer settings before each test, and cleanup clears
 * search results and flushes queued events after it. main forces 72 DPI before QApplication
 * exists, and initTestCase checks that this took effect.
 */
#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "items/thumbnailitem.h"
#include "itemstestaccess.h"
#include "settings/settings.h"
#include "view/documentview.h"
#include "view/searchmodel.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QMetaMethod>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using leaftest::fixture;
using leaftest::openShown;
using leaftest::viewerStore;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::PageItem;
using vellum::Settings;

namespace {

// Every signal of the view that reports display state, in the order of arrival, with its arguments.
class DisplaySignals : public QObject
{
public:
    // Each signal is looked up by signature through the meta-object. A renamed signal or a changed
    // argument type therefore fails here through QVERIFY2, instead of producing a log that is
    // silently empty.
    explicit DisplaySignals(DocumentView* view)
    {
        // indexOfSignal compares the text of a normalized signature, so enum arguments must be
        // written with their vellum:: qualification exactly as declared.
        const char* const names[] = {"currentPageChanged(int,bool)",
                                     "continuousModeChanged(bool)",
                                     "layoutModeChanged(vellum::LayoutMode)",
                                     "rightToLeftModeChanged(bool)",
                                     "scaleModeChanged(vellum::ScaleMode)",
                                     "scaleFactorChanged(qreal)",
                                     "rotationChanged(vellum::Rotation)",
                                     "renderFlagsChanged(vellum::RenderFlags)",
                                     "invertColorsChanged(bool)",
                                     "convertToGrayscaleChanged(bool)",
                                     "trimMarginsChanged(bool)",
                                     "compositionModeChanged(vellum::CompositionMode)",
                                     "highlightAllChanged(bool)",
                                     "rubberBandModeChanged(vellum::RubberBandMode)"};
        const QMetaObject* metaObject = view->metaObject();
        for (const char* name : names) {
            const int index = metaObject->indexOfSignal(name);
            QVERIFY2(index >= 0, name);
            // QSignalSpy is a QObject and cannot be copied, so each spy is held through a
            // unique_ptr. The QMetaMethod overload attaches it to the signal found above.
            m_spies.push_back(std::make_unique<QSignalSpy>(view, metaObject->method(index)));
            // The text before '(' is the bare signal name, such as "scaleFactorChanged". m_names
            // stays parallel to m_spies by index.
            m_names.append(QString::fromLatin1(name).section(QLatin1Char('('), 0, 0));
        }
    }

    // "name value" for every emission, ordered by signal, not by time; see ordered() for the order.
    QStringList entries() const
    {
        // Entries are grouped by their position in the signature table and only keep time order
        // within one signal, which is why renderFlagSignals sorts both lists before comparing.
        QStringList entries;
        for (size_t i = 0; i < m_spies.size(); ++i) {
            for (const QList<QVariant>& arguments : *m_spies.at(i)) {
                QStringList values;
                for (const QVariant& argument : arguments) {
                    // Doubles go through QString::number, so 50.0 prints as "50" and 0.1 as "0.1".
                    // Every other argument is read with toInt, so bools print as 0 or 1 and enums
                    // as their numeric value, as in "rotationChanged 3".
                    values << (argument.metaType().id() == QMetaType::Double
                                   ? QString::number(argument.toDouble())
                                   : QString::number(argument.toInt()));
                }
                // One entry per emission, such as "layoutModeChanged 2", with the arguments
                // separated by spaces.
                entries << m_names.at(int(i)) + QLatin1Char(' ') + values.join(QLatin1Char(' '));
            }
        }
        return entries;
    }

    // Empties the recorded emissions of every spy while leaving each spy attached to its signal.
    void clear()
    {
        for (auto& spy : m_spies) {
            spy->clear();
        }
    }

private:
    // One spy per signature in the constructor's table, in table order.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
    // Bare signal names at the same indexes as m_spies.
    QStringList m_names;
};

// Applies a display-state value by the setter's name; the values are the setters' own types as int,
// double or bool.
void apply(DocumentView& view, const QString& setter, const QVariant& value)
{
    // The three render flags go through setRenderFlag with a single flag, not through
    // setRenderFlags. This only toggles the named bit and leaves the others as they are.
    if (setter == QLatin1String("continuousMode")) {
        view.setContinuousMode(value.toBool());
    } else if (setter == QLatin1String("layoutMode")) {
        view.setLayoutMode(vellum::LayoutMode(value.toInt()));
    } else if (setter == QLatin1String("rightToLeftMode")) {
        view.setRightToLeftMode(value.toBool());
    } else if (setter == QLatin1String("scaleMode")) {
        view.setScaleMode(vellum::ScaleMode(value.toInt()));
    } else if (setter == QLatin1String("scaleFactor")) {
        view.setScaleFactor(value.toDouble());
    } else if (setter == QLatin1String("rotation")) {
        view.setRotation(vellum::Rotation(value.toInt()));
    } else if (setter == QLatin1String("highlightAll")) {
        view.setHighlightAll(value.toBool());
    } else if (setter == QLatin1String("rubberBandMode")) {
        view.setRubberBandMode(vellum::RubberBandMode(value.toInt()));
    } else if (setter == QLatin1String("invertColors")) {
        view.setRenderFlag(vellum::InvertColors, value.toBool());
    } else if (setter == QLatin1String("convertToGrayscale")) {
        view.setRenderFlag(vellum::ConvertToGrayscale, value.toBool());
    } else if (setter == QLatin1String("trimMargins")) {
        view.setRenderFlag(vellum::TrimMargins, value.toBool());
    } else if (setter == QLatin1String("compositionMode")) {
        view.setCompositionMode(vellum::CompositionMode(value.toInt()));
    } else {
        // An unrecognised name fails the running test and returns at once, so a typo in a data row
        // cannot pass unnoticed.
        QFAIL("unknown setter");
    }
}

// Returns each property in the same QVariant type that the data rows use (bool, int or double), so
// QCOMPARE against the row's initial or accepted value compares like with like.
QVariant read(const DocumentView& view, const QString& setter)
{
    // The flags are read once up front because three branches test bits of them.
    const vellum::RenderFlags flags = view.renderFlags();
    if (setter == QLatin1String("continuousMode")) {
        return view.continuousMode();
    } else if (setter == QLatin1String("layoutMode")) {
        return int(view.layoutMode());
    } else if (setter == QLatin1String("rightToLeftMode")) {
        return view.rightToLeftMode();
    } else if (setter == QLatin1String("scaleMode")) {
        return int(view.scaleMode());
    } else if (setter == QLatin1String("scaleFactor")) {
        return view.scaleFactor();
    } else if (setter == QLatin1String("rotation")) {
        return int(view.rotation());
    } else if (setter == QLatin1String("highlightAll")) {
        return view.highlightAll();
    } else if (setter == QLatin1String("rubberBandMode")) {
        return int(view.rubberBandMode());
    } else if (setter == QLatin1String("invertColors")) {
        return flags.testFlag(vellum::InvertColors);
    } else if (setter == QLatin1String("convertToGrayscale")) {
        return flags.testFlag(vellum::ConvertToGrayscale);
    } else if (setter == QLatin1String("trimMargins")) {
        return flags.testFlag(vellum::TrimMargins);
    } else if (setter == QLatin1String("compositionMode")) {
        return int(view.compositionMode());
    }
    // An unknown name yields an invalid QVariant, which cannot equal any value from a data row.
    return QVariant();
}

// The test-access call reports where the view currently is relative to its page. After
// jumpToPage(3, true, 0.25, 0.4), positionKeptAcrossScaleChanges expects this to be about (0.25,
// 0.4). Packing the two numbers into a zero-size rectangle lets callers read them back through x()
// and y().
QRectF relativeCorner(const DocumentView& view)
{
    qreal left = 0.0;
    qreal top = 0.0;
    DocumentViewTestAccess::saveLeftAndTop(view, left, top);
    return QRectF(left, top, 0.0, 0.0);
}

} // namespace

// QTest runs each private slot as a test case, calling init before it and cleanup after it. Slots
// ending in _data supply the rows for the slot of the same name.
class TestDocumentViewDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settersIgnoreEqualAndInvalidValuesAndPersist_data();
    void settersIgnoreEqualAndInvalidValuesAndPersist();
    void settersWithoutDocumentOnlyRecord();

    void renderFlagSignals_data();
    void renderFlagSignals();

    void layoutModeMovesCurrentPageFirst();
    void scaleFactorInFitModeIsOnlyStored();
    void positionKeptAcrossScaleChanges_data();
    void positionKeptAcrossScaleChanges();
    void scrollBarPolicy_data();
    void scrollBarPolicy();

    void highlightAllPaintsEveryPage();
    void paperColorChangeIsNeverShownFromAnOldTile();
    void rubberBandModeReachesPageItems();
    void thumbnailsViewportSizeUnchangedKeepsLayout();
    void thumbnailHighlightFollowsTheSetting_data();
    void thumbnailHighlightFollowsTheSetting();
};

// QT_FONT_DPI, set in main, must give 72 logical DPI. Sizes checked later depend on it, such as a
// 612×792 page showing as 1224×1584 at scale 2.
void TestDocumentViewDisplay::initTestCase()
{
    DocumentView view;
    QCOMPARE(view.logicalDpiX(), 72);
}

void TestDocumentViewDisplay::init()
{
    // Every test starts from an empty store. The setter test relies on this when it checks that no
    // key exists before any setter runs.
    leaftest::resetViewerSettings();
}

void TestDocumentViewDisplay::cleanup()
{
    // SearchModel is a process-wide singleton, so results inserted by one test would otherwise
    // still be there for the next.
    vellum::SearchModel::instance()->clearResults(nullptr);
    // Delivers events that are still queued so they are handled now, not during the next test.
    QCoreApplication::sendPostedEvents();
}

// Each row gives an initial value equal to the default, so applying it must change nothing. It
// also gives values the setter must refuse, an accepted value with the log entry it must produce,
// and the settings key and stored value expected afterwards.
void TestDocumentViewDisplay::settersIgnoreEqualAndInvalidValuesAndPersist_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariantList>("refused");
    QTest::addColumn<QVariant>("accepted");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("key"); // empty: not written to the settings
    QTest::addColumn<QVariant>("stored");

    // Boolean properties have no out-of-range value, so their rows refuse nothing.
    const QVariantList none;

    QTest::newRow("continuous mode") << "continuousMode" << QVariant(false) << none << QVariant(true)
                                     << "continuousModeChanged 1"
                                     << "continuousMode" << QVariant(true);
    // Refusing 4 and -1 while accepting 2 shows that the layout mode range tested is 0 to 3.
    QTest::newRow("layout mode") << "layoutMode" << QVariant(0) << QVariantList{4, -1} << QVariant(2)
                                 << "layoutModeChanged 2"
                                 << "layoutMode" << QVariant(2);
    QTest::newRow("right to left") << "rightToLeftMode" << QVariant(false) << none << QVariant(true)
                                   << "rightToLeftModeChanged 1"
                                   << "rightToLeftMode" << QVariant(true);
    // Scale modes 3 and -1 are refused, so the valid range is 0 to 2. scrollBarPolicy relies on
    // this with its modulo 3.
    QTest::newRow("scale mode") << "scaleMode" << QVariant(0) << QVariantList{3, -1} << QVariant(1)
                                << "scaleModeChanged 1"
                                << "scaleMode" << QVariant(1);
    // 0.05 and 0.0999 lie below the minimum, 50.0001 lies above the maximum, and NaN and -2.0 are
    // invalid. 1.0 + 1e-14 is treated as equal to the current 1.0 and emits nothing. Accepting
    // exactly 50 shows that the upper bound is inclusive.
    QTest::newRow("scale factor at the maximum")
        << "scaleFactor" << QVariant(1.0) << QVariantList{0.05, 0.0999, 50.0001, qQNaN(), -2.0, 1.0 + 1e-14}
        << QVariant(50.0) << "scaleFactorChanged 50"
        << "scaleFactor" << QVariant(50.0);
    // Accepting exactly 0.1 shows that the lower bound is inclusive, and QString::number prints it
    // as "0.1".
    QTest::newRow("scale factor at the minimum")
        << "scaleFactor" << QVariant(1.0) << QVariantList{0.05} << QVariant(0.1) << "scaleFactorChanged 0.1"
        << "scaleFactor" << QVariant(0.1);
    // Rotation is not persisted: the empty key makes the test look for "documentView/rotation" and
    // require that it is absent. A later view then starts again from 0.
    QTest::newRow("rotation") << "rotation" << QVariant(0) << QVariantList{4, -1} << QVariant(3)
                              << "rotationChanged 3" << QString() << QVariant(0);
    QTest::newRow("highlight all") << "highlightAll" << QVariant(false) << none << QVariant(true)
                                   << "highlightAllChanged 1"
                                   << "highlightAll" << QVariant(true);
    // The rubber band mode is not persisted either, so the next view reads the initial 0.
    QTest::newRow("rubber band mode") << "rubberBandMode" << QVariant(0) << QVariantList{4, -1} << QVariant(3)
                                      << "rubberBandModeChanged 3" << QString() << QVariant(0);
    QTest::newRow("invert colours") << "invertColors" << QVariant(false) << none << QVariant(true)
                                    << "invertColorsChanged 1"
                                    << "invertColors" << QVariant(true);
    QTest::newRow("grayscale") << "convertToGrayscale" << QVariant(false) << none << QVariant(true)
                               << "convertToGrayscaleChanged 1"
                               << "convertToGrayscale" << QVariant(true);
    QTest::newRow("trim margins") << "trimMargins" << QVariant(false) << none << QVariant(true)
                                  << "trimMarginsChanged 1"
                                  << "trimMargins" << QVariant(true);
    // An unknown composition clears both bits, which they already are.
    QTest::newRow("composition") << "compositionMode" << QVariant(0) << QVariantList{7} << QVariant(2)
                                 << "compositionModeChanged 2"
                                 << "compositionMode" << QVariant(2);
}

// Rows come from settersIgnoreEqualAndInvalidValuesAndPersist_data. The same view is driven
// through the initial value, then each refused value, then the accepted value, checking the signal
// log and the store after each step.
void TestDocumentViewDisplay::settersIgnoreEqualAndInvalidValuesAndPersist()
{
    QFETCH(QString, setter);
    QFETCH(QVariant, initial);
    QFETCH(QVariantList, refused);
    QFETCH(QVariant, accepted);
    QFETCH(QString, signal);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);

    // The page items must keep their parameters whenever nothing changes.
    DocumentView view;
    // A sized view with an open document has page items, whose render parameters are compared
    // before and after the refused values.
    view.resize(600, 500);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    const PageItem* first = view.pageItems().at(0);
    const vellum::RenderParam before = first->renderParam();
    // The log is attached after open, so emissions caused by opening the document are not counted.
    DisplaySignals log(&view);

    // The store starts empty, so any write would show as a key.
    const QString storeKey = QStringLiteral("documentView/") + (key.isEmpty() ? setter : key);
    QVERIFY(!viewerStore()->contains(storeKey));

    // The initial value equals the state left by resetViewerSettings, so the setter must treat it
    // as a no-op: no signal and no write.
    apply(view, setter, initial);
    QCOMPARE(log.entries(), QStringList());
    QVERIFY(!viewerStore()->contains(storeKey));

    for (const QVariant& value : refused) {
        apply(view, setter, value);
        QVERIFY2(log.entries().isEmpty(), qPrintable(value.toString()));
        QVERIFY2(!viewerStore()->contains(storeKey), qPrintable(value.toString()));
        // read must still return the initial value after each refused value, so clamping a value
        // instead of refusing it would fail here.
        QCOMPARE(read(view, setter), initial);
    }
    QVERIFY(first->renderParam() == before);

    apply(view, setter, accepted);
    // Only membership is checked, because one accepted change may also emit other signals
    // alongside the expected one.
    QVERIFY(log.entries().contains(signal));
    QCOMPARE(read(view, setter), accepted);
    if (key.isEmpty()) {
        QVERIFY(!viewerStore()->contains(storeKey));
    } else {
        // The values are compared as strings, so a store that returns a bool or a number in text
        // form still matches, for example true as "true" or 50.0 as "50".
        QCOMPARE(viewerStore()->value(storeKey).toString(), stored.toString());
    }

    // A view constructed afterwards starts in the stored state.
    DocumentView next;
    // The constructor reads the store, so persisted settings carry over to the new view while
    // unpersisted ones return to the initial value.
    QCOMPARE(read(next, setter), key.isEmpty() ? initial : accepted);
}

// Without a document, setters only record state and emit nothing. Navigation, zoom, rotation,
// highlighting and the prefetch timer must not act or crash.
void TestDocumentViewDisplay::settersWithoutDocumentOnlyRecord()
{
    DocumentView view;
    DisplaySignals log(&view);

    view.setLayoutMode(vellum::MultiplePagesMode);
    view.setScaleMode(vellum::FitToPageWidthMode);
    view.setScaleFactor(3.0);
    view.setContinuousMode(true);
    view.setRotation(vellum::Rotation90);
    view.setRenderFlags(vellum::InvertColors | vellum::DarkenWithPaperColor);
    view.setHighlightAll(true);
    view.setRubberBandMode(vellum::CopyToClipboardMode);
    // zoomIn and zoomOut do not alter the recorded factor here: it is still 3.0 afterwards.
    view.zoomIn();
    view.zoomOut();
    view.rotateLeft();
    view.rotatePageRight(1);
    view.nextPage();
    view.jumpBackward();
    view.temporaryHighlight(1, QRectF(0, 0, 10, 10));
    // Firing the prefetch timeout with nothing loaded must be a harmless no-op.
    DocumentViewTestAccess::onPrefetchTimeout(view);

    QCOMPARE(log.entries(), QStringList());
    QCOMPARE(view.currentPage(), -1);
    QCOMPARE(view.layoutMode(), vellum::MultiplePagesMode);
    QCOMPARE(view.scaleFactor(), 3.0);
    // setRotation and rotateLeft are not recorded without a document, unlike the layout mode and
    // the scale factor.
    QCOMPARE(view.rotation(), vellum::Rotation0);

    // The recorded state applies to the document opened next.
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    QCOMPARE(view.layoutMode(), vellum::MultiplePagesMode);
    const PageItem* item = view.pageItems().at(0);
    // 0x09 is InvertColors (0x01) together with DarkenWithPaperColor (0x08), the bit values used
    // by renderFlagSignals_data.
    QCOMPARE(int(item->renderParam().flags()), 0x09);
    QCOMPARE(item->renderParam().rotation(), vellum::Rotation0);
    QCOMPARE(vellum::ItemsTestAccess::rubberBandMode(*item), vellum::CopyToClipboardMode);
}

// Flag bits: 0x01 inverts colours, 0x02 converts to grayscale, 0x04 trims margins, 0x08 darkens
// with the paper colour and 0x10 lightens with it. Composition mode 1 corresponds to 0x08, 2 to
// 0x10 and 0 to neither. Each row starts from a flag set, makes one call, and lists the resulting
// flags, the signals and the stored composition.
void TestDocumentViewDisplay::renderFlagSignals_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("expectedSignals");
    QTest::addColumn<int>("storedComposition"); // -1: not written

    // Setting only 0x10 replaces darkening with lightening, so the composition changes to 2 and is
    // stored.
    QTest::newRow("darken to lighten")
        << 0x08 << "flags" << 0x10 << 0x10 << QStringList{"renderFlagsChanged 16", "compositionModeChanged 2"}
        << 2;
    QTest::newRow("lighten to darken")
        << 0x10 << "composition" << int(vellum::DarkenWithPaperColorMode) << 0x08
        << QStringList{"renderFlagsChanged 8", "compositionModeChanged 1"} << 1;
    // From 0x09, switching the composition off removes 0x08 but keeps inversion, leaving 0x01.
    QTest::newRow("composition off keeps the other flags")
        << 0x09 << "composition" << int(vellum::DefaultCompositionMode) << 0x01
        << QStringList{"renderFlagsChanged 1", "compositionModeChanged 0"} << 0;
    // Both composition bits stay in the flags (24), but the composition mode reports darkening,
    // value 1.
    QTest::newRow("darken wins over lighten")
        << 0x00 << "flags" << 0x18 << 0x18 << QStringList{"renderFlagsChanged 24", "compositionModeChanged 1"}
        << 1;
    // Going from 0x18 to 0x08 leaves the reported composition at 1, yet compositionModeChanged 1
    // is still emitted and 1 is stored.
    QTest::newRow("lighten dropped under darken")
        << 0x18 << "flags" << 0x08 << 0x08 << QStringList{"renderFlagsChanged 8", "compositionModeChanged 1"}
        << 1;
    // A flag unrelated to composition emits its own signal and leaves the composition key
    // unwritten.
    QTest::newRow("one flag on") << 0x00 << "flag" << int(vellum::ConvertToGrayscale) << 0x02
                                 << QStringList{"renderFlagsChanged 2", "convertToGrayscaleChanged 1"} << -1;
    // Clearing three flags at once emits one per-flag signal for each, each with value 0.
    QTest::newRow("three flags off") << 0x07 << "flags" << 0x00 << 0x00
                                     << QStringList{"renderFlagsChanged 0", "invertColorsChanged 0",
                                                    "convertToGrayscaleChanged 0", "trimMarginsChanged 0"}
                                     << -1;
}

// The starting flags are seeded through the store before the view exists, so they do not pass
// through the setters under test.
void TestDocumentViewDisplay::renderFlagSignals()
{
    QFETCH(int, initial);
    QFETCH(QString, call);
    QFETCH(int, argument);
    QFETCH(int, expected);
    QFETCH(QStringList, expectedSignals);
    QFETCH(int, storedComposition);

    {
        const auto settings = viewerStore();
        settings->setValue(QStringLiteral("documentView/invertColors"), bool(initial & 0x01));
        settings->setValue(QStringLiteral("documentView/convertToGrayscale"), bool(initial & 0x02));
        settings->setValue(QStringLiteral("documentView/trimMargins"), bool(initial & 0x04));
        // Both composition bits at once cannot come from the store.
        settings->setValue(QStringLiteral("documentView/compositionMode"), (initial & 0x08)   ? 1
                                                                           : (initial & 0x10) ? 2
                                                                                              : 0);
    }

    DocumentView view;
    view.resize(600, 500);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    // A 0x18 start cannot be stored, so it is applied through setRenderFlags after opening the
    // document.
    if ((initial & 0x18) == 0x18) {
        view.setRenderFlags(vellum::RenderFlags(initial));
    }
    QCOMPARE(int(view.renderFlags()), initial);
    // Removing the key makes any write by the call under test visible to the contains check below.
    viewerStore()->remove(QStringLiteral("documentView/compositionMode"));

    DisplaySignals log(&view);
    if (call == QLatin1String("flags")) {
        view.setRenderFlags(vellum::RenderFlags(argument));
    } else if (call == QLatin1String("flag")) {
        view.setRenderFlag(vellum::RenderFlag(argument), true);
    } else {
        view.setCompositionMode(vellum::CompositionMode(argument));
    }

    QCOMPARE(int(view.renderFlags()), expected);
    QStringList entries = log.entries();
    // Both lists are sorted because entries() orders emissions by signal, not by time.
    entries.sort();
    expectedSignals.sort();
    QCOMPARE(entries, expectedSignals);

    if (storedComposition < 0) {
        QVERIFY(!viewerStore()->contains(QStringLiteral("documentView/compositionMode")));
    } else {
        QCOMPARE(viewerStore()->value(QStringLiteral("documentView/compositionMode")).toInt(),
                 storedComposition);
    }

    // The pages and the thumbnails render with the new flags.
    QCOMPARE(int(view.pageItems().at(3)->renderParam().flags()), expected);
    QCOMPARE(int(view.thumbnailItems().at(3)->renderParam().flags()), expected);
}

// With three pages per row, pages 4 to 6 share a row. Switching to multiple pages moves the
// current page from 5 to 4, the first page of its row, before the layout signal is emitted.
void TestDocumentViewDisplay::layoutModeMovesCurrentPageFirst()
{
    Settings::instance()->documentView().setPagesPerRow(3);

    DocumentView view;
    view.resize(600, 500);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    // Page numbers here are 1-based: page 5 is page item 4.
    view.jumpToPage(5);
    QCOMPARE(view.currentPage(), 5);

    QStringList order;
    connect(&view, &DocumentView::currentPageChanged, this, [&](int page, bool track) {
        // The layout is already the new one when the page is announced.
        order << QStringLiteral("currentPageChanged %1 %2 in layout %3")
                     .arg(page)
                     .arg(track)
                     .arg(view.layoutMode());
    });
    connect(&view, &DocumentView::layoutModeChanged, this,
            [&](vellum::LayoutMode mode) { order << QStringLiteral("layoutModeChanged %1").arg(mode); });

    view.setLayoutMode(vellum::MultiplePagesMode);
    // Mode 3 is MultiplePagesMode, and the page signal carries track false. It arrives before
    // layoutModeChanged but with the new mode already readable.
    QCOMPARE(order, (QStringList{"currentPageChanged 4 0 in layout 3", "layoutModeChanged 3"}));
    QCOMPARE(view.currentPage(), 4);

    // The row of page 4 is at the top of the view.
    const PageItem* fourth = view.pageItems().at(3);
    // The viewport's top edge, mapped into the scene, lies within one pixel of page 4's top.
    QVERIFY(qAbs(view.mapToScene(0, 0).y() - fourth->sceneBoundingRect().top()) < 1.0);

    // Back to one page per row: page 4 stands for itself.
    order.clear();
    view.setLayoutMode(vellum::SinglePageMode);
    // Returning to one page per row emits only the layout signal. Page 4 stays current, since it
    // is already the first page of its own one-page row.
    QCOMPARE(order, QStringList{"layoutModeChanged 0"});
    QCOMPARE(view.currentPage(), 4);
}

// In a fit mode, a new scale factor is emitted and stored but not applied. It is only applied once
// the scale mode switches to ScaleFactorMode.
void TestDocumentViewDisplay::scaleFactorInFitModeIsOnlyStored()
{
    // The scale mode is stored before the view is built, so the view opens already fitting the
    // page width.
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), int(vellum::FitToPageWidthMode));

    DocumentView view;
    QVERIFY(openShown(view, QSize(600, 500), fixture("text-12pages.pdf")));

    const PageItem* item = view.pageItems().at(0);
    const qreal fitted = item->renderParam().scaleFactor();
    // The fitted factor must differ from 2.0, or the unchanged-item check below would prove
    // nothing.
    QVERIFY(!qFuzzyCompare(fitted, 2.0));

    QSignalSpy scaleFactorChanged(&view, &DocumentView::scaleFactorChanged);
    view.setScaleFactor(2.0);
    QCOMPARE(scaleFactorChanged.size(), 1);
    QCOMPARE(scaleFactorChanged.at(0).at(0).toDouble(), 2.0);
    QCOMPARE(viewerStore()->value(QStringLiteral("documentView/scaleFactor")).toDouble(), 2.0);
    QCOMPARE(item->renderParam().scaleFactor(), fitted);

    view.setScaleMode(vellum::ScaleFactorMode);
    QCOMPARE(item->renderParam().scaleFactor(), 2.0);
    // At 72 DPI and scale 2, a 612×792 page is shown at 1224×1584 pixels.
    QCOMPARE(item->fullBoundingRect().size(), QSizeF(1224.0, 1584.0));
}

// Each row makes one change that rescales or relays out the pages. The continuous column selects
// the stored continuous mode the view starts with.
void TestDocumentViewDisplay::positionKeptAcrossScaleChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("continuousMode");

    QTest::newRow("zoom in") << "zoomIn" << true;
    QTest::newRow("zoom out") << "zoomOut" << true;
    QTest::newRow("scale factor, one row") << "scaleFactor" << false;
    QTest::newRow("fit to width") << "fitWidth" << true;
    QTest::newRow("grayscale") << "grayscale" << true;
    QTest::newRow("continuous off") << "continuousOff" << true;
}

void TestDocumentViewDisplay::positionKeptAcrossScaleChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, continuousMode);

    // Scale 2 makes the page larger than the 500×400 viewport, so a spot inside it can be scrolled
    // to.
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), continuousMode);
    viewerStore()->setValue(QStringLiteral("documentView/scaleFactor"), 2.0);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));

    // A spot inside page 3, away from its edges.
    view.jumpToPage(3, true, 0.25, 0.4);
    QCOMPARE(view.currentPage(), 3);
    // Before the change the recorded position must match the requested fractions within 0.01.
    const QRectF before = relativeCorner(view);
    QVERIFY(qAbs(before.x() - 0.25) < 0.01 && qAbs(before.y() - 0.4) < 0.01);

    if (change == QLatin1String("zoomIn")) {
        view.zoomIn();
    } else if (change == QLatin1String("zoomOut")) {
        view.zoomOut();
    } else if (change == QLatin1String("scaleFactor")) {
        view.setScaleFactor(3.0);
    } else if (change == QLatin1String("fitWidth")) {
        view.setScaleMode(vellum::FitToPageWidthMode);
    } else if (change == QLatin1String("grayscale")) {
        view.setRenderFlag(vellum::ConvertToGrayscale, true);
    } else {
        view.setContinuousMode(false);
    }

    QCOMPARE(view.currentPage(), 3);
    const PageItem* item = view.pageItems().at(2);
    const QRectF after = relativeCorner(view);
    const QSizeF size = item->fullBoundingRect().size();
    // Within a pixel of the page as it is now shown; fitting to the width has no horizontal range.
    if (change != QLatin1String("fitWidth")) {
        // A relative drift is converted into pixels of the page as it now appears. For example,
        // 0.001 on a 1224-pixel-wide page is 1.2 pixels and fails.
        QVERIFY2(qAbs(after.x() - before.x()) * size.width() <= 1.0,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.x()).arg(after.x())));
    }
    QVERIFY2(qAbs(after.y() - before.y()) * size.height() <= 1.0,
             qPrintable(QStringLiteral("%1 -> %2").arg(before.y()).arg(after.y())));
}

// Fitting the whole page needs no scroll bars unless continuous mode stacks pages. Fitting the
// width needs only the vertical bar. A free scale factor may need both.
void TestDocumentViewDisplay::scrollBarPolicy_data()
{
    QTest::addColumn<int>("scaleMode");
    QTest::addColumn<bool>("continuousMode");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");

    QTest::newRow("fit page, one row") << int(vellum::FitToPageSizeMode) << false
                                       << int(Qt::ScrollBarAlwaysOff) << int(Qt::ScrollBarAlwaysOff);
    QTest::newRow("fit page, continuous") << int(vellum::FitToPageSizeMode) << true
                                          << int(Qt::ScrollBarAlwaysOff) << int(Qt::ScrollBarAsNeeded);
    QTest::newRow("fit width, one row") << int(vellum::FitToPageWidthMode) << false
                                        << int(Qt::ScrollBarAlwaysOff) << int(Qt::ScrollBarAsNeeded);
    QTest::newRow("scale factor, one row")
        << int(vellum::ScaleFactorMode) << false << int(Qt::ScrollBarAsNeeded) << int(Qt::ScrollBarAsNeeded);
}

void TestDocumentViewDisplay::scrollBarPolicy()
{
    QFETCH(int, scaleMode);
    QFETCH(bool, continuousMode);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);

    // Start from the other continuous mode and another scale mode, so that both setters must apply the rule.
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), !continuousMode);
    // (m + 1) % 3 always differs from m in 0 to 2, for example 2 gives 0. The opposite continuous
    // mode likewise ensures that both setters below actually change state, since equal values are
    // ignored.
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), (scaleMode + 1) % 3);

    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    view.setScaleMode(vellum::ScaleMode(scaleMode));
    view.setContinuousMode(continuousMode);

    QCOMPARE(int(view.horizontalScrollBarPolicy()), horizontal);
    QCOMPARE(int(view.verticalScrollBarPolicy()), vertical);
}

// Results are inserted for pages 2 and 7, which are items 1 and 6. Turning highlight-all on copies
// each page's rectangles to both its page item and its thumbnail. Turning it off empties every
// item.
void TestDocumentViewDisplay::highlightAllPaintsEveryPage()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));

    const QList<QRectF> onPage2 = {QRectF(72, 100, 40, 10), QRectF(72, 300, 40, 10)};
    const QList<QRectF> onPage7 = {QRectF(200, 500, 30, 10)};
    vellum::SearchModel::instance()->insertResults(&view, 2, onPage2);
    vellum::SearchModel::instance()->insertResults(&view, 7, onPage7);

    const QList<PageItem*>& items = view.pageItems();
    view.setHighlightAll(true);
    QCOMPARE(vellum::ItemsTestAccess::highlights(*items.at(1)), onPage2);
    QCOMPARE(vellum::ItemsTestAccess::highlights(*view.thumbnailItems().at(1)), onPage2);
    QCOMPARE(vellum::ItemsTestAccess::highlights(*items.at(6)), onPage7);
    QCOMPARE(vellum::ItemsTestAccess::highlights(*view.thumbnailItems().at(6)), onPage7);
    QVERIFY(vellum::ItemsTestAccess::highlights(*items.at(0)).isEmpty());

    view.setHighlightAll(false);
    for (int index = 0; index < items.size(); ++index) {
        QVERIFY(vellum::ItemsTestAccess::highlights(*items.at(index)).isEmpty());
        QVERIFY(vellum::ItemsTestAccess::highlights(*view.thumbnailItems().at(index)).isEmpty());
    }

    // The results belong to this view, and clearing them keeps the singleton empty for later
    // tests.
    vellum::SearchModel::instance()->clearResults(&view);
}

// The paper colour is part of a rendering's parameters: after a change, a view that comes back to
// parameters it rendered before shows the new colour, not the tile it cached for the old one.
void TestDocumentViewDisplay::paperColorChangeIsNeverShownFromAnOldTile()
{
    // Darkening with the paper colour makes the paper colour affect the rendered pixels. sync
    // flushes the store before the view reads it.
    viewerStore()->setValue(QStringLiteral("documentView/compositionMode"),
                            int(vellum::DarkenWithPaperColorMode));
    Settings::instance()->sync();
    QTemporaryDir dir;
    DocumentView view;
    // FakeDocument supplies one 300×400 page. The file name in the temporary directory only serves
    // as the document's path.
    QVERIFY(openShown(view, QSize(400, 500), dir.filePath(QStringLiteral("paper.pdf")),
                      new leaftest::FakeDocument(1, leaftest::pageOfSize(QSizeF(300, 400)))));
    const auto paperInTheMiddle = [&view] {
        // Outstanding renders are finished before grabbing, so the pixel reflects the latest tile
        // rather than a placeholder.
        leaftest::finishRenders();
        return view.viewport()->grab().toImage().pixelColor(view.viewport()->rect().center());
    };
    // QTRY_COMPARE retries until the pixel matches or it times out, which allows for asynchronous
    // rendering.
    QTRY_COMPARE(paperInTheMiddle(), QColor(Qt::white));

    const QColor rose(255, 200, 200);
    Settings::instance()->pageItem().setPaperColor(rose);
    // Rotating right and then left returns to the rotation of the first render. Only the paper
    // colour differs from that render, so the centre must turn rose rather than show the white
    // tile from before.
    view.rotateRight();
    view.rotateLeft();
    QTRY_COMPARE(paperInTheMiddle(), rose);
}

void TestDocumentViewDisplay::rubberBandModeReachesPageItems()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    const QList<PageItem*>& items = view.pageItems();

    // A finished band ends every mode but copying.
    view.setRubberBandMode(vellum::ZoomToSelectionMode);
    for (PageItem* item : items) {
        QCOMPARE(vellum::ItemsTestAccess::rubberBandMode(*item), vellum::ZoomToSelectionMode);
    }
    // The signal is emitted directly on one item's events object to simulate the end of a drag on
    // page 5.
    emit items.at(4)->events()->rubberBandFinished();
    QCOMPARE(view.rubberBandMode(), vellum::ByModifiersMode);
    QCOMPARE(vellum::ItemsTestAccess::rubberBandMode(*items.at(0)), vellum::ByModifiersMode);

    view.setRubberBandMode(vellum::CopyToClipboardMode);
    QSignalSpy changed(&view, &DocumentView::rubberBandModeChanged);
    emit items.at(4)->events()->rubberBandFinished();
    QCOMPARE(view.rubberBandMode(), vellum::CopyToClipboardMode);
    QCOMPARE(vellum::ItemsTestAccess::rubberBandMode(*items.at(4)), vellum::CopyToClipboardMode);
    // The spy is attached after switching to copying. It records two emissions from the one
    // finished band, while the mode read afterwards is still copying.
    QCOMPARE(changed.size(), 2);
}

void TestDocumentViewDisplay::thumbnailsViewportSizeUnchangedKeepsLayout()
{
    // With a thumbnail size of 0.0, the thumbnail scale follows the strip's width. A 180 width
    // gives 171/612 and 200 gives 191/612, that is the width minus 9, divided by the page's
    // 612-point width.
    Settings::instance()->documentView().setThumbnailSize(0.0);

    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    view.setThumbnailsViewportSize(QSize(180, 600));
    vellum::ThumbnailItem* thumbnail = view.thumbnailItems().at(0);
    QVERIFY(qFuzzyCompare(thumbnail->renderParam().scaleFactor(), 171.0 / 612.0));

    // Laid out again, the strip would undo this.
    thumbnail->setPos(1000.0, 1000.0);
    // Repeating the same viewport size must not trigger a relayout, so the manually set position
    // survives. Neither does the orientation call that follows.
    view.setThumbnailsViewportSize(QSize(180, 600));
    view.setThumbnailsOrientation(Qt::Vertical);
    QCOMPARE(thumbnail->pos(), QPointF(1000.0, 1000.0));

    // A different width relays out the strip, moving the thumbnail and rescaling it to 191/612.
    view.setThumbnailsViewportSize(QSize(200, 600));
    QVERIFY(thumbnail->pos() != QPointF(1000.0, 1000.0));
    QVERIFY(qFuzzyCompare(thumbnail->renderParam().scaleFactor(), 191.0 / 612.0));
}

// Each row names a change, whether the highlight-current-thumbnail setting is on, and the
// thumbnail indexes expected to be highlighted afterwards.
void TestDocumentViewDisplay::thumbnailHighlightFollowsTheSetting_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("highlightCurrent");
    QTest::addColumn<QList<int>>("highlighted"); // thumbnail indexes afterwards

    // Without the setting, whoever shows the strip owns the highlight: the view leaves it alone.
    for (const char* change : {"zoomIn", "rotateRight", "fitWidth", "jump"}) {
        QTest::addRow("%s keeps the caller's highlight", change) << change << false << QList<int>{2};
    }
    // With the setting on, jumping to page 5 highlights thumbnail 4. Zooming in highlights
    // thumbnail 0, the current page after opening.
    QTest::newRow("jump with the setting") << "jump" << true << QList<int>{4};
    QTest::newRow("zoomIn with the setting") << "zoomIn" << true << QList<int>{0};
}

void TestDocumentViewDisplay::thumbnailHighlightFollowsTheSetting()
{
    QFETCH(QString, change);
    QFETCH(bool, highlightCurrent);
    QFETCH(QList<int>, highlighted);
    // The setting is applied before the view is built.
    Settings::instance()->documentView().setHighlightCurrentThumbnail(highlightCurrent);

    DocumentView view;
    QVERIFY(openShown(view, QSize(500, 400), fixture("text-12pages.pdf")));
    // All highlights set during opening are cleared, and only thumbnail 2 is marked, so any change
    // the view makes is visible in the result.
    for (vellum::ThumbnailItem* thumbnail : view.thumbnailItems()) {
        thumbnail->setHighlighted(false);
    }
    view.thumbnailItems().at(2)->setHighlighted(true);

    if (change == QLatin1String("zoomIn")) {
        view.zoomIn();
    } else if (change == QLatin1String("rotateRight")) {
        view.rotateRight();
    } else if (change == QLatin1String("fitWidth")) {
        view.setScaleMode(vellum::FitToPageWidthMode);
    } else {
        view.jumpToPage(5);
    }

    QList<int> actual;
    // Collects every highlighted index, so both a moved highlight and an extra one fail the
    // comparison.
    for (int index = 0; index < view.thumbnailItems().size(); ++index) {
        if (view.thumbnailItems().at(index)->isHighlighted()) {
            actual << index;
        }
    }
    QCOMPARE(actual, highlighted);
}

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    // QApplication is built after the variable is set so that it takes effect. initTestCase then
    // checks that the resulting DPI is 72.
    QApplication app(argc, argv);
    TestDocumentViewDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewdisplay.moc"
