/*
 * Checks DisplayState, a value type for a view's display options: each with... call returns a
 * changed copy, changesTo compares two states into Change bits, and preparation turns those bits
 * and the new state into the steps a view must redo. Further tests cover setters that refuse
 * out-of-range values, which values write stores for the next view, document wishes taken by
 * followDocument without being stored, per-page rotations added to the view's rotation, and
 * scroll-bar policies that follow the scale mode. init resets the viewer's settings before each
 * test, so fromSettings and the store checks see only what the current test wrote.
 */
#include "documentviewfixture.h"
#include "fakedocument.h"
#include "settings/settings.h"
#include "view/displaystate.h"
#include "view/documentlayout.h"

#include <QTest>

#include <functional>

using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using vellum::DisplayState;
using vellum::Settings;

namespace {

using Changes = DisplayState::Changes;

// The preparation as letters, in the order a view does its steps: scroll-bar Policy, Scene, View,
// Kept position, Thumbnails, Background.
QString letters(const DisplayState::Preparation& preparation)
{
    // Each step has a fixed position and shows '-' when it is not set, so the string always has
    // six letters; "P-VK--" thus means scroll-bar policy, view and kept position.
    QString text;
    text += preparation.scrollBarPolicy ? QLatin1Char('P') : QLatin1Char('-');
    text += preparation.scene ? QLatin1Char('S') : QLatin1Char('-');
    text += preparation.view ? QLatin1Char('V') : QLatin1Char('-');
    text += preparation.keepPosition ? QLatin1Char('K') : QLatin1Char('-');
    text += preparation.thumbnails ? QLatin1Char('T') : QLatin1Char('-');
    text += preparation.background ? QLatin1Char('B') : QLatin1Char('-');
    return text;
}

// Every test reads and writes this one settings object, and withScaleFactor takes it too; the
// reset in init keeps one test's writes from reaching the next.
Settings::DocumentView& settings()
{
    return Settings::instance()->documentView();
}

} // namespace

class TestDisplayState : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void changesAndTheirPreparation_data();
    void changesAndTheirPreparation();
    void valuesOutOfRangeChangeNothing_data();
    void valuesOutOfRangeChangeNothing();
    void writesWhatTheNextViewStartsFrom();
    void documentWishesAreTakenUnwritten_data();
    void documentWishesAreTakenUnwritten();
    void pageRotationsWrapAndAddToTheRotation();
    void scrollBarPolicyFollowsTheFit_data();
    void scrollBarPolicyFollowsTheFit();
};

void TestDisplayState::init()
{
    // fromSettings and the store lookups below then start from the defaults, not from an earlier
    // test's writes.
    leaftest::resetViewerSettings();
}

void TestDisplayState::changesAndTheirPreparation_data()
{
    QTest::addColumn<int>("scaleMode");
    QTest::addColumn<int>("flags");
    // One of the with... steps, by name, applied to a default state in the scale mode and with the flags.
    QTest::addColumn<QString>("step");
    // changes holds the expected Change bits as an int; preparation holds the expected steps in
    // the letters() form.
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("preparation");

    using S = DisplayState;
    // Most rows start in ScaleFactorMode. The factor row repeated in FitToPageWidthMode still
    // expects ScaleFactorChange but an empty preparation, so preparation depends on the new
    // state's scale mode and not only on the bits.
    const int factor = vellum::ScaleFactorMode;
    const int width = vellum::FitToPageWidthMode;
    QTest::newRow("continuous") << factor << 0 << "continuous" << int(S::ContinuousModeChange) << "P-VK--";
    QTest::newRow("layout") << factor << 0 << "layout" << int(S::LayoutModeChange) << "-SV---";
    QTest::newRow("right to left") << factor << 0 << "rightToLeft" << int(S::RightToLeftModeChange)
                                   << "-SV---";
    // A scale-mode change also needs the scroll-bar policy, because the policy follows the fit, as
    // the last test shows.
    QTest::newRow("scale mode") << factor << 0 << "fitWidth" << int(S::ScaleModeChange) << "PSVK--";
    QTest::newRow("factor shown") << factor << 0 << "factor" << int(S::ScaleFactorChange) << "-SVK--";
    QTest::newRow("factor kept for later") << width << 0 << "factor" << int(S::ScaleFactorChange) << "------";
    QTest::newRow("rotation") << factor << 0 << "rotation" << int(S::RotationChange) << "-SV---";
    // Each render-flag row reports its own bit together with RenderFlagsChange. Only inversion
    // also asks for the background; trimming and composition ask for thumbnails without it.
    QTest::newRow("invert") << factor << 0 << "invert" << int(S::InvertColorsChange | S::RenderFlagsChange)
                            << "-SVKTB";
    QTest::newRow("trim") << factor << 0 << "trim" << int(S::TrimMarginsChange | S::RenderFlagsChange)
                          << "-SVKT-";
    // The starting flags come from the row through RenderFlags::fromInt. Both composition rows
    // expect the same bits and the same preparation.
    QTest::newRow("darken to lighten")
        << factor << 0x08 << "lighten" << int(S::CompositionModeChange | S::RenderFlagsChange) << "-SVKT-";
    QTest::newRow("default composition keeps inverted")
        << factor << 0x09 << "defaultComposition" << int(S::CompositionModeChange | S::RenderFlagsChange)
        << "-SVKT-";
    // Highlighting all and the rubber-band mode are reported as changes but need no preparation
    // step.
    QTest::newRow("highlight all") << factor << 0 << "highlightAll" << int(S::HighlightAllChange) << "------";
    QTest::newRow("rubber band") << factor << 0 << "rubberBand" << int(S::RubberBandModeChange) << "------";
    // Setting the factor the default state already has gives no bits at all, so an equal value is
    // no change.
    QTest::newRow("equal value") << factor << 0 << "sameFactor" << 0 << "------";
}

void TestDisplayState::changesAndTheirPreparation()
{
    QFETCH(int, scaleMode);
    QFETCH(int, flags);
    QFETCH(QString, step);
    QFETCH(int, changes);
    QFETCH(QString, preparation);

    // The step is applied to this state, which stays as it is, so the reverse comparison at the
    // end can use it.
    const DisplayState before = DisplayState()
                                    .withScaleMode(vellum::ScaleMode(scaleMode))
                                    .withRenderFlags(vellum::RenderFlags::fromInt(flags));
    // Each row names one operation as a string. Every lambda returns a new state and leaves before
    // unchanged.
    const QHash<QString, std::function<DisplayState()>> steps = {
        {"continuous",
         [&] {
             return before.withContinuousMode(true);
         }},
        {"layout",
         [&] {
             return before.withLayoutMode(vellum::TwoPagesMode);
         }},
        {"rightToLeft",
         [&] {
             return before.withRightToLeftMode(true);
         }},
        {"fitWidth",
         [&] {
             return before.withScaleMode(vellum::FitToPageWidthMode);
         }},
        {"factor",
         [&] {
             return before.withScaleFactor(2.0, settings());
         }},
        {"sameFactor",
         [&] {
             return before.withScaleFactor(1.0, settings());
         }},
        {"rotation",
         [&] {
             return before.withRotation(vellum::Rotation90);
         }},
        {"invert",
         [&] {
             return before.withRenderFlags(before.renderFlags() | vellum::InvertColors);
         }},
        {"trim",
         [&] {
             return before.withRenderFlags(before.renderFlags() | vellum::TrimMargins);
         }},
        {"lighten",
         [&] {
             return before.withCompositionMode(vellum::LightenWithPaperColorMode);
         }},
        {"defaultComposition",
         [&] {
             return before.withCompositionMode(vellum::DefaultCompositionMode);
         }},
        {"highlightAll",
         [&] {
             return before.withHighlightAll(true);
         }},
        {"rubberBand",
         [&] {
             return before.withRubberBandMode(vellum::CopyToClipboardMode);
         }},
    };
    // A misspelled step in the data would make value() return an empty std::function, which throws
    // when it is called.
    QVERIFY(steps.contains(step));
    const DisplayState after = steps.value(step)();

    const Changes found = before.changesTo(after);
    QCOMPARE(int(found.toInt()), changes);
    // preparation takes the new state as well as the bits, which is why the same factor change
    // prepares differently in the two scale modes.
    QCOMPARE(letters(DisplayState::preparation(found, after)), preparation);
    // The other way round the same things change.
    QCOMPARE(after.changesTo(before), found);
}

void TestDisplayState::valuesOutOfRangeChangeNothing_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<double>("value");

    // which picks the setter in the switch below: 0 layout, 1 scale mode, 2 rotation, 3 rubber
    // band, any other value the factor.
    QTest::newRow("layout 4") << 0 << 4.0;
    QTest::newRow("layout -1") << 0 << -1.0;
    QTest::newRow("scale mode 3") << 1 << 3.0;
    QTest::newRow("rotation 4") << 2 << 4.0;
    QTest::newRow("rubber band 4") << 3 << 4.0;
    // The factor rows lie just outside the accepted range of 0.1 to 50, whose ends the last lines
    // check are included; NaN and infinity must be refused as well.
    QTest::newRow("factor below minimum") << 4 << 0.05;
    QTest::newRow("factor above maximum") << 4 << 50.0001;
    QTest::newRow("factor NaN") << 4 << qQNaN();
    QTest::newRow("factor infinite") << 4 << qInf();
}

void TestDisplayState::valuesOutOfRangeChangeNothing()
{
    QFETCH(int, which);
    QFETCH(double, value);

    const DisplayState state;
    DisplayState after;
    switch (which) {
    case 0:
        // The value is cast straight into the enum, so the setter itself must catch values out of
        // range.
        after = state.withLayoutMode(vellum::LayoutMode(int(value)));
        break;
    case 1:
        after = state.withScaleMode(vellum::ScaleMode(int(value)));
        break;
    case 2:
        after = state.withRotation(vellum::Rotation(int(value)));
        break;
    case 3:
        after = state.withRubberBandMode(vellum::RubberBandMode(int(value)));
        break;
    default:
        after = state.withScaleFactor(value, settings());
        break;
    }
    // A refused value leaves the state unchanged, so no Change bit is reported at all.
    QCOMPARE(state.changesTo(after), Changes());

    // The limits themselves are accepted.
    QCOMPARE(state.withScaleFactor(50.0, settings()).scaleFactor(), 50.0);
    QCOMPARE(state.withScaleFactor(0.1, settings()).scaleFactor(), 0.1);
}

void TestDisplayState::writesWhatTheNextViewStartsFrom()
{
    const DisplayState before = DisplayState::fromSettings(settings());
    // Every field is changed at once, so changesTo has to report every change bit.
    const DisplayState after = before.withContinuousMode(true)
                                   .withLayoutMode(vellum::MultiplePagesMode)
                                   .withRightToLeftMode(true)
                                   .withScaleMode(vellum::FitToPageSizeMode)
                                   .withScaleFactor(3.0, settings())
                                   .withRotation(vellum::Rotation180)
                                   .withRenderFlags(vellum::RenderFlags::fromInt(0x17))
                                   .withHighlightAll(true)
                                   .withRubberBandMode(vellum::ZoomToSelectionMode);
    const Changes changes = before.changesTo(after);
    // The loop below relies on each Change being a single bit, from 1 up to RubberBandModeChange.
    QCOMPARE(int(changes.toInt()), 0x1fff);

    // Doubling bit visits each single-bit Change in turn, so each value is written to the settings
    // on its own.
    for (uint bit = 1; bit <= DisplayState::RubberBandModeChange; bit <<= 1) {
        after.write(DisplayState::Change(bit), settings());
    }

    // Every value but the rotation and the rubber band comes back; those start anew with every view.
    const DisplayState next = DisplayState::fromSettings(settings());
    QCOMPARE(int(next.changesTo(after).toInt()),
             int(DisplayState::RotationChange | DisplayState::RubberBandModeChange));
    QCOMPARE(next.compositionMode(), vellum::LightenWithPaperColorMode);
    // The composition mode is stored as the integer 2 under its documentView key.
    QCOMPARE(leaftest::viewerStore()->value(QStringLiteral("documentView/compositionMode")).toInt(), 2);
}

void TestDisplayState::documentWishesAreTakenUnwritten_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("wishedLayout");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<int>("layout");

    // Wishes only ever turn a mode on; a layout the document does not name stays as it was.
    QTest::newRow("none") << false << -1 << false << int(vellum::MultiplePagesMode);
    QTest::newRow("single page") << false << int(vellum::SinglePageMode) << false
                                 << int(vellum::SinglePageMode);
    QTest::newRow("two pages") << true << int(vellum::TwoPagesMode) << false << int(vellum::TwoPagesMode);
    QTest::newRow("cover page") << false << int(vellum::TwoPagesWithCoverPageMode) << true
                                << int(vellum::TwoPagesWithCoverPageMode);
}

void TestDisplayState::documentWishesAreTakenUnwritten()
{
    QFETCH(bool, continuous);
    QFETCH(int, wishedLayout);
    QFETCH(bool, rightToLeft);
    QFETCH(int, layout);

    // A wish flag is set only for the layout the row names; -1 matches none of them, so no layout
    // is wished for.
    FakeDocumentSpec spec;
    spec.pages.append(FakePageSpec());
    spec.wantsContinuousMode = continuous;
    spec.wantsSinglePageMode = wishedLayout == vellum::SinglePageMode;
    spec.wantsTwoPagesMode = wishedLayout == vellum::TwoPagesMode;
    spec.wantsTwoPagesWithCoverPageMode = wishedLayout == vellum::TwoPagesWithCoverPageMode;
    spec.wantsRightToLeftMode = rightToLeft;
    const FakeDocument document(spec);

    // MultiplePagesMode is not a wish any row makes, so a row without a layout wish shows that the
    // layout stays as it was.
    const DisplayState before = DisplayState().withLayoutMode(vellum::MultiplePagesMode);
    DisplayState state = before;
    // followDocument changes this copy in place; before must keep its own values.
    state.followDocument(document);

    QCOMPARE(state.continuousMode(), continuous);
    QCOMPARE(int(state.layoutMode()), layout);
    // The layout object taken from the state must agree with its layout mode.
    QCOMPARE(int(state.layout().layoutMode()), layout);
    QCOMPARE(state.rightToLeftMode(), rightToLeft);
    // The state it was copied from keeps its own layout.
    QCOMPARE(before.layoutMode(), vellum::MultiplePagesMode);
    // Nothing reached the store, so the document's wishes apply only to this state.
    QVERIFY(!leaftest::viewerStore()->contains(QStringLiteral("documentView/layoutMode")));
}

void TestDisplayState::pageRotationsWrapAndAddToTheRotation()
{
    DisplayState state = DisplayState().withRotation(vellum::Rotation90);
    // There are no page rotations before resetPageRotations, so any rotatePage call fails.
    QVERIFY(!state.rotatePage(1, 1));
    state.resetPageRotations(3);
    // Page numbers start at 1 here, so 0 and 4 lie outside three pages, while rotationOfIndex
    // counts from 0.
    QVERIFY(!state.rotatePage(0, 1));
    QVERIFY(!state.rotatePage(4, 1));

    // Page 2 is index 1. One turn back from the view's 90 gives 0, and a second turn gives 270, so
    // turns wrap modulo four.
    QVERIFY(state.rotatePage(2, -1));
    QCOMPARE(state.rotationOfIndex(1), vellum::Rotation0);
    QVERIFY(state.rotatePage(2, -1));
    QCOMPARE(state.rotationOfIndex(1), vellum::Rotation270);
    // Page 3 turned by 3 and then 3 more is 6 turns, which wraps to 2; adding the view's 90
    // degrees gives 270.
    QVERIFY(state.rotatePage(3, 3));
    QVERIFY(state.rotatePage(3, 3));
    QCOMPARE(state.rotationOfIndex(2), vellum::Rotation270);
    // Index 0 was never turned, so only the view's rotation applies to it.
    QCOMPARE(state.rotationOfIndex(0), vellum::Rotation90);
    // Outside the pages only the view's rotation applies.
    QCOMPARE(state.rotationOfIndex(7), vellum::Rotation90);

    // The per-page turns are no change of the display state.
    QCOMPARE(DisplayState().withRotation(vellum::Rotation90).changesTo(state), Changes());
}

void TestDisplayState::scrollBarPolicyFollowsTheFit_data()
{
    QTest::addColumn<int>("scaleMode");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");

    const int needed = Qt::ScrollBarAsNeeded;
    const int off = Qt::ScrollBarAlwaysOff;
    // Fitting the width turns off horizontal scrolling and fitting the size turns off both, except
    // that continuous mode keeps vertical scrolling through the pages.
    QTest::newRow("factor") << int(vellum::ScaleFactorMode) << false << needed << needed;
    QTest::newRow("width") << int(vellum::FitToPageWidthMode) << false << off << needed;
    QTest::newRow("size") << int(vellum::FitToPageSizeMode) << false << off << off;
    QTest::newRow("size continuous") << int(vellum::FitToPageSizeMode) << true << off << needed;
}

void TestDisplayState::scrollBarPolicyFollowsTheFit()
{
    QFETCH(int, scaleMode);
    QFETCH(bool, continuous);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);

    const DisplayState state =
        DisplayState().withScaleMode(vellum::ScaleMode(scaleMode)).withContinuousMode(continuous);
    QCOMPARE(int(state.horizontalScrollBarPolicy()), horizontal);
    QCOMPARE(int(state.verticalScrollBarPolicy()), vertical);
}

QTEST_MAIN(TestDisplayState)
#include "tst_displaystate.moc"
