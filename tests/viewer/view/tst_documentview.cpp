#include "documentviewfixture.h"
#include "documentviewtestaccess.h"
#include "fakedocument.h"
#include "fixtures.h"
#include "globalpoolhold.h"
#include "items/linktext.h"
#include "items/pageitem.h"
#include "items/thumbnailitem.h"
#include "itemstestaccess.h"
#include "modalanswer.h"
#include "model/pdfdocument.h"
#include "nativemessagebox.h"
#include "pdfbuilder.h"
#include "settings/settings.h"
#include "threadcputime.h"
#include "view/documentview.h"
#include "view/presentationview.h"
#include "view/searchmodel.h"
#include "workerpools.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolTip>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using leaftest::darkPixels;
using leaftest::FakeCall;
using leaftest::FakeDocument;
using leaftest::FakeDocumentSpec;
using leaftest::FakePageSpec;
using leaftest::fixture;
using leaftest::openShown;
using leaftest::viewerStore;
using vellum::DocumentView;
using vellum::DocumentViewTestAccess;
using vellum::PageItem;
using vellum::Settings;
using vellum::ThumbnailItem;

namespace vellum {
namespace Model {

struct PdfDocumentTestAccess
{
    // The lock of a real document's calls into the library; null for any other document.
    static QMutex* lock(const Document& document)
    {
        const auto* pdf = dynamic_cast<const PdfDocument*>(&document);
        return pdf != nullptr ? &pdf->m_mutex : nullptr;
    }
};

} // namespace Model
} // namespace vellum

namespace {

// Holds a document's lock on a thread of its own from its making (once the lock is free) until release(),
// or until limitMs have passed, should nothing release it.
class DocumentLockHolder
{
public:
    DocumentLockHolder(QMutex* lock, int limitMs)
        : m_thread([this, lock, limitMs] {
              const QMutexLocker locker(lock);
              std::unique_lock<std::mutex> guard(m_mutex);
              m_held = true;
              m_changed.notify_all();
              m_heldToItsLimit = !m_changed.wait_for(guard, std::chrono::milliseconds(limitMs),
                                                     [this] { return m_released; });
          })
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [this] { return m_held; });
    }
    ~DocumentLockHolder() { release(); }
    Q_DISABLE_COPY_MOVE(DocumentLockHolder)

    // Lets the lock go; whether it was held to the limit first.
    bool release()
    {
        if (m_thread.joinable()) {
            {
                const std::lock_guard<std::mutex> guard(m_mutex);
                m_released = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        return m_heldToItsLimit;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    bool m_heldToItsLimit = false;
    std::thread m_thread; // last: starts once the rest is made
};

// How long a wait for the view's work (a search, a load) may take before the test calls it hung: the wait
// ends when the work does, so only a hang runs it out, however slow the build or busy the machine.
constexpr int kHangMs = 120000;

// Swallows the paints of the widget it watches while it lives: a window shown but not yet painted.
class PaintsHeldBack : public QObject
{
public:
    explicit PaintsHeldBack(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintsHeldBack() override { m_widget->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }

private:
    QWidget* const m_widget;
};

// Keeps a thread of the pool that renders pages busy while it lives, or until released: a window at work.
class ForegroundPoolHold
{
public:
    ForegroundPoolHold()
    {
        vellum::WorkerPools::foreground()->start([this] {
            m_started.release();
            m_release.tryAcquire(1, 60000);
        });
        m_holding = m_started.tryAcquire(1, 10000);
    }
    ~ForegroundPoolHold()
    {
        release();
        vellum::WorkerPools::foreground()->waitForDone();
    }

    bool holding() const { return m_holding; }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.release();
        }
    }

private:
    Q_DISABLE_COPY_MOVE(ForegroundPoolHold)

    QSemaphore m_started;
    QSemaphore m_release;
    bool m_holding = false;
    bool m_released = false;
};

// Records the view's signals in the order they arrive.
class SignalLog
{
public:
    explicit SignalLog(DocumentView* view)
    {
        QObject::connect(view, &DocumentView::documentChanged,
                         [this] { m_log << QStringLiteral("documentChanged"); });
        QObject::connect(view, &DocumentView::numberOfPagesChanged,
                         [this](int n) { m_log << QStringLiteral("numberOfPagesChanged %1").arg(n); });
        QObject::connect(view, &DocumentView::currentPageChanged, [this](int page, bool track) {
            m_log << QStringLiteral("currentPageChanged %1 %2").arg(page).arg(track);
        });
        QObject::connect(view, &DocumentView::canJumpChanged, [this](bool backward, bool forward) {
            m_log << QStringLiteral("canJumpChanged %1 %2").arg(backward).arg(forward);
        });
        QObject::connect(view, &DocumentView::continuousModeChanged,
                         [this](bool on) { m_log << QStringLiteral("continuousModeChanged %1").arg(on); });
        QObject::connect(view, &DocumentView::layoutModeChanged, [this](vellum::LayoutMode mode) {
            m_log << QStringLiteral("layoutModeChanged %1").arg(mode);
        });
        QObject::connect(view, &DocumentView::rightToLeftModeChanged,
                         [this](bool on) { m_log << QStringLiteral("rightToLeftModeChanged %1").arg(on); });
        QObject::connect(
            view, qOverload<bool, const QString&, int>(&DocumentView::linkClicked),
            [this](bool newTab, const QString& filePath, int page) {
                m_log << QStringLiteral("linkClicked %1 %2 %3").arg(newTab).arg(filePath).arg(page);
            });
        QObject::connect(view, qOverload<int>(&DocumentView::linkClicked),
                         [this](int page) { m_log << QStringLiteral("linkClicked %1").arg(page); });
        QObject::connect(view, &DocumentView::documentModified,
                         [this] { m_log << QStringLiteral("documentModified"); });
    }

    const QStringList& entries() const { return m_log; }
    void clear() { m_log.clear(); }

private:
    QStringList m_log;
};

// Answers the view's password prompts and counts them.
class PasswordAnswer
{
public:
    explicit PasswordAnswer(QStringList answers) : m_answers(std::move(answers))
    {
        DocumentView::setPasswordPrompt([this](QWidget*, const QString& title, const QString& label) {
            m_titles << title;
            m_labels << label;
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        });
    }
    ~PasswordAnswer() { DocumentView::setPasswordPrompt({}); }

    QStringList m_titles;
    QStringList m_labels;

private:
    QStringList m_answers;
};

// Collects the information boxes the view shows.
class MessageLog
{
public:
    MessageLog()
    {
        NativeMessageBox::setPresenter(
            [this](NativeMessageBox::Kind kind, const QString& title, const QString& text) {
                QCOMPARE(kind, NativeMessageBox::Kind::Info);
                m_messages << title + QStringLiteral(": ") + text;
            });
    }
    ~MessageLog() { NativeMessageBox::setPresenter({}); }

    QStringList m_messages;
};

FakeDocumentSpec pagesOfSizes(const QList<QSizeF>& sizes)
{
    FakeDocumentSpec spec;
    for (const QSizeF& size : sizes) {
        FakePageSpec page;
        page.size = size;
        spec.pages.append(page);
    }
    return spec;
}

// Link boxes of pdfWithLinks(), in points from the top of the page.
constexpr int kLinkTop = 72;
constexpr int kLinkPitch = 30;
constexpr int kLinkHeight = 20;

// A one-page document whose link boxes stand one under another from the top, each with the given action.
QByteArray pdfWithLinks(const QList<QByteArray>& actions)
{
    leaftest::PdfTextPage page;
    QByteArray annotations = "/Annots [";
    for (int i = 0; i < actions.size(); ++i) {
        const QByteArray top = QByteArray::number(792 - kLinkTop - kLinkPitch * i);
        const QByteArray bottom = QByteArray::number(792 - kLinkTop - kLinkPitch * i - kLinkHeight);
        annotations += " << /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [72 " + bottom + " 300 " + top +
                       "] /A " + actions.at(i) + " >>";
    }
    page.extraPageEntries = annotations + " ]";
    page.lines.append({QPointF(72, 72), 12.0, QStringLiteral("Links")});
    return leaftest::textPdf({page});
}

// The viewport position of the centre of link box i of page 1.
QPoint linkPos(const DocumentView& view, int i)
{
    const PageItem* item = view.pageItems().at(0);
    const QRectF page = item->fullBoundingRect();
    const QPointF itemPos(page.left() + page.width() * 186.0 / 612.0,
                          page.top() +
                              page.height() * (kLinkTop + kLinkPitch * i + kLinkHeight / 2.0) / 792.0);
    return view.mapFromScene(item->mapToScene(itemPos));
}

// Pages of one line of text each, "a word on page N".
FakeDocumentSpec wordOnEveryPage(int numberOfPages)
{
    FakeDocumentSpec spec;
    for (int page = 1; page <= numberOfPages; ++page) {
        FakePageSpec pageSpec = leaftest::pageOfSize(QSizeF(300, 400));
        pageSpec.characters =
            leaftest::makeCharacters(QStringLiteral("a word on page %1").arg(page), QPointF(20, 20));
        spec.pages << pageSpec;
    }
    return spec;
}

// A long document whose pages take a while to render: hundreds of curves each, thousands at the zoom the
// tests use. The reference manual of the R documentation, when installed, is a real one.
QByteArray slowPdf(int numberOfPages)
{
    QByteArray curves;
    for (int i = 0; i < 1500; ++i) {
        const int x = 40 + (i * 37) % 520;
        const int y = 60 + (i * 53) % 680;
        curves += QByteArray::number(x) + ' ' + QByteArray::number(y) + " m " + QByteArray::number(x + 9) +
                  ' ' + QByteArray::number(y + 14) + ' ' + QByteArray::number(x + 18) + ' ' +
                  QByteArray::number(y - 14) + ' ' + QByteArray::number(x + 27) + ' ' +
                  QByteArray::number(y) + " c S\n";
    }
    QList<leaftest::PdfTextPage> pages;
    for (int page = 1; page <= numberOfPages; ++page) {
        leaftest::PdfTextPage textPage;
        textPage.lines << leaftest::PdfTextLine{QPointF(72, 740), 12,
                                                QStringLiteral("Page %1 of curves").arg(page)};
        textPage.extraContent = "0.3 w " + curves;
        pages << textPage;
    }
    return leaftest::textPdf(pages);
}

} // namespace

class TestDocumentView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionSanitizesDisplayState_data();
    void constructionSanitizesDisplayState();

    void openEmitsSevenSignalsInOrder();
    void openFailureLeavesViewUnchanged_data();
    void openFailureLeavesViewUnchanged();
    void openAppliesDocumentWishesWithoutStoringThem();

    void passwordPrompt();
    void passwordPromptRealDialog();

    void fitScalesFollowEachPage_data();
    void fitScalesFollowEachPage();
    void tinyViewportKeepsPositiveScale();

    void thumbnailScales_data();
    void thumbnailScales();

    void thumbnailScalesStayPositive_data();
    void thumbnailScalesStayPositive();
    void nonContinuousShowsOnlyCurrentRow();
    void trimmedPagesAreLaidOutAgain();
    void clearResultsRemovesHighlights();

    void preparationSlices_data();
    void preparationSlices();
    void longDocumentOpensBeforeItsFarPagesAreMade();
    void arrivingPagesKeepTheCurrentPageInPlace();
    void batchOfThePreviousDocumentIsDropped();
    void farPagesOfARealFileArriveWithTheirSizes();
    void propertiesAreReadOnFirstRequest();
    void outlineIsReadOnFirstRequest();
    void thumbnailsOfALongDocumentFollow();
    void thumbnailsWaitForTheWindowsOwnWork();
    void pagesOnScreenRenderBeforeTheFirstPaint();
    void everydayStepsNeverWaitForTheDocument();
    void documentWorkNeedsNoThreadOfQtsPool();
    void closingWaitsForNoWork();
    void closingARealDocumentIsQuick_data();
    void closingARealDocumentIsQuick();

    void pageLabelsWithFirstPage();
    void pageLabelsFromDocument();
    void pageLabelsWithoutGroupSeparator();

    void title_data();
    void title();

    void fileSizeProperty_data();
    void fileSizeProperty();

    void pageLinks();
    void fileLinks();
    void urlLinks_data();
    void urlLinks();
    void failedOpenIsReported();
    void hostileLinks_data();
    void hostileLinks();
    void hoverOverAHugeLinkIsQuick();

    void sourceEditor_data();
    void sourceEditor();

    void clickedLinksReachTheView();
    void clickedThumbnailJumps();
    void newPageItemsTakeTheRubberBandMode();
    void wasModifiedByPages();

    void destructionWithRendersInFlight();

    void screenshotShowsRenderedText();

private:
    QTemporaryDir m_dir;
    QString slowDocument();
};

void TestDocumentView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The geometry checks below count one point as one pixel.
    DocumentView view;
    QCOMPARE(view.logicalDpiX(), 72);
}

void TestDocumentView::init()
{
    leaftest::resetViewerSettings();
}

void TestDocumentView::cleanup()
{
    // Render results of deleted items are dropped by the dispatcher; deliver them before the next test.
    QCoreApplication::sendPostedEvents();
}

void TestDocumentView::constructionSanitizesDisplayState_data()
{
    QTest::addColumn<QVariant>("scaleFactor");
    QTest::addColumn<qreal>("expectedScaleFactor");
    QTest::addColumn<int>("layoutMode");
    QTest::addColumn<int>("expectedLayoutMode");
    QTest::addColumn<int>("scaleMode");
    QTest::addColumn<int>("expectedScaleMode");
    QTest::addColumn<int>("compositionMode");
    QTest::addColumn<int>("expectedFlags");

    QTest::newRow("valid") << QVariant(2.5) << 2.5 << 1 << 1 << 2 << 2 << 1 << 0x08;
    QTest::newRow("lighten") << QVariant(50.0) << 50.0 << 3 << 3 << 1 << 1 << 2 << 0x10;
    QTest::newRow("factor below minimum") << QVariant(0.05) << 1.0 << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("factor above maximum") << QVariant(50.0001) << 1.0 << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("factor NaN") << QVariant(qQNaN()) << 1.0 << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("factor not a number")
        << QVariant(QStringLiteral("big")) << 1.0 << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("unknown modes") << QVariant(1.0) << 1.0 << 7 << 0 << 5 << 0 << 5 << 0;
}

void TestDocumentView::constructionSanitizesDisplayState()
{
    QFETCH(QVariant, scaleFactor);
    QFETCH(qreal, expectedScaleFactor);
    QFETCH(int, layoutMode);
    QFETCH(int, expectedLayoutMode);
    QFETCH(int, scaleMode);
    QFETCH(int, expectedScaleMode);
    QFETCH(int, compositionMode);
    QFETCH(int, expectedFlags);

    {
        const auto settings = viewerStore();
        settings->setValue(QStringLiteral("documentView/scaleFactor"), scaleFactor);
        settings->setValue(QStringLiteral("documentView/layoutMode"), layoutMode);
        settings->setValue(QStringLiteral("documentView/scaleMode"), scaleMode);
        settings->setValue(QStringLiteral("documentView/compositionMode"), compositionMode);
        settings->setValue(QStringLiteral("documentView/continuousMode"), true);
        settings->setValue(QStringLiteral("documentView/invertColors"), true);
        settings->setValue(QStringLiteral("documentView/highlightAll"), true);
    }

    DocumentView view;
    QCOMPARE(view.scaleFactor(), expectedScaleFactor);
    QCOMPARE(int(view.layoutMode()), expectedLayoutMode);
    QCOMPARE(int(view.scaleMode()), expectedScaleMode);
    QCOMPARE(int(view.renderFlags()), expectedFlags | 0x01);
    QVERIFY(view.continuousMode());
    QVERIFY(view.highlightAll());
    QCOMPARE(view.currentPage(), -1);
    QCOMPARE(view.numberOfPages(), 0);
}

void TestDocumentView::openEmitsSevenSignalsInOrder()
{
    DocumentView view;
    SignalLog log(&view);

    QVERIFY(view.open(fixture("text-12pages.pdf")));

    const QStringList expected = {
        QStringLiteral("documentChanged"),         QStringLiteral("numberOfPagesChanged 12"),
        QStringLiteral("currentPageChanged 1 0"),  QStringLiteral("canJumpChanged 0 0"),
        QStringLiteral("continuousModeChanged 0"), QStringLiteral("layoutModeChanged 0"),
        QStringLiteral("rightToLeftModeChanged 0")};
    QCOMPARE(log.entries(), expected);
    QCOMPARE(view.currentPage(), 1);
    QCOMPARE(view.numberOfPages(), 12);
    QCOMPARE(view.pageItems().size(), 12);
    QCOMPARE(view.thumbnailItems().size(), 12);
    QCOMPARE(view.fileInfo().fileName(), QStringLiteral("text-12pages.pdf"));
    QVERIFY(!view.wasModified());
    QCOMPARE(view.scene()->backgroundBrush().color(), QColor(240, 240, 240));
    QCOMPARE(view.thumbnailsScene()->backgroundBrush().color(), QColor(Qt::white));
}

void TestDocumentView::openFailureLeavesViewUnchanged_data()
{
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QStringList>("passwords");

    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.pdf")) << QStringList();
    QTest::newRow("not a pdf") << fixture("damaged-not-a-pdf.pdf") << QStringList();
    QTest::newRow("empty file") << fixture("damaged-empty.pdf") << QStringList();
    QTest::newRow("truncated") << fixture("damaged-truncated-50.pdf") << QStringList();
    QTest::newRow("wrong password") << fixture("encrypted-aes-128.pdf")
                                    << QStringList{QStringLiteral("nope")};
    QTest::newRow("cancelled prompt") << fixture("encrypted-aes-128.pdf") << QStringList{QString()};
}

void TestDocumentView::openFailureLeavesViewUnchanged()
{
    QFETCH(QString, filePath);
    QFETCH(QStringList, passwords);

    PasswordAnswer answer(passwords);

    // On an empty view.
    {
        DocumentView view;
        SignalLog log(&view);
        QVERIFY(!view.open(filePath));
        QVERIFY(log.entries().isEmpty());
        QCOMPARE(view.numberOfPages(), 0);
        QCOMPARE(view.currentPage(), -1);
        QVERIFY(view.document() == nullptr);
        QVERIFY(view.outlineModel() == nullptr);
    }

    // On a view that shows a document already.
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    vellum::Model::Document* document = view.document();
    SignalLog log(&view);
    QVERIFY(!view.open(filePath));
    QVERIFY(log.entries().isEmpty());
    QCOMPARE(view.numberOfPages(), 12);
    QCOMPARE(view.document(), document);
    QCOMPARE(view.fileInfo().fileName(), QStringLiteral("text-12pages.pdf"));
}

void TestDocumentView::openAppliesDocumentWishesWithoutStoringThem()
{
    FakeDocumentSpec spec = pagesOfSizes({QSizeF(612, 792), QSizeF(612, 792), QSizeF(612, 792)});
    spec.wantsContinuousMode = true;
    spec.wantsTwoPagesWithCoverPageMode = true;
    spec.wantsRightToLeftMode = true;

    DocumentView view;
    SignalLog log(&view);
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("wishes.pdf")),
                                         new FakeDocument(spec)));

    QVERIFY(log.entries().contains(QStringLiteral("continuousModeChanged 1")));
    QVERIFY(log.entries().contains(QStringLiteral("layoutModeChanged 2")));
    QVERIFY(log.entries().contains(QStringLiteral("rightToLeftModeChanged 1")));
    QCOMPARE(view.layoutMode(), vellum::TwoPagesWithCoverPageMode);

    const auto settings = viewerStore();
    QVERIFY(!settings->contains(QStringLiteral("documentView/continuousMode")));
    QVERIFY(!settings->contains(QStringLiteral("documentView/layoutMode")));
    QVERIFY(!settings->contains(QStringLiteral("documentView/rightToLeftMode")));
}

void TestDocumentView::passwordPrompt()
{
    const QString filePath = fixture("encrypted-aes-128.pdf");

    DocumentView view;
    {
        // One prompt per attempt: a wrong password fails at once, the next attempt asks again.
        PasswordAnswer answer({QStringLiteral("wrong"), QStringLiteral("secret")});
        QVERIFY(!view.open(filePath));
        QCOMPARE(answer.m_titles, QStringList{QStringLiteral("Unlock encrypted-aes-128")});
        QCOMPARE(answer.m_labels, QStringList{QStringLiteral("Password:")});
        QCOMPARE(view.numberOfPages(), 0);

        QVERIFY(view.open(filePath));
        QCOMPARE(answer.m_titles.size(), 2);
        QCOMPARE(view.numberOfPages(), 2);
    }

    {
        // A document that needs no password never asks.
        PasswordAnswer answer({});
        QVERIFY(view.open(fixture("encrypted-owner-only.pdf")));
        QVERIFY(answer.m_titles.isEmpty());
    }

    {
        // The title names the complete base name of the file.
        const QString copy = m_dir.filePath(QStringLiteral("report.v2.pdf"));
        QVERIFY(QFile::copy(filePath, copy));
        PasswordAnswer answer({QString()});
        QVERIFY(!view.open(copy));
        QCOMPARE(answer.m_titles, QStringList{QStringLiteral("Unlock report.v2")});
    }
}

void TestDocumentView::passwordPromptRealDialog()
{
    // Without the hook the view asks through a real input dialog.
    DocumentView view;
    bool answered = false;
    const leaftest::ModalAnswer<QInputDialog> answer([&](QInputDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Unlock encrypted-rc4-40"));
        QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
        dialog->setTextValue(QStringLiteral("secret"));
        dialog->accept();
        answered = true;
    });

    QVERIFY(view.open(fixture("encrypted-rc4-40.pdf")));
    QVERIFY(answered);
    QCOMPARE(view.numberOfPages(), 2);
}

void TestDocumentView::fitScalesFollowEachPage_data()
{
    QTest::addColumn<int>("scaleMode");
    QTest::addColumn<bool>("continuousMode");

    QTest::newRow("fit width") << int(vellum::FitToPageWidthMode) << true;
    QTest::newRow("fit page") << int(vellum::FitToPageSizeMode) << true;
    QTest::newRow("fit page, one row") << int(vellum::FitToPageSizeMode) << false;
}

void TestDocumentView::fitScalesFollowEachPage()
{
    QFETCH(int, scaleMode);
    QFETCH(bool, continuousMode);

    {
        const auto settings = viewerStore();
        settings->setValue(QStringLiteral("documentView/scaleMode"), scaleMode);
        settings->setValue(QStringLiteral("documentView/continuousMode"), continuousMode);
    }

    DocumentView view;
    QVERIFY(openShown(view, QSize(814, 600), fixture("mixed-sizes.pdf")));

    const QList<QSizeF> sizes = {QSizeF(595, 842), QSizeF(842, 595),  QSizeF(612, 792),
                                 QSizeF(420, 595), QSizeF(1800, 300), QSizeF(792, 612)};
    const QList<PageItem*>& items = view.pageItems();
    QCOMPARE(items.size(), sizes.size());

    const auto expectedScale = [&](int index) {
        const qreal visibleWidth = view.viewport()->width() - 6 - 2 * 5.0;
        const qreal visibleHeight = view.viewport()->height() - 2 * 5.0;
        qreal scale = visibleWidth / sizes.at(index).width();
        if (scaleMode == vellum::FitToPageSizeMode) {
            scale = qMin(scale, visibleHeight / sizes.at(index).height());
        }
        return scale;
    };
    const auto allFitted = [&] {
        for (int index = 0; index < items.size(); ++index) {
            if (!qFuzzyCompare(items.at(index)->renderParam().scaleFactor(), expectedScale(index))) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY(allFitted());

    // Each page gets its own factor; the view's own factor stays as it was.
    QVERIFY(
        !qFuzzyCompare(items.at(0)->renderParam().scaleFactor(), items.at(1)->renderParam().scaleFactor()));
    QCOMPARE(view.scaleFactor(), 1.0);

    if (scaleMode == vellum::FitToPageWidthMode && view.viewport()->width() == 806) {
        QVERIFY(qFuzzyCompare(items.at(2)->renderParam().scaleFactor(), 790.0 / 612.0));
    }

    // The fitted page fills the visible width (or height) to the pixel.
    const QRectF letter = items.at(2)->fullBoundingRect();
    if (scaleMode == vellum::FitToPageWidthMode) {
        QCOMPARE(letter.width(), qreal(view.viewport()->width() - 16));
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    } else {
        QVERIFY(qAbs(letter.height() - (view.viewport()->height() - 10)) <= 1.0);
    }

    // A narrower view refits at once.
    view.resize(600, 600);
    QTRY_VERIFY(allFitted());
}

void TestDocumentView::tinyViewportKeepsPositiveScale()
{
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), int(vellum::FitToPageWidthMode));

    DocumentView view;
    QVERIFY(openShown(view, QSize(10, 10), fixture("text-12pages.pdf")));

    for (PageItem* item : view.pageItems()) {
        QVERIFY2(item->renderParam().scaleFactor() > 0.0, "a viewport narrower than the margins");
        QVERIFY(item->fullBoundingRect().width() >= 0.0);
    }
}

void TestDocumentView::thumbnailScales_data()
{
    QTest::addColumn<qreal>("thumbnailSize");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<qreal>("letterScale");

    QTest::newRow("size 150") << 150.0 << int(Qt::Vertical) << 150.0 / 792.0;
    QTest::newRow("size 0, vertical strip") << 0.0 << int(Qt::Vertical) << 171.0 / 612.0;
    QTest::newRow("size 0, horizontal strip") << 0.0 << int(Qt::Horizontal) << -1.0;
}

void TestDocumentView::thumbnailScales()
{
    QFETCH(qreal, thumbnailSize);
    QFETCH(int, orientation);
    QFETCH(qreal, letterScale);

    Settings::instance()->documentView().setThumbnailSize(thumbnailSize);

    DocumentView view;
    QVERIFY(view.open(fixture("mixed-sizes.pdf")));
    view.setThumbnailsOrientation(Qt::Orientation(orientation));
    view.setThumbnailsViewportSize(QSize(180, 600));

    const QList<ThumbnailItem*>& thumbnails = view.thumbnailItems();
    QCOMPARE(thumbnails.size(), 6);
    ThumbnailItem* letter = thumbnails.at(2);
    if (letterScale < 0.0) {
        letterScale = (591.0 - letter->textHeight()) / 792.0;
    }
    QVERIFY(qFuzzyCompare(letter->renderParam().scaleFactor(), letterScale));

    // The wide banner fits into the square of side 150 by its width.
    if (thumbnailSize == 150.0) {
        QVERIFY(qFuzzyCompare(thumbnails.at(4)->renderParam().scaleFactor(), 150.0 / 1800.0));
    }

    // The strip runs in the chosen direction with the spacing between the items and around them.
    const bool vertical = orientation == Qt::Vertical;
    qreal extent = 3.0;
    for (ThumbnailItem* thumbnail : thumbnails) {
        const QRectF rect = thumbnail->sceneBoundingRect();
        QCOMPARE(vertical ? rect.top() : rect.left(), extent);
        QVERIFY(qAbs(vertical ? rect.center().x() : rect.center().y()) < 1e-9);
        extent += (vertical ? rect.height() : rect.width()) + 3.0;
    }
    const QRectF sceneRect = view.thumbnailsScene()->sceneRect();
    QCOMPARE(vertical ? sceneRect.height() : sceneRect.width(), extent);
}

void TestDocumentView::thumbnailScalesStayPositive_data()
{
    QTest::addColumn<QSize>("viewportSize");

    QTest::newRow("size not told yet") << QSize();
    QTest::newRow("tiny viewport") << QSize(5, 5);
}

void TestDocumentView::thumbnailScalesStayPositive()
{
    QFETCH(QSize, viewportSize);

    Settings::instance()->documentView().setThumbnailSize(0.0);

    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    if (viewportSize.isValid()) {
        view.setThumbnailsViewportSize(viewportSize);
    }

    for (ThumbnailItem* thumbnail : view.thumbnailItems()) {
        QVERIFY(thumbnail->renderParam().scaleFactor() > 0.0);
    }
    if (!viewportSize.isValid()) {
        // The default box of 150 with the spacing taken off.
        QVERIFY(qFuzzyCompare(view.thumbnailItems().at(0)->renderParam().scaleFactor(), 141.0 / 612.0));
    }
}

void TestDocumentView::nonContinuousShowsOnlyCurrentRow()
{
    viewerStore()->setValue(QStringLiteral("documentView/layoutMode"), int(vellum::TwoPagesMode));

    DocumentView view;
    QVERIFY(openShown(view, QSize(800, 600), fixture("mixed-sizes.pdf")));

    const QList<PageItem*>& items = view.pageItems();
    const auto shown = [&] {
        QList<int> indexes;
        for (PageItem* item : items) {
            if (item->isVisible()) {
                indexes.append(item->index());
            }
        }
        return indexes;
    };
    QCOMPARE(shown(), (QList<int>{0, 1}));

    // The row of pages 3 (Letter) and 4 (A5): the shorter second page must not cut off the first.
    view.jumpToPage(3);
    QCOMPARE(view.currentPage(), 3);
    QCOMPARE(shown(), (QList<int>{2, 3}));

    const QRectF letter = items.at(2)->sceneBoundingRect();
    const QRectF a5 = items.at(3)->sceneBoundingRect();
    QVERIFY(a5.height() < letter.height());
    const QRectF row = letter | a5;
    QCOMPARE(view.sceneRect().top(), row.top() - 5.0);
    QCOMPARE(view.sceneRect().height(), row.height() + 10.0);
}

void TestDocumentView::trimmedPagesAreLaidOutAgain()
{
    viewerStore()->setValue(QStringLiteral("documentView/trimMargins"), true);
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    DocumentView view;
    QVERIFY(openShown(view, QSize(800, 600), fixture("text-12pages.pdf")));

    // Once painted, the first page finds its margins; the scene is laid out around the trimmed page.
    const PageItem* first = view.pageItems().at(0);
    QTRY_VERIFY(first->boundingRect().width() < first->fullBoundingRect().width());
    QTRY_COMPARE(first->sceneBoundingRect().top(), 5.0);
    QCOMPARE(first->sceneBoundingRect().center().x(), 0.0);
    const QRectF second = view.pageItems().at(1)->sceneBoundingRect();
    QCOMPARE(second.top(), first->sceneBoundingRect().bottom() + 5.0);
}

void TestDocumentView::clearResultsRemovesHighlights()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));

    PageItem* pageItem = view.pageItems().at(2);
    ThumbnailItem* thumbnailItem = view.thumbnailItems().at(2);
    pageItem->setHighlights({QRectF(72, 72, 50, 10)});
    thumbnailItem->setHighlights({QRectF(72, 72, 50, 10)});

    view.clearResults();
    QVERIFY(vellum::ItemsTestAccess::highlights(*pageItem).isEmpty());
    QVERIFY(vellum::ItemsTestAccess::highlights(*thumbnailItem).isEmpty());
}

void TestDocumentView::preparationSlices_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("spins");

    QTest::newRow("499 pages, hidden") << 499 << false << false;
    QTest::newRow("500 pages, hidden") << 500 << false << true;
    QTest::newRow("500 pages, visible") << 500 << true << false;
}

void TestDocumentView::preparationSlices()
{
    QFETCH(int, pages);
    QFETCH(bool, visible);
    QFETCH(bool, spins);

    DocumentView view;
    if (visible) {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

    bool delivered = false;
    QMetaObject::invokeMethod(
        this, [&delivered] { delivered = true; }, Qt::QueuedConnection);

    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("long.pdf")),
                                         new FakeDocument(pages)));
    QCOMPARE(delivered, spins);
    QCOMPARE(view.numberOfPages(), pages);

    QTRY_VERIFY(delivered);
}

// A long document opens with its first pages: the others are made in the background while the first page
// is already shown, and opening waits for none of them.
void TestDocumentView::longDocumentOpensBeforeItsFarPagesAreMade()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(600, leaftest::pageOfSize(QSizeF(300, 400), {QRectF(10, 10, 50, 20)}));
    spec.heldPagesFrom = 100;
    auto* document = new FakeDocument(spec);
    document->pageGate().close();

    DocumentView view;
    // Before the view goes, which waits for the page held.
    const auto openGate = qScopeGuard([document] { document->pageGate().open(); });
    QSignalSpy numberOfPages(&view, &DocumentView::numberOfPagesChanged);
    QVERIFY(openShown(view, QSize(400, 600), m_dir.filePath(QStringLiteral("long.pdf")), document));
    QCOMPARE(numberOfPages.size(), 1);
    QCOMPARE(numberOfPages.first().first().toInt(), 600);
    QCOMPARE(view.pageItems().size(), 600);

    // The fetch has come as far as the held page, and the first page renders meanwhile.
    QTRY_COMPARE(document->pageGate().held(), 1);
    QTRY_VERIFY(document->calls(FakeCall::Render, 0) > 0);
    QCOMPARE(document->calls(FakeCall::MakePage, 101), 0);
    QVERIFY(!view.allPagesArrived());

    document->pageGate().open();
    QTRY_VERIFY(view.allPagesArrived());
    for (int index = 0; index < 600; ++index) {
        QCOMPARE(document->calls(FakeCall::MakePage, index), 1);
    }
}

// Pages made in the background lay the document out anew with their own sizes, and the spot of the
// current page at the viewport's corner stays where it was.
void TestDocumentView::arrivingPagesKeepTheCurrentPageInPlace()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), int(vellum::ScaleFactorMode));
    Settings::instance()->sync();

    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(100, leaftest::pageOfSize(QSizeF(300, 400)));
    spec.pages += QList<FakePageSpec>(500, leaftest::pageOfSize(QSizeF(300, 800)));
    spec.heldPagesFrom = 100;
    auto* document = new FakeDocument(spec);
    document->pageGate().close();

    DocumentView view;
    const auto openGate = qScopeGuard([document] { document->pageGate().open(); });
    QVERIFY(openShown(view, QSize(400, 600), m_dir.filePath(QStringLiteral("long.pdf")), document));
    view.jumpToPage(300, false, 0.0, 0.25);
    QCOMPARE(view.currentPage(), 300);
    const PageItem* current = view.pageItems().at(299);
    const qreal provisionalHeight = current->fullBoundingRect().height();
    qreal left = 0.0;
    qreal top = 0.0;
    DocumentViewTestAccess::saveLeftAndTop(view, left, top);

    document->pageGate().open();
    QTRY_VERIFY(view.allPagesArrived());
    QCOMPARE(current->fullBoundingRect().height(), 2.0 * provisionalHeight);
    QCOMPARE(view.currentPage(), 300);
    qreal arrivedLeft = 0.0;
    qreal arrivedTop = 0.0;
    DocumentViewTestAccess::saveLeftAndTop(view, arrivedLeft, arrivedTop);
    QVERIFY2(qAbs(arrivedLeft - left) < 0.01 && qAbs(arrivedTop - top) < 0.01,
             qPrintable(
                 QStringLiteral("%1, %2 after %3, %4").arg(arrivedLeft).arg(arrivedTop).arg(left).arg(top)));
    // The pages below follow.
    const PageItem* next = view.pageItems().at(300);
    QVERIFY(next->y() >= current->y() + current->fullBoundingRect().height());
}

// A batch that the previous document's fetch had queued when the next document opened names pages of the
// old one; taken for the new one, it would count pages as made that never were.
void TestDocumentView::batchOfThePreviousDocumentIsDropped()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(20, leaftest::pageOfSize(QSizeF(300, 400)));
    spec.heldPagesFrom = 19;
    auto* previous = new FakeDocument(spec);
    spec.heldPagesFrom = 8;
    auto* next = new FakeDocument(spec);
    previous->pageGate().close();
    next->pageGate().close();

    DocumentView view;
    // Before the view goes, which waits for the page held.
    FakeDocument* held = previous;
    const auto openGate = qScopeGuard([&held] { held->pageGate().open(); });
    QVERIFY(openShown(view, QSize(400, 600), m_dir.filePath(QStringLiteral("previous.pdf")), previous));
    QTRY_COMPARE(previous->pageGate().held(), 1);

    // The fetch makes the last page and queues the batch of pages 9 to 20, which waits for the event loop.
    previous->pageGate().open();
    QVERIFY(vellum::WorkerPools::waitForDone(10000));
    held = next;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("next.pdf")), next));
    QCoreApplication::sendPostedEvents();
    QVERIFY(!view.allPagesArrived());

    next->pageGate().open();
    QTRY_VERIFY(view.allPagesArrived());
    for (int index = 8; index < 20; ++index) {
        QCOMPARE(next->calls(FakeCall::MakePage, index), 1);
    }
}

// A real file: every page has its own size once the pages have arrived, and the thumbnails their labels.
void TestDocumentView::farPagesOfARealFileArriveWithTheirSizes()
{
    QList<leaftest::PdfTextPage> pages(60);
    for (int index = 0; index < pages.size(); ++index) {
        pages[index].size = index < 50 ? QSizeF(612, 792) : QSizeF(792, 612);
        pages[index].lines.append({QPointF(72, 500), 12.0, QStringLiteral("Page %1").arg(index + 1)});
    }
    const QString filePath = m_dir.filePath(QStringLiteral("sixty.pdf"));
    QVERIFY(leaftest::writeFile(filePath, leaftest::textPdf(pages)));

    DocumentView view;
    QVERIFY(view.open(filePath));
    QTRY_VERIFY(view.allPagesArrived());
    const QList<PageItem*>& items = view.pageItems();
    QCOMPARE(items.size(), 60);
    for (int index = 0; index < items.size(); ++index) {
        QCOMPARE(items.at(index)->page()->size(), pages.at(index).size);
        QCOMPARE(view.thumbnailItems().at(index)->label(), QString::number(index + 1));
    }
    QVERIFY(items.at(55)->fullBoundingRect().width() > items.at(45)->fullBoundingRect().width());
    QCOMPARE(view.thumbnailItems().at(55)->toolTip(), QStringLiteral("279.4 mm x 215.9 mm (Letter)"));
}

// Every property waits until the properties are first asked for, and is read once; the tab's title,
// needed at once, is read alone.
void TestDocumentView::propertiesAreReadOnFirstRequest()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(3);
    spec.properties = {{QStringLiteral("Title"), QStringLiteral("Annual report")},
                       {QStringLiteral("Producer"), QStringLiteral("test")}};
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("report.pdf")), document));
    QCOMPARE(view.title(), QStringLiteral("Annual report"));
    QCOMPARE(document->calls(FakeCall::Properties), 0);

    QAbstractItemModel* model = view.propertiesModel();
    QVERIFY(model != nullptr);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Producer"));
    QCOMPARE(view.propertiesModel(), model);
    QCOMPARE(document->calls(FakeCall::Properties), 1);
}

// Reading a document's outline waits until the outline is first asked for, and happens once.
void TestDocumentView::outlineIsReadOnFirstRequest()
{
    FakeDocumentSpec spec;
    spec.pages = QList<FakePageSpec>(3);
    vellum::Model::OutlineNode node;
    node.title = QStringLiteral("Chapter");
    node.link.page = 2;
    spec.outline = {node};
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("outline.pdf")), document));
    QCOMPARE(document->calls(FakeCall::Outline), 0);

    QAbstractItemModel* model = view.outlineModel();
    QVERIFY(model != nullptr);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Chapter"));
    QCOMPARE(view.outlineModel(), model);
    QCOMPARE(document->calls(FakeCall::Outline), 1);
}

// The thumbnails of a long document's first pages come with it; the others follow from the event loop,
// laid out below them and told what the view showed meanwhile.
void TestDocumentView::thumbnailsOfALongDocumentFollow()
{
    viewerStore()->setValue(QStringLiteral("documentView/highlightCurrentThumbnail"), true);
    viewerStore()->setValue(QStringLiteral("documentView/highlightAll"), true);
    Settings::instance()->sync();

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("long.pdf")),
                                         new FakeDocument(600)));
    QVERIFY(view.thumbnailItems().size() < 600);
    view.jumpToPage(500);
    const QList<QRectF> matches = {QRectF(10, 10, 40, 10)};
    vellum::SearchModel::instance()->insertResults(&view, 550, matches);

    QTRY_COMPARE(view.thumbnailItems().size(), 600);
    QTRY_VERIFY(view.thumbnailsScene()->sceneRect().height() >
                view.thumbnailItems().at(599)->sceneBoundingRect().bottom());
    QCOMPARE(view.thumbnailItems().at(599)->label(), QStringLiteral("600"));
    QVERIFY(view.thumbnailItems().at(599)->sceneBoundingRect().top() >
            view.thumbnailItems().at(598)->sceneBoundingRect().bottom());
    QVERIFY(view.thumbnailItems().at(499)->isHighlighted());
    QVERIFY(!view.thumbnailItems().at(498)->isHighlighted());
    QCOMPARE(vellum::ItemsTestAccess::highlights(*view.thumbnailItems().at(549)), matches);

    // The slices laid out only their own thumbnails, after the earlier ones: the strip is where a layout
    // of all of them at once puts it.
    const auto strip = [&view] {
        QList<QRectF> rects{view.thumbnailsScene()->sceneRect()};
        for (const ThumbnailItem* item : view.thumbnailItems()) {
            rects << item->sceneBoundingRect();
        }
        return rects;
    };
    const QList<QRectF> sliced = strip();
    view.setThumbnailsViewportSize(QSize(300, 300));
    view.setThumbnailsViewportSize(QSize(150, 150));
    QCOMPARE(strip(), sliced);

    vellum::SearchModel::instance()->clearResults(&view);
}

// The thumbnails that follow wait while the view is shown but not yet painted, and while the window's
// pages render: on the GUI thread they held back a long document's first page. A second at most, so that
// a view always at work still gets them.
void TestDocumentView::thumbnailsWaitForTheWindowsOwnWork()
{
    // The thumbnails made with the document; none when it did not open.
    const auto openLong = [this](DocumentView& view) -> qsizetype {
        return DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("long.pdf")),
                                            new FakeDocument(600))
                   ? view.thumbnailItems().size()
                   : 0;
    };
    {
        // Shown, not yet painted.
        DocumentView view;
        auto heldBack = std::make_unique<PaintsHeldBack>(view.viewport());
        view.show();
        const qsizetype immediate = openLong(view);
        QVERIFY(immediate > 0);
        QTest::qWait(200);
        QCOMPARE(view.thumbnailItems().size(), immediate);

        // Its first frame lets them come.
        heldBack.reset();
        view.viewport()->repaint();
        QTRY_COMPARE(view.thumbnailItems().size(), 600);
    }
    {
        // Hidden, while the pool that renders pages is at work.
        ForegroundPoolHold hold;
        QVERIFY(hold.holding());
        DocumentView view;
        const qsizetype immediate = openLong(view);
        QVERIFY(immediate > 0);
        QTest::qWait(200);
        QCOMPARE(view.thumbnailItems().size(), immediate);
        hold.release();
        QTRY_COMPARE(view.thumbnailItems().size(), 600);
    }
    {
        // Always at work: they come after the second.
        ForegroundPoolHold hold;
        DocumentView view;
        QVERIFY(openLong(view) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(view.thumbnailItems().size(), 600, 20000);
    }
}

// The window's first paint waits for its surface: once the view is shown, the pages it will show are
// rendering by then, and only those.
void TestDocumentView::pagesOnScreenRenderBeforeTheFirstPaint()
{
    DocumentView view;
    view.resize(400, 500);
    PaintsHeldBack heldBack(view.viewport());
    auto* document = new FakeDocument(40);
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("shown.pdf")), document));
    QTest::qWait(100);
    QCOMPARE(document->calls(FakeCall::Render), 0);

    view.show();
    QTRY_VERIFY(document->calls(FakeCall::Render) > 0);
    QTest::qWait(100);
    const QList<leaftest::FakeRenderCall> renders = document->renderLog();
    QCOMPARE(renders.constFirst().page, 0);
    for (const leaftest::FakeRenderCall& render : renders) {
        QVERIFY2(render.page < 2, qPrintable(QString::number(render.page)));
    }
}

// While the document is held by work that takes seconds (a render or a search of a huge page), the window
// goes on: a presentation starts and pages, the pointer rests on pages while they scroll and zoom, Page
// Down pages, and searches start and are cancelled, without asking for the document on the GUI thread.
void TestDocumentView::everydayStepsNeverWaitForTheDocument()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), int(vellum::FitToPageWidthMode));
    Settings::instance()->sync();

    FakeDocumentSpec spec;
    for (int page = 1; page <= 60; ++page) {
        FakePageSpec pageSpec = leaftest::pageOfSize(QSizeF(300, 400));
        for (int line = 0; line < 20; ++line) {
            pageSpec.characters +=
                leaftest::makeCharacters(QStringLiteral("word and more words %1").arg(page),
                                         QPointF(20, 20 + 18 * line), QSizeF(10, 12));
        }
        spec.pages << pageSpec;
    }
    spec.documentLock = true;
    auto* document = new FakeDocument(spec);

    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 600), m_dir.filePath(QStringLiteral("held.pdf")), document));
    QTRY_VERIFY(view.allPagesArrived());
    // Held until released, or a minute: a step that waits for it fails instead of hanging.
    document->holdDocumentLock(60000);
    const int asked = document->documentLockAsksOnGuiThread();
    const int textFetches = document->calls(FakeCall::TextCharacters);

    QWidget* viewport = view.viewport();
    const QPoint middle = viewport->rect().center();
    QTest::mouseMove(viewport, middle);
    for (int step = 0; step < 10; ++step) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 150);
        QTest::mouseMove(viewport, middle + QPoint(step, 0));
        QCoreApplication::processEvents();
    }
    for (int step = 0; step < 5; ++step) {
        view.zoomIn();
        QTest::mouseMove(viewport, middle - QPoint(step, 0));
    }
    view.startSearch(QStringLiteral("word"), false, false);
    for (int step = 0; step < 10; ++step) {
        QTest::keyClick(&view, Qt::Key_PageDown);
    }
    view.startPresentation();
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    const auto presentation = std::find_if(windows.begin(), windows.end(), [](QWidget* widget) {
        return qobject_cast<vellum::PresentationView*>(widget) != nullptr;
    });
    QVERIFY(presentation != windows.end());
    qobject_cast<vellum::PresentationView*>(*presentation)->nextPage();
    view.cancelSearch();
    view.startSearch(QStringLiteral("more"), false, false);
    // The text of the page under the pointer is being fetched, in the background.
    QTRY_VERIFY(document->calls(FakeCall::TextCharacters) > textFetches);

    QCOMPARE(document->documentLockAsksOnGuiThread(), asked);
    QVERIFY2(!document->documentLockHeldToItsLimit(), "a step waited for the document");
    document->releaseDocumentLock();
    QSignalSpy finished(&view, &DocumentView::searchFinished);
    QVERIFY(finished.wait(kHangMs));
}

// Qt's raster engine splits large paints across its global thread pool and waits for it; document work
// there, queued behind the document's lock, froze every paint for seconds. With that pool held busy
// throughout, all the view's work on the document still gets done.
void TestDocumentView::documentWorkNeedsNoThreadOfQtsPool()
{
    viewerStore()->setValue(QStringLiteral("documentView/parallelSearchExecution"), true);
    Settings::instance()->sync();

    FakeDocumentSpec spec = wordOnEveryPage(30);
    // The search goes through the pages on a pool, as when the file has changed.
    spec.searchCopies = false;
    auto* document = new FakeDocument(spec);

    const leaftest::GlobalPoolHold hold;
    QVERIFY(hold.holding());
    DocumentView view;
    QVERIFY(openShown(view, QSize(400, 600), m_dir.filePath(QStringLiteral("pool.pdf")), document));

    QTRY_VERIFY(view.allPagesArrived());
    QTRY_VERIFY(document->calls(FakeCall::Render) > 0);
    QTRY_VERIFY(document->calls(FakeCall::Links) > 0);
    view.pageItems().at(0)->prepareTextOrder();
    QTRY_VERIFY(document->calls(FakeCall::TextCharacters) > 0);

    QSignalSpy finished(&view, &DocumentView::searchFinished);
    view.startSearch(QStringLiteral("word"), false, false);
    QVERIFY(finished.wait(kHangMs));
    vellum::SearchModel* model = vellum::SearchModel::instance();
    const QModelIndex row = model->findView(&view);
    QCOMPARE(model->rowCount(row), 30);
    QCOMPARE(model->index(0, 0, row).data(vellum::SearchModel::SurroundingTextRole).toString(), QString());
    QTRY_VERIFY(!model->index(0, 0, row).data(vellum::SearchModel::SurroundingTextRole).toString().isEmpty());
}

// Closing a view waits for none of the work under way on its document, all of it held by the document's
// lock: renders, the background page fetch, the load of a page's links and annotations, a page's text, a
// search through the pages and its scan for text, the texts of a result, and a presentation's renders.
// The work holds the document and ends by itself once the lock is free; what it made goes, and the
// document goes with the last of it, after its pages.
void TestDocumentView::closingWaitsForNoWork()
{
    viewerStore()->setValue(QStringLiteral("documentView/parallelSearchExecution"), true);
    Settings::instance()->sync();

    FakeDocumentSpec spec = wordOnEveryPage(30);
    for (FakePageSpec& pageSpec : spec.pages) {
        pageSpec.annotations.append({QRectF(0.1, 0.1, 0.2, 0.1), QStringLiteral("note")});
    }
    spec.searchCopies = false;
    spec.documentLock = true;
    auto* document = new FakeDocument(spec);

    auto view = std::make_unique<DocumentView>();
    QVERIFY(openShown(*view, QSize(400, 600), m_dir.filePath(QStringLiteral("held.pdf")), document));
    document->holdDocumentLock(20000);
    auto release = qScopeGuard([document] { document->releaseDocumentLock(); });

    view->update();
    QTRY_VERIFY(document->calls(FakeCall::Render) > 0);
    QTRY_VERIFY(document->calls(FakeCall::Links) > 0);
    QTRY_VERIFY(document->calls(FakeCall::MakePage, 8) > 0);
    view->pageItems().at(0)->prepareTextOrder();
    QTRY_VERIFY(document->calls(FakeCall::TextCharacters) > 0);
    view->startSearch(QStringLiteral("word"), false, false);
    QTRY_VERIFY(document->calls(FakeCall::Search) > 0);
    vellum::SearchModel* model = vellum::SearchModel::instance();
    model->insertResults(view.get(), 2, {QRectF(20, 20, 30, 10)});
    model->index(0, 0, model->findView(view.get())).data(vellum::SearchModel::SurroundingTextRole);
    QTRY_VERIFY(document->calls(FakeCall::CachedText) > 0);
    const int renders = document->calls(FakeCall::Render);
    view->startPresentation();
    QTRY_VERIFY(document->calls(FakeCall::Render) > renders);

    view.reset();
    QCOMPARE(FakeDocument::liveCount(), 1);

    release.dismiss();
    document->releaseDocumentLock();
    QTRY_COMPARE(FakeDocument::liveCount(), 0);
    QVERIFY(vellum::WorkerPools::waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(leaftest::FakePage::liveCount(), 0);
    QCOMPARE(FakeDocument::destroyedBeforeTheirPages(), 0);
    QTRY_COMPARE(leaftest::FakeAnnotation::liveCount(), 0);
}

void TestDocumentView::closingARealDocumentIsQuick_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("changeFile");

    QTest::newRow("at once") << 0 << false << false;
    QTest::newRow("after 50 ms") << 50 << false << false;
    QTest::newRow("after 150 ms") << 150 << false << false;
    QTest::newRow("after 500 ms") << 500 << false << false;
    QTest::newRow("searching") << 150 << true << false;
    // The search goes through the view's pages, under the document's lock, once the file has changed.
    QTest::newRow("searching a changed file") << 150 << true << true;
}

// Closing a view returns at once whatever is under way on a real document (renders of pages that take
// long, the page fetch, the loads of links, a search), at any moment after it opened: it waits neither for
// the document's lock nor for any work that needs it. Told without a clock: another thread holds the lock
// while the view closes, so that no render, fetch, load or search through the pages can go on, and lets it
// go once the close has returned, or after kHangMs, which only a close that waits for it runs out.
void TestDocumentView::closingARealDocumentIsQuick()
{
    QFETCH(int, afterMs);
    QFETCH(bool, search);
    QFETCH(bool, changeFile);

    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
    viewerStore()->setValue(QStringLiteral("documentView/scaleMode"), int(vellum::ScaleFactorMode));
    viewerStore()->setValue(QStringLiteral("documentView/scaleFactor"), 4.0);
    Settings::instance()->sync();

    const QString filePath = slowDocument();
    QVERIFY(!filePath.isEmpty());
    auto view = std::make_unique<DocumentView>();
    QVERIFY(openShown(*view, QSize(800, 600), filePath));
    if (changeFile) {
        QVERIFY(leaftest::writeFile(filePath, slowPdf(3)));
    }
    QTest::qWait(afterMs);
    if (search) {
        view->startSearch(QStringLiteral("the"), false, false);
        QTest::qWait(50);
    }
    // Shared with the test, the document outlives the hold on its lock, as it does with work under way.
    const std::shared_ptr<const vellum::Model::Document> document = view->controller()->sharedDocument();
    QMutex* const documentLock = vellum::Model::PdfDocumentTestAccess::lock(*document);
    QVERIFY(documentLock != nullptr);

    {
        // Taken once the render that may hold it now lets it go.
        DocumentLockHolder holder(documentLock, kHangMs);
        view.reset();
        QVERIFY2(!holder.release(), "closing the view waited for the document's lock, or for work that "
                                    "needs it");
    }

    QVERIFY(vellum::WorkerPools::waitForDone(120000));
}

// A copy of the reference manual of the R documentation when it is installed, else slowPdf(); empty on
// failure.
QString TestDocumentView::slowDocument()
{
    const QString filePath = m_dir.filePath(QStringLiteral("slow.pdf"));
    const QString manual = QStringLiteral("/usr/share/R/doc/manual/fullrefman.pdf");
    QFile::remove(filePath);
    const bool written =
        QFile::exists(manual) ? QFile::copy(manual, filePath) : leaftest::writeFile(filePath, slowPdf(400));
    return written ? filePath : QString();
}

void TestDocumentView::pageLabelsWithFirstPage()
{
    DocumentView view;
    QVERIFY(
        DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("five.pdf")), new FakeDocument(5)));

    QSignalSpy pages(&view, &DocumentView::numberOfPagesChanged);
    QSignalSpy current(&view, qOverload<int, bool>(&DocumentView::currentPageChanged));
    view.setFirstPage(3);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(current.size(), 1);
    view.setFirstPage(3);
    QCOMPARE(pages.size(), 1);

    QStringList labels;
    for (int number = 1; number <= 5; ++number) {
        labels << view.pageLabelFromNumber(number);
    }
    QCOMPARE(labels, (QStringList{"i", "ii", "1", "2", "3"}));

    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("2")), 4);
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("ii")), 2);
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("IX")), 9);
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("xiv")), 14);
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("-7")), 7);
    QCOMPARE(view.pageNumberFromLabel(QString()), 0);

    // Numbers below 1 have no Roman form.
    QCOMPARE(view.pageLabelFromNumber(0), QStringLiteral("0"));
    QCOMPARE(view.pageLabelFromNumber(-2), QStringLiteral("-2"));

    // The thumbnails take the new labels, and the strip makes room for them.
    QCOMPARE(view.thumbnailItems().at(1)->label(), QStringLiteral("ii"));
    const QRectF first = view.thumbnailItems().at(0)->sceneBoundingRect();
    QCOMPARE(view.thumbnailItems().at(1)->sceneBoundingRect().top(), first.bottom() + 3.0);

    // Far below a first page beyond 4000, no Roman numeral is tried.
    view.setFirstPage(5000);
    QCOMPARE(view.pageLabelFromNumber(4001), QStringLiteral("-4001"));
    QCOMPARE(view.pageLabelFromNumber(3999), QStringLiteral("mmmcmxcix"));
}

void TestDocumentView::pageLabelsFromDocument()
{
    {
        DocumentView view;
        QVERIFY(view.open(fixture("rich.pdf")));
        QCOMPARE(view.pageLabelFromNumber(1), QStringLiteral("i"));
        QCOMPARE(view.pageLabelFromNumber(2), QStringLiteral("ii"));
        QCOMPARE(view.pageLabelFromNumber(3), QStringLiteral("1"));
        QCOMPARE(view.pageNumberFromLabel(QStringLiteral("ii")), 2);
        QCOMPARE(view.pageNumberFromLabel(QStringLiteral("1")), 3);
        QCOMPARE(view.pageNumberFromLabel(QStringLiteral("II")), 0);
        QCOMPARE(view.thumbnailItems().at(0)->label(), QStringLiteral("i"));
    }

    FakeDocumentSpec spec = pagesOfSizes(
        {QSizeF(612, 792), QSizeF(612, 792), QSizeF(612, 792), QSizeF(612, 792), QSizeF(612, 792)});
    spec.pages[1].label = QStringLiteral("A-1");
    spec.pages[4].label = QStringLiteral("5");

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("labels.pdf")),
                                         new FakeDocument(spec)));
    QCOMPARE(view.pageLabelFromNumber(2), QStringLiteral("A-1"));
    QCOMPARE(view.pageLabelFromNumber(5), QStringLiteral("5"));
    QCOMPARE(view.pageLabelFromNumber(1), QStringLiteral("1"));
    QCOMPARE(view.pageLabelFromNumber(6), QStringLiteral("6"));
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("A-1")), 2);
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("4")), 4);
    QCOMPARE(view.pageNumberFromLabel(QStringLiteral("x")), 0);

    // A label asked for by the user counts on a far page of a long document that has not arrived yet.
    FakeDocumentSpec longSpec;
    longSpec.pages = QList<FakePageSpec>(30);
    longSpec.pages[19].label = QStringLiteral("B-2");
    DocumentView longView;
    QVERIFY(DocumentViewTestAccess::open(longView, m_dir.filePath(QStringLiteral("long-labels.pdf")),
                                         new FakeDocument(longSpec)));
    QVERIFY(!longView.allPagesArrived());
    QCOMPARE(longView.pageNumberFromLabel(QStringLiteral("B-2")), 20);
}

void TestDocumentView::pageLabelsWithoutGroupSeparator()
{
    DocumentView view;
    view.setLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(view.defaultPageLabelFromNumber(1234), QStringLiteral("1234"));
    QCOMPARE(view.pageLabelFromNumber(12345), QStringLiteral("12345"));
}

void TestDocumentView::title_data()
{
    QTest::addColumn<QString>("titleProperty");
    QTest::addColumn<bool>("documentTitleAsTabTitle");
    QTest::addColumn<QString>("expected");

    QTest::newRow("title property") << QStringLiteral("Annual report") << true
                                    << QStringLiteral("Annual report");
    QTest::newRow("empty title property") << QString() << true << QStringLiteral("report.final");
    QTest::newRow("setting off") << QStringLiteral("Annual report") << false
                                 << QStringLiteral("report.final");
}

void TestDocumentView::title()
{
    QFETCH(QString, titleProperty);
    QFETCH(bool, documentTitleAsTabTitle);
    QFETCH(QString, expected);

    Settings::instance()->mainWindow().setDocumentTitleAsTabTitle(documentTitleAsTabTitle);

    FakeDocumentSpec spec = pagesOfSizes({QSizeF(612, 792)});
    spec.properties = {{QStringLiteral("Author"), QStringLiteral("Somebody")},
                       {QStringLiteral("Title"), titleProperty},
                       {QStringLiteral("Title"), QStringLiteral("second title is never used")}};

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("report.final.pdf")),
                                         new FakeDocument(spec)));
    QCOMPARE(view.title(), expected);

    if (documentTitleAsTabTitle) {
        DocumentView rich;
        QVERIFY(rich.open(fixture("rich.pdf")));
        QCOMPARE(rich.title(), QStringLiteral("Leaf rich fixture"));
    }
}

void TestDocumentView::fileSizeProperty_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
    QTest::newRow("2048") << qint64(2048) << QStringLiteral("2048 B");
    QTest::newRow("2049") << qint64(2049) << QStringLiteral("2 kB");
    QTest::newRow("2049 kB less one") << qint64(2049 * 1024 - 1) << QStringLiteral("2048 kB");
    QTest::newRow("2049 kB") << qint64(2049 * 1024) << QStringLiteral("2 MB");
    QTest::newRow("5 MB") << qint64(5242880) << QStringLiteral("5 MB");
    QTest::newRow("2049 MB") << qint64(2049) * 1024 * 1024 << QStringLiteral("2 GB");
}

void TestDocumentView::fileSizeProperty()
{
    QFETCH(qint64, size);
    QFETCH(QString, expected);

    const QString filePath = m_dir.filePath(QStringLiteral("sized.pdf"));
    {
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size)); // sparse
    }

    FakeDocumentSpec spec = pagesOfSizes({QSizeF(612, 792)});
    spec.properties = {{QStringLiteral("Producer"), QStringLiteral("test")}};

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, filePath, new FakeDocument(spec)));

    const QAbstractItemModel* model = view.propertiesModel();
    QVERIFY(model != nullptr);
    QCOMPARE(model->rowCount(), 7);
    QCOMPARE(model->columnCount(), 2);

    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) {
        names << model->index(row, 0).data().toString();
    }
    QCOMPARE(names, (QStringList{"Producer", "File path", "File size", "File created", "File last modified",
                                 "File owner", "File group"}));
    QCOMPARE(model->index(1, 1).data().toString(), QFileInfo(filePath).absoluteFilePath());
    QCOMPARE(model->index(2, 1).data().toString(), expected);
    QCOMPARE(model->index(3, 1).data().toString(), QFileInfo(filePath).birthTime().toString(Qt::TextDate));
    QCOMPARE(model->index(4, 1).data().toString(), QFileInfo(filePath).lastModified().toString(Qt::TextDate));

    QFile::remove(filePath);
}

void TestDocumentView::pageLinks()
{
    DocumentView view;
    view.resize(800, 600);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    SignalLog log(&view);

    // A middle click only asks for a new tab.
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(bool, true), Q_ARG(int, 5),
                                      Q_ARG(qreal, qQNaN()), Q_ARG(qreal, qQNaN())));
    QCOMPARE(log.entries(), QStringList{QStringLiteral("linkClicked 5")});
    QCOMPARE(view.currentPage(), 1);

    log.clear();
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(bool, false), Q_ARG(int, 5),
                                      Q_ARG(qreal, 0.0), Q_ARG(qreal, 0.1)));
    QCOMPARE(view.currentPage(), 5);
    QCOMPARE(log.entries(), (QStringList{"canJumpChanged 1 0", "currentPageChanged 5 1"}));

    // The spot of the page lands at the viewport's top-left corner.
    const PageItem* item = view.pageItems().at(4);
    const QRectF rect = item->fullBoundingRect().translated(item->pos());
    QCOMPARE(view.mapToScene(QPoint(0, 0)).y(), std::floor(rect.top() + 0.1 * rect.height()));

    // A link to a page the document does not have goes nowhere.
    log.clear();
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(bool, false), Q_ARG(int, 13),
                                      Q_ARG(qreal, 0.0), Q_ARG(qreal, 0.0)));
    QCOMPARE(view.currentPage(), 5);
    QVERIFY(log.entries().isEmpty());
}

void TestDocumentView::fileLinks()
{
    const QString filePath = m_dir.filePath(QStringLiteral("docs/book.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(filePath).path()));

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, filePath, new FakeDocument(1)));
    SignalLog log(&view);

    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(bool, false),
                                      Q_ARG(QString, QStringLiteral("chapter2.pdf")), Q_ARG(int, 3)));
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(bool, true),
                                      Q_ARG(QString, QStringLiteral("/tmp/x.pdf")), Q_ARG(int, 1)));
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(bool, false),
                                      Q_ARG(QString, QStringLiteral("../other/c.pdf")), Q_ARG(int, 2)));

    const QString folder = QFileInfo(filePath).path();
    QCOMPARE(log.entries(), (QStringList{QStringLiteral("linkClicked 0 %1/chapter2.pdf 3").arg(folder),
                                         QStringLiteral("linkClicked 1 /tmp/x.pdf 1"),
                                         QStringLiteral("linkClicked 0 %1/../other/c.pdf 2").arg(folder)}));
    QCOMPARE(view.currentPage(), 1);
}

void TestDocumentView::urlLinks_data()
{
    QTest::addColumn<bool>("openUrl");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened");  // empty: refused with the information box
    QTest::addColumn<QString>("message"); // the refusal's reason

    const QString folder = m_dir.filePath(QStringLiteral("docs"));
    const QString disabled = QStringLiteral("Opening URL is disabled in the settings.");
    const QString program = QStringLiteral("The link '%1' was not opened: it could start a program.");
    QTest::newRow("off") << false << QStringLiteral("https://example.com/") << QString() << disabled;
    QTest::newRow("web address") << true << QStringLiteral("https://example.com/leaf?q=1&x=2")
                                 << QStringLiteral("https://example.com/leaf?q=1&x=2") << QString();
    QTest::newRow("mail address") << true << QStringLiteral("mailto:someone@example.com")
                                  << QStringLiteral("mailto:someone@example.com") << QString();
    QTest::newRow("relative document")
        << true << QStringLiteral("notes.html") << folder + "/notes.html" << QString();
    QTest::newRow("relative with space")
        << true << QStringLiteral("my notes.txt") << folder + "/my notes.txt" << QString();
    QTest::newRow("absolute document") << true << m_dir.filePath(QStringLiteral("elsewhere/notes.txt"))
                                       << m_dir.filePath(QStringLiteral("elsewhere/notes.txt")) << QString();
    QTest::newRow("relative executable")
        << true << QStringLiteral("run.sh") << QString() << program.arg(QStringLiteral("run.sh"));
    const QString runUrl = QUrl::fromLocalFile(folder + "/run.sh").toString();
    QTest::newRow("file url to executable")
        << true << runUrl << QString() << program.arg(vellum::LinkText::elided(runUrl));
    QTest::newRow("launcher entry") << true << QStringLiteral("tool.desktop") << QString()
                                    << program.arg(QStringLiteral("tool.desktop"));
    QTest::newRow("application bundle") << true << folder + "/Calc.app" << QString()
                                        << program.arg(vellum::LinkText::elided(folder + "/Calc.app"));
    QTest::newRow("missing document")
        << true << QStringLiteral("gone.html") << QString()
        << QStringLiteral("The link 'gone.html' was not opened: the file does not exist.");
    QTest::newRow("foreign host") << true << QStringLiteral("file://other.example/notes.html") << QString()
                                  << QStringLiteral("The link 'file://other.example/notes.html' was not "
                                                    "opened: its address is not valid.");
}

void TestDocumentView::urlLinks()
{
    QFETCH(bool, openUrl);
    QFETCH(QString, url);
    QFETCH(QString, opened);
    QFETCH(QString, message);

    const QString folder = m_dir.filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Calc.app")));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("elsewhere"))));
    for (const QString& path :
         {folder + QStringLiteral("/notes.html"), folder + QStringLiteral("/my notes.txt"),
          folder + QStringLiteral("/tool.desktop"), m_dir.filePath(QStringLiteral("elsewhere/notes.txt"))}) {
        QVERIFY(leaftest::writeFile(path, "text\n"));
    }
    {
        QFile script(folder + QStringLiteral("/run.sh"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }

    Settings::instance()->documentView().setOpenUrl(openUrl);

    QList<QUrl> handled;
    DocumentView::setUrlHandler([&handled](const QUrl& url) {
        handled << url;
        return true;
    });
    MessageLog messages;

    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, folder + QStringLiteral("/book.pdf"), new FakeDocument(1)));
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(QString, url)));

    DocumentView::setUrlHandler({});

    if (opened.isEmpty()) {
        QVERIFY(handled.isEmpty());
        QCOMPARE(messages.m_messages, QStringList{QStringLiteral("Information: ") + message});
    } else {
        QVERIFY(messages.m_messages.isEmpty());
        QCOMPARE(handled.size(), 1);
        const QUrl& url = handled.constFirst();
        QCOMPARE(url.isLocalFile() ? url.toLocalFile() : url.toString(), opened);
    }
}

// The desktop's opener may refuse a link (no handler, an address too long to pass on); the user is told.
void TestDocumentView::failedOpenIsReported()
{
    Settings::instance()->documentView().setOpenUrl(true);
    DocumentView::setUrlHandler([](const QUrl&) { return false; });
    QStringList messages;
    NativeMessageBox::setPresenter(
        [&messages](NativeMessageBox::Kind kind, const QString& title, const QString& text) {
            QCOMPARE(kind, NativeMessageBox::Kind::Warning);
            messages << title + QStringLiteral(": ") + text;
        });

    DocumentView view;
    QVERIFY(
        DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("book.pdf")), new FakeDocument(1)));
    const QString url = QStringLiteral("https://example.com/") + QString(1 << 20, QLatin1Char('a'));
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesLinkClicked", Q_ARG(QString, url)));

    DocumentView::setUrlHandler({});
    NativeMessageBox::setPresenter({});

    QCOMPARE(messages,
             QStringList{QStringLiteral("Warning: Could not open '%1'.").arg(vellum::LinkText::elided(url))});
    QVERIFY(messages.constFirst().size() < 400);
}

// Links of a hostile document, clicked with opening URLs on: nothing that could start a program reaches
// the desktop, whatever form its address takes, and ordinary links keep working.
void TestDocumentView::hostileLinks_data()
{
    QTest::addColumn<QByteArray>("action"); // %T: the target, written as a PDF string
    QTest::addColumn<QString>("target");    // %D: the document's folder
    QTest::addColumn<QString>("opened");    // what reaches the opener: a local path or a URL
    QTest::addColumn<QString>("message");   // the refusal, %1 the target as shown
    QTest::addColumn<QString>("signal");    // a link into another file

    const QByteArray uri = "<< /S /URI /URI %T >>";
    const QByteArray launch = "<< /S /Launch /F %T >>";
    const QString program = QStringLiteral("The link '%1' was not opened: it could start a program.");
    const QString invalid = QStringLiteral("The link '%1' was not opened: its address is not valid.");
    QTest::newRow("executable behind localhost")
        << uri << "file://localhost%D/evil.sh" << QString() << program << QString();
    QTest::newRow("encoded NUL after an executable")
        << uri << "file://%D/evil.sh%00" << QString() << invalid << QString();
    QTest::newRow("encoded NUL after a launcher")
        << uri << "file://%D/evil.desktop%00" << QString() << invalid << QString();
    QTest::newRow("launch of a bundle with a trailing slash")
        << launch << "Evil.app/" << QString() << program << QString();
    QTest::newRow("launcher without its suffix")
        << uri << "file://%D/launcher" << QString() << program << QString();
    QTest::newRow("web address") << uri << "https://example.com/leaf"
                                 << "https://example.com/leaf" << QString() << QString();
    QTest::newRow("local document") << uri << "notes.html"
                                    << "%D/notes.html" << QString() << QString();
    QTest::newRow("launch of a local document") << launch << "notes.html"
                                                << "%D/notes.html" << QString() << QString();
    QTest::newRow("another PDF file") << QByteArray("<< /S /GoToR /F %T /D [0 /Fit] >>") << "other.pdf"
                                      << QString() << QString() << "linkClicked 0 %D/other.pdf 1";
}

void TestDocumentView::hostileLinks()
{
    QFETCH(QByteArray, action);
    QFETCH(QString, target);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    QFETCH(QString, signal);

    const QString folder = QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/hostile");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Evil.app")));
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nName=Viewer\nExec=sh -c true\n";
    QVERIFY(leaftest::writeFile(folder + QStringLiteral("/evil.sh"), "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/evil.sh"),
                                  QFile::permissions(folder + QStringLiteral("/evil.sh")) |
                                      QFileDevice::ExeOwner));
    QVERIFY(leaftest::writeFile(folder + QStringLiteral("/evil.desktop"), launcher));
    QVERIFY(leaftest::writeFile(folder + QStringLiteral("/launcher"), launcher));
    QVERIFY(leaftest::writeFile(folder + QStringLiteral("/notes.html"), "<html></html>\n"));

    target.replace(QStringLiteral("%D"), folder);
    action.replace("%T", leaftest::pdfString(target));
    const QString filePath = folder + QStringLiteral("/links.pdf");
    QVERIFY(leaftest::writeFile(filePath, pdfWithLinks({action})));

    Settings::instance()->documentView().setOpenUrl(true);
    QList<QUrl> handled;
    DocumentView::setUrlHandler([&handled](const QUrl& url) {
        handled << url;
        return true;
    });
    MessageLog messages;

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), filePath));
    SignalLog log(&view);
    QTRY_VERIFY(vellum::ItemsTestAccess::loadAdopted(*view.pageItems().at(0)));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, linkPos(view, 0));

    DocumentView::setUrlHandler({});

    opened.replace(QStringLiteral("%D"), folder);
    QCOMPARE(handled.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty()) {
        const QUrl& url = handled.constFirst();
        QCOMPARE(url.isLocalFile() ? url.toLocalFile() : url.toString(), opened);
    }
    QCOMPARE(messages.m_messages, message.isEmpty()
                                      ? QStringList()
                                      : QStringList{QStringLiteral("Information: ") +
                                                    message.arg(vellum::LinkText::elided(target))});
    signal.replace(QStringLiteral("%D"), folder);
    QCOMPARE(log.entries(), signal.isEmpty() ? QStringList() : QStringList{signal});
}

// Hovering a link shows a bounded tooltip, whatever the length of the address: before, the whole
// address became the tooltip and a hover cost seconds per MiB.
void TestDocumentView::hoverOverAHugeLinkIsQuick()
{
    const QString huge = QStringLiteral("https://example.com/") + QString(4 << 20, QLatin1Char('a')) +
                         QStringLiteral("/end.html");
    const QString filePath = m_dir.filePath(QStringLiteral("huge-link.pdf"));
    QVERIFY(leaftest::writeFile(filePath,
                                pdfWithLinks({"<< /S /URI /URI (https://example.com/leaf) >>",
                                              "<< /S /URI /URI " + leaftest::pdfString(huge) + " >>"})));

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), filePath));
    QTRY_VERIFY_WITH_TIMEOUT(vellum::ItemsTestAccess::loadAdopted(*view.pageItems().at(0)), kHangMs);

    // The tooltip exists once the ordinary link was hovered; what follows is the cost of the huge one. On
    // this thread's CPU clock, which the machine's other work does not advance, against two costs of the
    // same build on the same core: a hover over the ordinary link, and one conversion of the whole address.
    const auto cpuNanoseconds = [](const std::function<void()>& work) {
        const leaftest::ThreadCpuTimer timer;
        work();
        return timer.nsecsElapsed();
    };
    QTest::mouseMove(view.viewport(), linkPos(view, 0));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Open 'https://example.com/leaf'."));
    const qint64 hugeHover = cpuNanoseconds([&] { QTest::mouseMove(view.viewport(), linkPos(view, 1)); });
    const QString hugeTip = QToolTip::text();
    const qint64 ordinaryHover = cpuNanoseconds([&] { QTest::mouseMove(view.viewport(), linkPos(view, 0)); });
    QCOMPARE(QToolTip::text(), QStringLiteral("Open 'https://example.com/leaf'."));
    qint64 converted = 0;
    const qint64 conversion = cpuNanoseconds([&] { converted = huge.toUtf8().size(); });
    QCOMPARE(converted, huge.size());

    qInfo("hover over a link of 4 MiB: %lld us of CPU time, over a short one %lld us; the address converted "
          "in %lld us",
          hugeHover / 1000, ordinaryHover / 1000, conversion / 1000);
    // Before, the tooltip laid out the whole address: hundreds of conversions' worth.
    QVERIFY2(hugeHover <= 2 * ordinaryHover + conversion,
             qPrintable(QStringLiteral("%1 us").arg(hugeHover / 1000)));
    QCOMPARE(hugeTip, QStringLiteral("Open '%1'.").arg(vellum::LinkText::elided(huge)));
    QToolTip::hideText();
}

void TestDocumentView::sourceEditor_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QStringList>("command"); // program, then arguments; empty: an information box
    QTest::addColumn<QString>("message");

    const QString folder = m_dir.filePath(QStringLiteral("docs"));
    QTest::newRow("not set") << QString() << QStringLiteral("main.tex") << true << QStringList()
                             << QStringLiteral("Information: The source editor has not been set.");
    QTest::newRow("one argument") << QStringLiteral("editor %1:%2:%3") << QStringLiteral("main.tex") << true
                                  << QStringList{QStringLiteral("editor"), folder + "/main.tex:12:3"}
                                  << QString();
    QTest::newRow("quoted program and spaces")
        << QStringLiteral("\"/opt/my editor/bin\" --line %2 --column=%3 \"%1\"")
        << QStringLiteral("my main.tex") << true
        << QStringList{QStringLiteral("/opt/my editor/bin"), QStringLiteral("--line"), QStringLiteral("12"),
                       QStringLiteral("--column=3"), folder + "/my main.tex"}
        << QString();
    QTest::newRow("placeholders in the file name stay")
        << QStringLiteral("editor %1 %2") << QStringLiteral("a%2b;rm -rf x.tex") << true
        << QStringList{QStringLiteral("editor"), folder + "/a%2b;rm -rf x.tex", QStringLiteral("12")}
        << QString();
    QTest::newRow("start fails") << QStringLiteral("editor %1") << QStringLiteral("main.tex") << false
                                 << QStringList{QStringLiteral("editor"), folder + "/main.tex"}
                                 << QStringLiteral("Information: The source editor could not be started.");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("main.tex") << true
                                 << QStringList()
                                 << QStringLiteral("Information: The source editor could not be started.");
}

void TestDocumentView::sourceEditor()
{
    QFETCH(QString, editor);
    QFETCH(QString, fileName);
    QFETCH(bool, starts);
    QFETCH(QStringList, command);
    QFETCH(QString, message);

    Settings::instance()->documentView().setSourceEditor(editor);

    QList<QStringList> started;
    DocumentView::setProcessStarter([&](const QString& program, const QStringList& arguments) {
        started << (QStringList{program} + arguments);
        return starts;
    });
    MessageLog messages;

    const QString folder = m_dir.filePath(QStringLiteral("docs"));
    QVERIFY(QDir().mkpath(folder));
    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, folder + QStringLiteral("/book.pdf"), new FakeDocument(1)));
    DocumentViewTestAccess::openInSourceEditor(view, fileName, 12, 3);

    DocumentView::setProcessStarter({});

    QCOMPARE(started, command.isEmpty() ? QList<QStringList>() : QList<QStringList>{command});
    QCOMPARE(messages.m_messages, message.isEmpty() ? QStringList() : QStringList{message});

    // A page item's request has no source position to open.
    messages.m_messages.clear();
    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesOpenInSourceEditor", Q_ARG(int, 1),
                                      Q_ARG(QPointF, QPointF(10, 10))));
    QVERIFY(messages.m_messages.isEmpty());
}

void TestDocumentView::clickedLinksReachTheView()
{
    viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);

    QList<QUrl> handled;
    DocumentView::setUrlHandler([&handled](const QUrl& url) {
        handled << url;
        return true;
    });
    MessageLog messages;

    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 900), fixture("rich.pdf")));
    SignalLog log(&view);

    // The centre of a link box of page 1, in the viewport; the links are known once the page is painted.
    const auto clickLink = [&view](const QRectF& normalized) {
        const PageItem* item = view.pageItems().at(0);
        const QPointF itemPos(normalized.center().x() * item->fullBoundingRect().width(),
                              normalized.center().y() * item->fullBoundingRect().height());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.mapFromScene(item->mapToScene(itemPos)));
    };

    // Another file, resolved against the document's folder.
    const QRectF otherFile(0.1176, 0.2803, 0.3726, 0.0253);
    QTRY_VERIFY(vellum::ItemsTestAccess::loadAdopted(*view.pageItems().at(0)));
    clickLink(otherFile);
    QCOMPARE(log.entries(),
             QStringList{QStringLiteral("linkClicked 0 %1 5").arg(fixture("text-12pages.pdf"))});

    // A web address, with opening URLs off and then on.
    clickLink(QRectF(0.1176, 0.2045, 0.3726, 0.0253));
    QCOMPARE(messages.m_messages,
             QStringList{QStringLiteral("Information: Opening URL is disabled in the settings.")});
    Settings::instance()->documentView().setOpenUrl(true);
    clickLink(QRectF(0.1176, 0.2045, 0.3726, 0.0253));
    QCOMPARE(handled, QList<QUrl>{QUrl(QStringLiteral("https://example.com/leaf?q=1&x=2"))});

    // A page of this document.
    clickLink(QRectF(0.1176, 0.1667, 0.3726, 0.0253));
    QCOMPARE(view.currentPage(), 3);

    DocumentView::setUrlHandler({});
}

void TestDocumentView::clickedThumbnailJumps()
{
    DocumentView view;
    QVERIFY(view.open(fixture("text-12pages.pdf")));

    QGraphicsView thumbnails(view.thumbnailsScene());
    thumbnails.resize(200, 600);
    thumbnails.show();
    QVERIFY(QTest::qWaitForWindowExposed(&thumbnails));

    const ThumbnailItem* second = view.thumbnailItems().at(1);
    thumbnails.ensureVisible(second);
    QTest::mouseClick(thumbnails.viewport(), Qt::LeftButton, Qt::NoModifier,
                      thumbnails.mapFromScene(second->sceneBoundingRect().center()));
    QCOMPARE(view.currentPage(), 2);

    // A middle click asks for a new tab.
    QSignalSpy newTab(&view, qOverload<int>(&DocumentView::linkClicked));
    QTest::mouseClick(thumbnails.viewport(), Qt::MiddleButton, Qt::NoModifier,
                      thumbnails.mapFromScene(view.thumbnailItems().at(0)->sceneBoundingRect().center()));
    QCOMPARE(newTab.size(), 1);
    QCOMPARE(newTab.at(0).at(0).toInt(), 1);
    QCOMPARE(view.currentPage(), 2);
}

void TestDocumentView::newPageItemsTakeTheRubberBandMode()
{
    DocumentView view;
    DocumentViewTestAccess::setRubberBandMode(view, vellum::CopyToClipboardMode);
    QVERIFY(view.open(fixture("text-12pages.pdf")));
    for (PageItem* item : view.pageItems()) {
        QCOMPARE(vellum::ItemsTestAccess::rubberBandMode(*item), vellum::CopyToClipboardMode);
    }
}

void TestDocumentView::wasModifiedByPages()
{
    DocumentView view;
    QVERIFY(DocumentViewTestAccess::open(view, m_dir.filePath(QStringLiteral("m.pdf")), new FakeDocument(2)));
    QSignalSpy modified(&view, &DocumentView::documentModified);

    QVERIFY(QMetaObject::invokeMethod(&view, "onPagesWasModified"));
    QCOMPARE(modified.size(), 1);
    QVERIFY(view.wasModified());
}

void TestDocumentView::destructionWithRendersInFlight()
{
    FakeDocumentSpec spec = pagesOfSizes(QList<QSizeF>(12, QSizeF(612, 792)));
    spec.renderDelayMs = 30;
    auto* document = new FakeDocument(spec);

    {
        viewerStore()->setValue(QStringLiteral("documentView/continuousMode"), true);
        DocumentView view;
        QVERIFY(openShown(view, QSize(600, 2000), m_dir.filePath(QStringLiteral("slow.pdf")), document));
        QTRY_VERIFY(document->calls(leaftest::FakeCall::Render) > 0);
    }

    // Items, pages and the document are all gone, the pages before their document, once the renders that
    // held them have stopped.
    QTRY_COMPARE(FakeDocument::liveCount(), 0);
    QCOMPARE(leaftest::FakePage::liveCount(), 0);
    QCOMPARE(FakeDocument::destroyedBeforeTheirPages(), 0);
}

void TestDocumentView::screenshotShowsRenderedText()
{
    DocumentView view;
    QVERIFY(openShown(view, QSize(700, 500), fixture("text-12pages.pdf")));

    const PageItem* item = view.pageItems().at(0);
    const QRect page = view.mapFromScene(item->sceneBoundingRect()).boundingRect();

    // Text rows of the first page (its header and prose) in viewport pixels.
    const QRect text = QRect(page.left() + 72, page.top() + 60, 360, 240) & view.viewport()->rect();

    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT((image = view.viewport()->grab().toImage(), darkPixels(image, text) > 500),
                             20000);

    // Paper on the page outside the text, the view's background beside it.
    QCOMPARE(image.pixelColor(page.left() + 20, page.top() + 20), QColor(Qt::white));
    QVERIFY(page.left() > 4);
    QCOMPARE(image.pixelColor(page.left() / 2, page.top() + 100), QColor(240, 240, 240));
    QCOMPARE(image.pixelColor(page.right() + 3, page.top() + 100), QColor(240, 240, 240));

    QVERIFY(leaftest::saveScreenshot(image, QStringLiteral("documentview-screenshot.png")));
}

int main(int argc, char** argv)
{
    // One point is one pixel at scale 1.
    qputenv("QT_FONT_DPI", "72");
    QApplication app(argc, argv);
    TestDocumentView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentview.moc"
