/*
 * Drives RenderTask end to end against fake pages and checks what reaches its parent. A
 * RecordingParent owns one task and records each finished result or cancellation, optionally into
 * a log that outlives it; results come back as posted events through one shared dispatcher, so
 * tests wait with QTRY_COMPARE or sendPostedEvents. FakeDocument's render gate holds a render in
 * progress, so cancellation, queueing order and deletion can be staged at a known moment. The
 * tests cover RenderParam equality and sharing, the order of post-processing steps, device pixel
 * ratio and the pixel bound, the cancellation rules, and event delivery to parents that are gone.
 */
#include "fakedocument.h"
#include "items/rendertask.h"
#include "items/rendertaskdispatcher.h"
#include "settings/settings.h"
#include "sharedpages.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <new>

using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakePageSpec;
using vellum::RenderFlags;
using vellum::RenderParam;
using vellum::RenderTask;

namespace {

// A page whose render hands out one canned image, whatever it is asked for.
class ImagePage : public vellum::Model::Page
{
public:
    explicit ImagePage(const QImage& image) : m_image(image) {}

    QSizeF size() const override { return QSizeF(m_image.size()); }
    // Every argument is ignored, so a test fixes the exact bitmap the task receives, whether null,
    // wrongly sized or correct.
    QImage render(qreal, qreal, vellum::Rotation, QRect, const std::function<bool()>& = {}) const override
    {
        return m_image;
    }
    QString label() const override { return QString(); }
    QList<vellum::Model::Link*> links() const override { return {}; }
    QString text(const QRectF&) const override { return QString(); }
    QString cachedText(const QRectF&) const override { return QString(); }
    QList<vellum::Model::TextCharacter> textCharacters() const override { return {}; }
    QList<QRectF> search(const QString&, bool, bool, const std::function<bool()>&) const override
    {
        return {};
    }
    QList<vellum::Model::Annotation*> annotations() const override { return {}; }
    bool canAddAndRemoveAnnotations() const override { return false; }
    vellum::Model::Annotation* addTextAnnotation(const QRectF&, const QColor&) override { return nullptr; }
    vellum::Model::Annotation* addHighlightAnnotation(const QRectF&, const QColor&) override
    {
        return nullptr;
    }
    void removeAnnotation(vellum::Model::Annotation*) override {}
    QList<vellum::Model::FormField*> formFields() const override { return {}; }

private:
    const QImage m_image;
};

// One onFinished call, kept argument for argument.
struct Result
{
    RenderParam renderParam;
    QRect rect;
    bool prefetch = false;
    QImage image;
    QRectF cropRect;
};

// Records what the dispatcher delivers, in order, into a log that outlives the parent.
class RecordingParent : public vellum::RenderTaskParent
{
public:
    // The task is built with this object as its parent, and the page is moved into it.
    RecordingParent(vellum::SharedPage page, QStringList* log) : task(std::move(page), this), m_log(log) {}
    ~RecordingParent() override
    {
        // A forced cancel and a wait make sure no run is still using the task before its members
        // are destroyed; only then is the destruction logged.
        task.cancel(true);
        task.wait();
        // A null log is for tests that need no order of events.
        if (m_log != nullptr) {
            m_log->append(QStringLiteral("destroyed"));
        }
    }

    void onFinished(const RenderParam& renderParam, const QRect& rect, bool prefetch, const QImage& image,
                    const QRectF& cropRect) override
    {
        results.append({renderParam, rect, prefetch, image, cropRect});
        if (m_log != nullptr) {
            m_log->append(QStringLiteral("finished"));
        }
    }
    void onCanceled() override
    {
        // Counts onCanceled calls, which tests compare with the number of results.
        ++canceled;
        if (m_log != nullptr) {
            m_log->append(QStringLiteral("canceled"));
        }
    }

    // Declared first, so it is constructed before m_log and destroyed after the other members.
    RenderTask task;
    QList<Result> results;
    int canceled = 0;

private:
    QStringList* m_log;
};

// Paper for runs with post-processing; it differs from the settings colour set in initTestCase and
// from each test pixel.
const QColor kPaper(200, 100, 50);

} // namespace

class TestRenderTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A run takes the paper colour from its parameters: the settings, which the GUI thread writes
        // while runs are under way, hold another one, which no result may show.
        vellum::Settings::instance()->pageItem().setPaperColor(QColor(0, 255, 255));
        // Saved here and restored after every test by cleanup, since some tests shrink the pool to
        // one thread.
        m_maxThreadCount = vellum::WorkerPools::foreground()->maxThreadCount();
    }

    void cleanup()
    {
        vellum::WorkerPools::foreground()->setMaxThreadCount(m_maxThreadCount);
        // Delivers events the last test left queued, so none reach the next test's parents.
        QCoreApplication::sendPostedEvents();
    }

    // A copy shares its data until a setter detaches it, and the original keeps scale 1.
    void renderParamDefaultsAndSharing()
    {
        const RenderParam defaults;
        QCOMPARE(defaults.resolutionX(), 72);
        QCOMPARE(defaults.resolutionY(), 72);
        QCOMPARE(defaults.devicePixelRatio(), 1.0);
        QCOMPARE(defaults.scaleFactor(), 1.0);
        QCOMPARE(defaults.rotation(), vellum::Rotation0);
        QCOMPARE(defaults.flags(), RenderFlags());
        QCOMPARE(defaults.paperColor(), QColor(Qt::white));

        RenderParam copy = defaults;
        QVERIFY(copy.sharesDataWith(defaults));
        copy.setScaleFactor(2.0);
        QVERIFY(!copy.sharesDataWith(defaults));
        QCOMPARE(defaults.scaleFactor(), 1.0);
        QVERIFY(copy != defaults);
    }

    // A difference of 1e-13 in scale counts as equal while 1e-9 in the ratio does not; the paper
    // colour compares without alpha, so white at alpha 10 equals the default white of base.
    void renderParamEquality_data()
    {
        QTest::addColumn<RenderParam>("other");
        QTest::addColumn<bool>("equal");
        const RenderParam base(96, 96, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors);
        QTest::newRow("same values, own data")
            << RenderParam(96, 96, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors) << true;
        QTest::newRow("scale within fuzz")
            << RenderParam(96, 96, 2.0, 1.5 + 1e-13, vellum::Rotation90, vellum::InvertColors) << true;
        QTest::newRow("ratio outside fuzz")
            << RenderParam(96, 96, 2.0 + 1e-9, 1.5, vellum::Rotation90, vellum::InvertColors) << false;
        QTest::newRow("resolution x")
            << RenderParam(97, 96, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors) << false;
        QTest::newRow("resolution y")
            << RenderParam(96, 72, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors) << false;
        QTest::newRow("rotation") << RenderParam(96, 96, 2.0, 1.5, vellum::Rotation0, vellum::InvertColors)
                                  << false;
        QTest::newRow("flags") << RenderParam(96, 96, 2.0, 1.5, vellum::Rotation90, vellum::TrimMargins)
                               << false;
        QTest::newRow("paper colour")
            << RenderParam(96, 96, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors, QColor(255, 255, 254))
            << false;
        QTest::newRow("paper colour given with alpha")
            << RenderParam(96, 96, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors,
                           QColor(255, 255, 255, 10))
            << true;
    }

    void renderParamEquality()
    {
        QFETCH(RenderParam, other);
        QFETCH(bool, equal);
        // Both operators are checked so they cannot disagree.
        const RenderParam base(96, 96, 2.0, 1.5, vellum::Rotation90, vellum::InvertColors);
        QCOMPARE(base == other, equal);
        QCOMPARE(base != other, !equal);
    }

    void postProcessingOrder_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QRgb>("expected");

        // Paper (200, 100, 50); pixel (100, 150, 30).
        const QRgb pixel = qRgb(100, 150, 30);
        // Darken takes the smaller of pixel and paper per channel, min(100, 200), min(150, 100),
        // min(30, 50) = (100, 100, 30); lighten takes the larger, (200, 150, 50).
        QTest::newRow("darken") << pixel << int(vellum::DarkenWithPaperColor) << qRgb(100, 100, 30);
        QTest::newRow("lighten") << pixel << int(vellum::LightenWithPaperColor) << qRgb(200, 150, 50);
        // With both composition flags set, only darkening is applied.
        QTest::newRow("darken wins over lighten")
            << pixel << int(vellum::DarkenWithPaperColor | vellum::LightenWithPaperColor)
            << qRgb(100, 100, 30);
        QTest::newRow("grey") << pixel << int(vellum::ConvertToGrayscale) << qRgb(114, 114, 114);
        // Inversion follows grey: 255 - 114 = 141.
        QTest::newRow("grey, then invert")
            << pixel << int(vellum::ConvertToGrayscale | vellum::InvertColors) << qRgb(141, 141, 141);
        // (11 * 100 + 16 * 100 + 5 * 30) / 32 = 89: grey sees the darkened colours.
        QTest::newRow("darken, then grey")
            << pixel << int(vellum::DarkenWithPaperColor | vellum::ConvertToGrayscale) << qRgb(89, 89, 89);
        // 255 minus the lightened (200, 150, 50).
        QTest::newRow("lighten, then invert")
            << pixel << int(vellum::LightenWithPaperColor | vellum::InvertColors) << qRgb(55, 105, 205);
        QTest::newRow("grey and invert keep alpha")
            << qRgba(100, 150, 30, 128) << int(vellum::ConvertToGrayscale | vellum::InvertColors)
            << qRgba(141, 141, 141, 128);
        // Trimming only sets the crop rectangle.
        QTest::newRow("trim alone changes no pixel") << pixel << int(vellum::TrimMargins) << pixel;
    }

    void postProcessingOrder()
    {
        QFETCH(QRgb, pixel);
        QFETCH(int, flags);
        QFETCH(QRgb, expected);

        // A 1x1 page of the chosen pixel, rendered once at 72 dpi and ratio 1, so the result is
        // that pixel after the steps.
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, pixel);
        const vellum::SharedPage page = leaftest::sharedPage(std::make_unique<ImagePage>(image));
        RecordingParent parent(page, nullptr);

        parent.task.start(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, RenderFlags(flags), kPaper),
                          QRect(0, 0, 1, 1), false);
        QTRY_COMPARE(parent.results.size(), 1);
        const QImage result = parent.results.first().image;
        QVERIFY(!result.isNull());
        QCOMPARE(result.pixel(0, 0), expected);
    }

    void trimSeesComposedColoursAndPrecedesGrey_data()
    {
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QRectF>("expected");
        const QRectF middleThird(97.0 / 300, 97.0 / 300, 106.0 / 300, 106.0 / 300);
        const QRectF whole(0, 0, 1, 1);
        // Each row fills 300 by 300 with one colour: trimmed as all paper it gives the middle
        // third, as all content the whole page. Plain white differs from kPaper, so here it is
        // content.
        QTest::newRow("white is content on coloured paper")
            << qRgb(255, 255, 255) << int(vellum::TrimMargins) << whole;
        // Darkening white with kPaper yields kPaper itself, so trimming, which runs after
        // composition, sees only paper.
        QTest::newRow("darkened white is paper")
            << qRgb(255, 255, 255) << int(vellum::TrimMargins | vellum::DarkenWithPaperColor) << middleThird;
        // Trimming runs before grey and before inversion, so it still sees kPaper; afterwards the
        // colours would no longer equal the paper.
        QTest::newRow("paper before it turns grey")
            << kPaper.rgb() << int(vellum::TrimMargins | vellum::ConvertToGrayscale) << middleThird;
        QTest::newRow("paper before it is inverted")
            << kPaper.rgb() << int(vellum::TrimMargins | vellum::InvertColors) << middleThird;
    }

    void trimSeesComposedColoursAndPrecedesGrey()
    {
        QFETCH(QRgb, fill);
        QFETCH(int, flags);
        QFETCH(QRectF, expected);

        // RGB32, so every pixel is opaque.
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(fill);
        const vellum::SharedPage page = leaftest::sharedPage(std::make_unique<ImagePage>(image));
        RecordingParent parent(page, nullptr);
        parent.task.start(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, RenderFlags(flags), kPaper),
                          QRect(0, 0, 300, 300), false);
        QTRY_COMPARE(parent.results.size(), 1);
        QCOMPARE(parent.results.first().cropRect, expected);
    }

    // Without TrimMargins the delivered crop rectangle is the null QRectF, not the whole page.
    void withoutTrimTheCropRectangleIsNull()
    {
        const auto shared = std::make_shared<FakeDocument>(1);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        RecordingParent parent(page, nullptr);
        parent.task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        QTRY_COMPARE(parent.results.size(), 1);
        QCOMPARE(parent.results.first().cropRect, QRectF(0, 0, 0, 0));
    }

    void aFailedRenderIsDeliveredAsNull_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QRectF>("cropRect");

        QImage tiny(1, 1, QImage::Format_ARGB32);
        tiny.fill(Qt::white);
        QImage right(100, 40, QImage::Format_ARGB32);
        right.fill(Qt::white);
        const int all = int(vellum::InvertColors | vellum::ConvertToGrayscale | vellum::TrimMargins |
                            vellum::DarkenWithPaperColor);
        // A null render with every flag still arrives as a result with a null image, and its crop
        // rectangle is the whole page.
        QTest::newRow("null from the page, all flags") << QImage() << all << false << QRectF(0, 0, 1, 1);
        // The library's answer to a page bitmap it cannot allocate.
        QTest::newRow("1x1 for a larger rectangle") << tiny << 0 << false << QRectF();
        // A bitmap of exactly the 100 by 40 requested is delivered.
        QTest::newRow("the size asked for") << right << 0 << true << QRectF();
    }

    void aFailedRenderIsDeliveredAsNull()
    {
        QFETCH(QImage, image);
        QFETCH(int, flags);
        QFETCH(bool, delivered);
        QFETCH(QRectF, cropRect);

        const vellum::SharedPage page = leaftest::sharedPage(std::make_unique<ImagePage>(image));
        RecordingParent parent(page, nullptr);
        // Ratio 1 at 72 dpi, so the bitmap expected back is 100 by 40.
        parent.task.start(RenderParam(72, 72, 1.0, 1.0, vellum::Rotation0, RenderFlags(flags)),
                          QRect(0, 0, 100, 40), false);
        QTRY_COMPARE(parent.results.size(), 1);
        QCOMPARE(!parent.results.first().image.isNull(), delivered);
        QCOMPARE(parent.results.first().cropRect, cropRect);
        // A failed render is reported through onFinished with a null image, never as a
        // cancellation.
        QCOMPARE(parent.canceled, 0);
    }

    void devicePixelRatioScalesResolutionAndRectangle_data()
    {
        QTest::addColumn<RenderParam>("renderParam");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<qreal>("expectedResolutionX");
        QTest::addColumn<qreal>("expectedResolutionY");
        QTest::addColumn<QRect>("expectedPageRect");

        // The ratio multiplies both resolution and rectangle: 72 * 2 = 144 dpi, and 100 by 50
        // becomes 200 by 100.
        QTest::newRow("ratio 2") << RenderParam(72, 72, 2.0) << QRect(0, 0, 100, 50) << 144.0 << 144.0
                                 << QRect(0, 0, 200, 100);
        // Scale multiplies only the resolution, 96 * 1.5 = 144 and 72 * 1.5 = 108, while the
        // rectangle passes unchanged at ratio 1.
        QTest::newRow("ratio 1 passes the rectangle on")
            << RenderParam(96, 72, 1.0, 1.5) << QRect(10, 20, 30, 40) << 144.0 << 108.0
            << QRect(10, 20, 30, 40);
        // 96 * 2.0 * 1.5 = 288 dpi, and the rectangle, offset included, scales by 1.5 to (150,
        // 300, 150, 75); rotation is passed on as given.
        QTest::newRow("ratio 1.5 with scale and offset")
            << RenderParam(96, 96, 1.5, 2.0, vellum::Rotation90) << QRect(100, 200, 100, 50) << 288.0 << 288.0
            << QRect(150, 300, 150, 75);
    }

    void devicePixelRatioScalesResolutionAndRectangle()
    {
        QFETCH(RenderParam, renderParam);
        QFETCH(QRect, rect);
        QFETCH(qreal, expectedResolutionX);
        QFETCH(qreal, expectedResolutionY);
        QFETCH(QRect, expectedPageRect);

        const auto shared = std::make_shared<FakeDocument>(1);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        RecordingParent parent(page, nullptr);
        parent.task.start(renderParam, rect, false);
        QTRY_COMPARE(parent.results.size(), 1);

        const QList<leaftest::FakeRenderCall> log = document.renderLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().horizontalResolution, expectedResolutionX);
        QCOMPARE(log.first().verticalResolution, expectedResolutionY);
        QCOMPARE(log.first().rotation, renderParam.rotation());
        QCOMPARE(log.first().boundingRect, expectedPageRect);

        const Result& result = parent.results.first();
        // The result reports the logical rectangle asked for, while its image holds device pixels
        // tagged with the ratio.
        QCOMPARE(result.rect, rect);
        QCOMPARE(result.image.size(), expectedPageRect.size());
        QCOMPARE(result.image.devicePixelRatio(), renderParam.devicePixelRatio());
        QVERIFY(result.renderParam == renderParam);
        // By the time the result is delivered the task no longer counts as running.
        QVERIFY(!parent.task.isRunning());
    }

    void oversizedRenderIsBoundedAndKeepsItsLogicalSize_data()
    {
        QTest::addColumn<RenderParam>("renderParam");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<qreal>("expectedResolution");
        QTest::addColumn<QRect>("expectedPageRect");

        // A bound of 10,000 pixels.
        QTest::newRow("within the bound")
            << RenderParam(72, 72, 1.0) << QRect(0, 0, 100, 100) << 72.0 << QRect(0, 0, 100, 100);
        // 200 by 200 is 40,000 pixels, four times the bound, so each axis is halved: 36 dpi and a
        // 100 by 100 page rectangle.
        QTest::newRow("four times the bound")
            << RenderParam(72, 72, 1.0) << QRect(0, 0, 200, 200) << 36.0 << QRect(0, 0, 100, 100);
        // Logical 200 by 200 at ratio 2 is 400 by 400 device pixels, sixteen times the bound, so
        // both the resolution of 144 and the device rectangle are quartered.
        QTest::newRow("ratio 2 counts device pixels")
            << RenderParam(72, 72, 2.0) << QRect(0, 0, 200, 200) << 36.0 << QRect(0, 0, 100, 100);
        // Scale 2 gives 192 dpi and 40,000 pixels; halving yields 96 dpi and moves the tile's
        // origin (400, 200) to (200, 100).
        QTest::newRow("a tile away from the corner, zoomed")
            << RenderParam(96, 96, 1.0, 2.0) << QRect(400, 200, 200, 200) << 96.0
            << QRect(200, 100, 100, 100);
    }

    // A rendering that would exceed the bound on pixels (a page of 200 inches, a deep zoom without tiles)
    // is made at a lower resolution and still covers its whole rectangle at its logical size.
    void oversizedRenderIsBoundedAndKeepsItsLogicalSize()
    {
        QFETCH(RenderParam, renderParam);
        QFETCH(QRect, rect);
        QFETCH(qreal, expectedResolution);
        QFETCH(QRect, expectedPageRect);

        // setMaximumPixels returns the previous bound, which the guard restores even when a
        // comparison returns early.
        const qint64 bound = RenderTask::setMaximumPixels(10000);
        const auto restore = qScopeGuard([bound] { RenderTask::setMaximumPixels(bound); });

        const auto shared = std::make_shared<FakeDocument>(1, leaftest::pageOfSize(QSizeF(2000, 2000)));
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        RecordingParent parent(page, nullptr);
        parent.task.start(renderParam, rect, false);
        QTRY_COMPARE(parent.results.size(), 1);

        const QList<leaftest::FakeRenderCall> log = document.renderLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().horizontalResolution, expectedResolution);
        QCOMPARE(log.first().verticalResolution, expectedResolution);
        QCOMPARE(log.first().boundingRect, expectedPageRect);

        const QImage& image = parent.results.first().image;
        QCOMPARE(image.size(), expectedPageRect.size());
        // The device pixel ratio of the smaller bitmap keeps its device-independent size at the
        // logical rectangle, e.g. 100 pixels for 200 logical units.
        QCOMPARE(image.deviceIndependentSize(), QSizeF(rect.size()));
    }

    void cancellation_data()
    {
        QTest::addColumn<bool>("prefetch");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("finishes");

        const int steps = int(vellum::DarkenWithPaperColor | vellum::TrimMargins | vellum::InvertColors);
        // Only a prefetch under a normal cancel runs on to a result; a forced cancel, or any
        // cancel of visible work, ends in onCanceled.
        QTest::newRow("prefetch, normal cancel: runs on") << true << false << 0 << true;
        QTest::newRow("prefetch, forced cancel") << true << true << 0 << false;
        QTest::newRow("visible, normal cancel") << false << false << 0 << false;
        QTest::newRow("visible, forced cancel") << false << true << 0 << false;
        // The same rules hold when darkening, trimming and inversion follow the render.
        QTest::newRow("post-processed prefetch, normal cancel: runs on") << true << false << steps << true;
        QTest::newRow("post-processed prefetch, forced cancel") << true << true << steps << false;
        QTest::newRow("post-processed visible, normal cancel") << false << false << steps << false;
    }

    // Cancelled while the page renders: the flag is looked at again before posting, and before any
    // post-processing step.
    void cancellation()
    {
        QFETCH(bool, prefetch);
        QFETCH(bool, force);
        QFETCH(int, flags);
        QFETCH(bool, finishes);

        const auto shared = std::make_shared<FakeDocument>(1);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        RecordingParent parent(page, nullptr);

        RenderParam renderParam;
        renderParam.setFlags(vellum::RenderFlags(flags));
        // With the gate closed the fake render blocks, so the cancel lands while the page is
        // rendering.
        document.renderGate().close();
        parent.task.start(renderParam, QRect(0, 0, 10, 10), prefetch);
        QVERIFY(parent.task.isRunning());
        // Waits until the worker is inside render before cancelling.
        QVERIFY(document.renderGate().waitForHeld(1));
        parent.task.cancel(force);
        document.renderGate().open();
        parent.task.wait();
        QVERIFY(!parent.task.isRunning());

        // Exactly one outcome reaches the parent, a result or a cancellation, never both.
        QTRY_COMPARE(parent.results.size() + parent.canceled, 1);
        QCOMPARE(parent.results.size(), finishes ? 1 : 0);
        QCOMPARE(parent.canceled, finishes ? 0 : 1);
        if (finishes) {
            QCOMPARE(parent.results.first().prefetch, true);
            QVERIFY(!parent.results.first().image.isNull());
            // A prefetch that runs on takes every step it asked for.
            QCOMPARE(parent.results.first().cropRect.isNull(), !(flags & vellum::TrimMargins));
        }
    }

    void canceledBeforeItRunsNeverCallsThePage_data()
    {
        QTest::addColumn<bool>("waitForIt");
        QTest::newRow("the pool runs it") << false;
        QTest::newRow("a wait takes it off the pool") << true;
    }

    void canceledBeforeItRunsNeverCallsThePage()
    {
        QFETCH(bool, waitForIt);

        // A single pool thread, taken by busy, keeps queued waiting in the pool.
        vellum::WorkerPools::foreground()->setMaxThreadCount(1);
        const auto shared = std::make_shared<FakeDocument>(2);
        FakeDocument& document = *shared;
        const vellum::SharedPage blocker = leaftest::sharedPage(shared, 0);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 1);
        RecordingParent busy(blocker, nullptr);
        RecordingParent queued(page, nullptr);

        document.renderGate().close();
        busy.task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        QVERIFY(document.renderGate().waitForHeld(1));
        queued.task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        // Forced cancel of a task that has not started yet.
        queued.task.cancel(true);

        if (waitForIt) {
            // Returns while the only pool thread is still held: the wait does not sit behind queued work.
            queued.task.wait();
            QVERIFY(!queued.task.isRunning());
            QCOMPARE(document.renderGate().held(), 1);
        }
        document.renderGate().open();

        // Cancelled before running, the task still reports onCanceled exactly once.
        QTRY_COMPARE(queued.canceled, 1);
        QTRY_COMPARE(busy.results.size(), 1);
        QCOMPARE(queued.results.size(), 0);
        // Page 1, the queued task's page, was never rendered.
        QCOMPARE(document.calls(FakeCall::Render, 1), 0);
        // A further wait on a task that is done returns at once.
        queued.task.wait();
        QVERIFY(!queued.task.isRunning());
    }

    // A task that was never started needs no run to wait for, and its page is never rendered.
    void waitOnAnIdleTaskReturns()
    {
        const auto shared = std::make_shared<FakeDocument>(1);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        RecordingParent parent(page, nullptr);
        parent.task.wait();
        QVERIFY(!parent.task.isRunning());
        QCOMPARE(document.calls(FakeCall::Render), 0);
    }

    void eventsForADestroyedParentAreDropped_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("finished") << false;
        QTest::newRow("canceled") << true;
    }

    void eventsForADestroyedParentAreDropped()
    {
        QFETCH(bool, cancel);

        const auto shared = std::make_shared<FakeDocument>(1);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        QStringList log;
        // Allocated on the heap so it can be deleted while its result or cancellation is still
        // queued.
        auto* parent = new RecordingParent(page, &log);
        if (cancel) {
            document.renderGate().close();
        }
        parent->task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        if (cancel) {
            QVERIFY(document.renderGate().waitForHeld(1));
            // A normal cancel of visible work, which ends in a cancellation.
            parent->task.cancel();
            document.renderGate().open();
        }
        parent->task.wait(); // its event is queued now
        delete parent;
        QCoreApplication::sendPostedEvents();
        // Neither the queued result nor the cancellation reached the deleted parent; only its
        // destructor logged.
        QCOMPARE(log, QStringList{QStringLiteral("destroyed")});
    }

    // A new parent at the address of a deleted one must not receive the deleted one's results.
    void eventsAreNotDeliveredToANewParentAtTheSameAddress()
    {
        const auto shared = std::make_shared<FakeDocument>(1);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        QStringList log;

        // Raw storage, so the second parent is built at exactly the address of the first.
        alignas(RecordingParent) unsigned char storage[sizeof(RecordingParent)];
        auto* first = new (storage) RecordingParent(page, &log);
        first->task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        first->task.wait();
        // Queues a deletion of first behind its queued result, then destroys first directly, so
        // both events name a parent that is gone.
        first->task.deleteParentLater();
        first->~RecordingParent();

        // Same address and no log: were either stale event delivered, second would record a result
        // or be deleted out of stack storage.
        auto* second = new (storage) RecordingParent(page, nullptr);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(second->results.size(), 0);
        // Only the explicit destructor call logged.
        QCOMPARE(log, QStringList{QStringLiteral("destroyed")});
        second->~RecordingParent();
    }

    void deletionFollowsTheResultsAlreadyQueued()
    {
        const auto shared = std::make_shared<FakeDocument>(1);
        FakeDocument& document = *shared;
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        QStringList log;
        auto* parent = new RecordingParent(page, &log);

        document.renderGate().close();
        parent->task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        QVERIFY(document.renderGate().waitForHeld(1));
        parent->task.deleteParentLater(); // posted before the result
        document.renderGate().open();
        parent->task.wait();

        // The deletion asked for mid-render still comes after the result: finished is logged
        // before destroyed.
        QTRY_COMPARE(log.size(), 2);
        QCOMPARE(log, (QStringList{QStringLiteral("finished"), QStringLiteral("destroyed")}));
    }

    void parentsShareOneDispatcher()
    {
        const auto shared = std::make_shared<FakeDocument>(1);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        RecordingParent first(page, nullptr);
        // The event types are read once the first parent exists and compared again after the
        // second is made, so making another parent does not change them.
        const int types[] = {vellum::RenderTaskFinishedEvent::registeredType,
                             vellum::RenderTaskCanceledEvent::registeredType,
                             vellum::DeleteParentLaterEvent::registeredType};
        RecordingParent second(page, nullptr);

        // Both parents go through one dispatcher, found among the application object's children.
        const auto dispatchers = QCoreApplication::instance()->findChildren<vellum::RenderTaskDispatcher*>();
        QCOMPARE(dispatchers.size(), 1);
        QCOMPARE(vellum::RenderTaskFinishedEvent::registeredType, types[0]);
        QCOMPARE(vellum::RenderTaskCanceledEvent::registeredType, types[1]);
        QCOMPARE(vellum::DeleteParentLaterEvent::registeredType, types[2]);
        for (int type : types) {
            QVERIFY(type >= QEvent::User);
        }
        // All three types are distinct.
        QVERIFY(types[0] != types[1] && types[1] != types[2] && types[0] != types[2]);
        QCOMPARE(QByteArray(dispatchers.first()->metaObject()->className()),
                 QByteArray("vellum::RenderTaskDispatcher"));

        // Different rectangles show that each result reaches its own parent.
        first.task.start(RenderParam(), QRect(0, 0, 5, 5), false);
        second.task.start(RenderParam(), QRect(0, 0, 6, 6), false);
        QTRY_COMPARE(first.results.size(), 1);
        QTRY_COMPARE(second.results.size(), 1);
        QCOMPARE(first.results.first().rect, QRect(0, 0, 5, 5));
        QCOMPARE(second.results.first().rect, QRect(0, 0, 6, 6));
    }

    // The owner may delete the task the moment its wait returns; a task that touched itself after waking
    // the waiter would show up here under the address sanitizer.
    void deletingRightAfterTheWaitIsSafe()
    {
        FakePageSpec small;
        small.size = QSizeF(20, 20);
        const auto shared = std::make_shared<FakeDocument>(1, small);
        const vellum::SharedPage page = leaftest::sharedPage(shared, 0);
        // Each parent is destroyed at the end of its iteration, so the destructor's forced cancel
        // and wait meet tasks that are queued, rendering or done; half are prefetches and every
        // third is cancelled first.
        for (int i = 0; i < 300; ++i) {
            auto parent = std::make_unique<RecordingParent>(page, nullptr);
            parent->task.start(RenderParam(), QRect(0, 0, 20, 20), i % 2 == 0);
            if (i % 3 == 0) {
                parent->task.cancel(true);
            }
        }
        // Events still queued for the destroyed parents are delivered here.
        QCoreApplication::sendPostedEvents();
    }

    void visibleWorkOvertakesPrefetch()
    {
        // One thread, taken by busy, so the other two tasks queue behind it.
        vellum::WorkerPools::foreground()->setMaxThreadCount(1);
        const auto shared = std::make_shared<FakeDocument>(3);
        FakeDocument& document = *shared;
        const vellum::SharedPage blocker = leaftest::sharedPage(shared, 0);
        const vellum::SharedPage prefetched = leaftest::sharedPage(shared, 1);
        const vellum::SharedPage visible = leaftest::sharedPage(shared, 2);
        RecordingParent busy(blocker, nullptr);
        RecordingParent prefetch(prefetched, nullptr);
        RecordingParent shown(visible, nullptr);

        document.renderGate().close();
        busy.task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        QVERIFY(document.renderGate().waitForHeld(1));
        // The prefetch is queued before the visible task.
        prefetch.task.start(RenderParam(), QRect(0, 0, 10, 10), true);
        shown.task.start(RenderParam(), QRect(0, 0, 10, 10), false);
        document.renderGate().open();

        QTRY_COMPARE(prefetch.results.size(), 1);
        QTRY_COMPARE(shown.results.size(), 1);
        const QList<leaftest::FakeRenderCall> log = document.renderLog();
        QCOMPARE(log.size(), 3);
        // After the blocker on page 0, the visible page 2 renders before the prefetched page 1.
        QCOMPARE(log.at(1).page, 2);
        QCOMPARE(log.at(2).page, 1);
    }

private:
    // The pool size at the start of the run, restored by cleanup.
    int m_maxThreadCount = 0;
};

// Sets up the application object under which the shared dispatcher is found.
QTEST_MAIN(TestRenderTask)
#include "tst_rendertask.moc"
