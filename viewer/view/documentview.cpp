/*
 * Builds the paged view of one DocumentController's document and keeps its scene in step with the
 * display state. The constructor creates the scene and the helpers: thumbnails, links, highlight,
 * search, results, models, selection and input. Each helper holds references to the controller,
 * the page-item list or the view. prepareScene gives every page item its render parameters and
 * lays the items out in the scene; prepareView then shows the current row, narrows the view's
 * scene rect in non-continuous mode and scrolls to a spot given as fractions of a page, which
 * saveLeftAndTop measures. prepareScene must run before prepareView, since the scroll values come
 * from the item positions it sets. deleteItems aborts every render before it deletes any item.
 */
#include "documentview.h"

#include "items/pageitem.h"
#include "items/pageitemevents.h"
#include "model/document.h"
#include "model/page.h"
#include "settings/settings.h"
#include "settings/shortcuthandler.h"
#include "view/documentlayout.h"
#include "view/documentmodels.h"
#include "view/documentsearch.h"
#include "view/documentselection.h"
#include "view/linkhandler.h"
#include "view/pagefit.h"
#include "view/pagehighlight.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"
#include "view/viewinput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <limits>

namespace vellum {

namespace {

// Thin 8-pixel scroll bars on a transparent track; the arrow buttons and page areas get zero size,
// and the handle keeps at least 36 pixels.
const char* const kScrollBarStyleSheet =
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
    "QScrollBar::handle:vertical { background: rgba(120, 120, 120, 120); border-radius: 4px; "
    "min-height: 36px; }"
    "QScrollBar::handle:vertical:hover { background: rgba(90, 90, 90, 170); }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, QScrollBar::add-page:vertical, "
    "QScrollBar::sub-page:vertical { background: transparent; border: none; height: 0; }"
    "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }"
    "QScrollBar::handle:horizontal { background: rgba(120, 120, 120, 120); border-radius: 4px; "
    "min-width: 36px; }"
    "QScrollBar::handle:horizontal:hover { background: rgba(90, 90, 90, 170); }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal, QScrollBar::add-page:horizontal, "
    "QScrollBar::sub-page:horizontal { background: transparent; border: none; width: 0; }";

// Long documents are prepared in slices while their view is still hidden, so the application keeps
// answering; shorter ones are quick enough in one go.
constexpr int kPreparationSlicePages = 64;
// A document counts as long from 500 pages; then, after every 64th page made, events run for at
// most 5 ms. With 1000 pages that happens 15 times, at pages 64 through 960.
constexpr int kPreparationSliceMinimumPages = 500;
constexpr int kPreparationSliceMilliseconds = 5;

// A function-local static, so the hook exists on first use; while it is empty the real dialog is
// shown.
DocumentView::PasswordPrompt& passwordPrompt()
{
    static DocumentView::PasswordPrompt prompt;
    return prompt;
}

} // namespace

Settings* DocumentView::s_settings = nullptr;
ShortcutHandler* DocumentView::s_shortcutHandler = nullptr;
SearchModel* DocumentView::s_searchModel = nullptr;

DocumentView::PasswordPrompt DocumentView::setPasswordPrompt(PasswordPrompt prompt)
{
    // Hands back the previous prompt, so a test can put it back afterwards.
    return std::exchange(passwordPrompt(), std::move(prompt));
}

QString DocumentView::promptForPassword(const QString& title, const QString& label)
{
    // A set hook replaces the dialog completely.
    if (passwordPrompt()) {
        return passwordPrompt()(this, title, label);
    }
    // A cancelled dialog answers an empty text, which is tried like any other.
    return QInputDialog::getText(this, title, label, QLineEdit::Password, QString());
}

DocumentView::DocumentView(QWidget* parent)
    : QGraphicsView(parent), m_controller(std::make_unique<DocumentController>())
{
    // Recorded so that event() can notice when the ratio changes and lay out again.
    m_devicePixelRatio = devicePixelRatio();

    // Shared by every view; the first view constructed fills them in.
    if (s_settings == nullptr) {
        s_settings = Settings::instance();
    }
    if (s_shortcutHandler == nullptr) {
        s_shortcutHandler = ShortcutHandler::instance();
    }
    if (s_searchModel == nullptr) {
        s_searchModel = SearchModel::instance();
    }

    // Both scenes go without Qt's spatial index: laying out thousands of items rebuilds it on every
    // geometry change (a fifth of opening a long document), while a paint scans them in microseconds.
    setScene(new QGraphicsScene(this));
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    connectPageEvents();

    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);
    setDragMode(QGraphicsView::ScrollHandDrag);

    setStyleSheet(QLatin1String(kScrollBarStyleSheet));

    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setAttribute(Qt::WA_MouseTracking);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &DocumentView::onVerticalScrollBarValueChanged);

    // The view serves as the strip's Host, which asks it for baseRenderParam().
    m_thumbnails = new ThumbnailStrip(static_cast<ThumbnailStrip::Host&>(*this), *m_controller, this, this);
    connect(m_thumbnails, &ThumbnailStrip::linkClicked, this,
            qOverload<bool, int, qreal, qreal>(&DocumentView::onPagesLinkClicked));

    m_links = new LinkHandler(*m_controller, this);
    connect(m_links, &LinkHandler::jumpRequested, this,
            [this](int page, qreal left, qreal top) { jumpToPage(page, true, left, top); });
    connect(m_links, &LinkHandler::pageInNewTabRequested, this, qOverload<int>(&DocumentView::linkClicked));
    connect(m_links, &LinkHandler::fileRequested, this,
            qOverload<bool, const QString&, int>(&DocumentView::linkClicked));

    m_highlight = new PageHighlight(this);
    connect(m_highlight, &PageHighlight::timedOut, this, &DocumentView::onTemporaryHighlightTimeout);

    m_search = new DocumentSearch(this);
    connect(m_search, &DocumentSearch::resultsReady, this, &DocumentView::onSearchTaskResultsReady);
    connect(m_search, &DocumentSearch::progressChanged, this, &DocumentView::onSearchTaskProgressChanged);
    connect(m_search, &DocumentSearch::finished, this, &DocumentView::searchFinished);
    // The results keep references to the search, the controller, the page-item list and the
    // thumbnails made above.
    m_results = std::make_unique<SearchResults>(this, static_cast<SearchResults::Host&>(*this), *m_search,
                                                *m_controller, m_pageItems, *m_thumbnails);

    m_models = std::make_unique<DocumentModels>(*m_controller, static_cast<const OutlinePages&>(*this), this);
    m_selection = std::make_unique<DocumentSelection>(*this, m_pageItems);
    // These fallbacks call QGraphicsView's handlers by qualified name, which skips the virtual
    // overrides that forward to ViewInput. An event ViewInput does not take therefore gets the
    // default behaviour instead of coming back to ViewInput.
    m_input = std::make_unique<ViewInput>(
        *this, static_cast<ViewInput::Host&>(*this), m_pageItems, m_display, *m_selection,
        ViewInput::Defaults{[this](QKeyEvent* event) { QGraphicsView::keyPressEvent(event); },
                            [this](QWheelEvent* event) { QGraphicsView::wheelEvent(event); },
                            [this](QMouseEvent* event) { QGraphicsView::mousePressEvent(event); },
                            [this](QMouseEvent* event) { QGraphicsView::mouseMoveEvent(event); },
                            [this](QMouseEvent* event) { QGraphicsView::mouseReleaseEvent(event); },
                            [this](QContextMenuEvent* event) {
                                QGraphicsView::contextMenuEvent(event);
                            }});

    // Goes through promptForPassword, so a test's hook also answers the controller's prompts.
    m_controller->setPasswordPrompt(
        [this](const QString& title, const QString& label) { return promptForPassword(title, label); });
    // Detached again in the destructor before the controller closes.
    m_controller->setPendingWrites(&m_pendingWrites);
    connect(m_controller.get(), &DocumentController::documentAboutToChange, this,
            &DocumentView::onDocumentAboutToChange);
    connect(m_controller.get(), &DocumentController::documentChanged, this, &DocumentView::onDocumentChanged);
    connect(m_controller.get(), &DocumentController::pagesArrived, this, &DocumentView::onPagesArrived);
    connect(m_controller.get(), &DocumentController::snapshotTaken, this, &DocumentView::snapshotTaken);

    // Every change that moves or re-renders pages restarts the wait, so prefetching runs once the state
    // has been quiet for the interval.
    m_prefetchTimer = new QTimer(this);
    m_prefetchTimer->setInterval(s_settings->documentView().prefetchTimeout());
    m_prefetchTimer->setSingleShot(true);
    connect(this, &DocumentView::currentPageChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &DocumentView::layoutModeChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &DocumentView::scaleModeChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &DocumentView::scaleFactorChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &DocumentView::rotationChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(this, &DocumentView::renderFlagsChanged, m_prefetchTimer, qOverload<>(&QTimer::start));
    connect(m_prefetchTimer, &QTimer::timeout, this, &DocumentView::onPrefetchTimeout);

    m_textPrewarmTimer = new QTimer(this);
    // Prewarming waits until the current page has stayed the same for 150 ms; only page changes
    // restart this timer.
    m_textPrewarmTimer->setInterval(150);
    m_textPrewarmTimer->setSingleShot(true);
    connect(this, &DocumentView::currentPageChanged, m_textPrewarmTimer, qOverload<>(&QTimer::start));
    connect(m_textPrewarmTimer, &QTimer::timeout, this, &DocumentView::onTextPrewarmTimeout);

    // Assigned after ViewInput took its reference to m_display; the reference stays valid because
    // it names the member, not the value.
    m_display = DisplayState::fromSettings(s_settings->documentView());
}

DocumentView::~DocumentView()
{
    m_presentations.deleteAll();

    // Stopped while the page items it reads still exist.
    m_results->stop();

    deleteItems();
    // Detached before close, so the controller no longer reaches the editors of the page items
    // deleteItems just removed.
    m_controller->setPendingWrites(nullptr);
    m_controller->close();
}

void DocumentView::deleteItems()
{
    m_presentations.deleteAll();

    // Cancel every render before waiting for any, so no queued render of a later item starts while an
    // earlier item waits for its own.
    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        pageItem->abortRender();
    }
    m_thumbnails->abortRenders();

    // These indexes name items about to be deleted; clearing them keeps later scroll tracking from
    // cancelling renders of items that are gone.
    m_renderingIndexes.clear();
    // take() empties the list and hands over the pointers, so the list is already empty while the
    // items are deleted.
    qDeleteAll(m_pageItems.take());
    m_thumbnails->deleteItems();
}

bool DocumentView::event(QEvent* event)
{
    // The base class handles the event first; the ratio is then compared after every event, which
    // is a cheap test.
    const bool result = QGraphicsView::event(event);

    const qreal devicePixelRatio = this->devicePixelRatio();
    if (!qFuzzyCompare(devicePixelRatio, m_devicePixelRatio)) {
        m_devicePixelRatio = devicePixelRatio;

        if (!m_pageItems.isEmpty()) {
            qreal left = 0.0;
            qreal top = 0.0;
            // Measured before prepareScene changes the page sizes, so the same spot of the current
            // page returns to the viewport's top-left corner.
            saveLeftAndTop(left, top);

            prepareScene();
            prepareView(left, top, true, 0);
            m_thumbnails->layOut();
        }
    }

    return result;
}

void DocumentView::show()
{
    QWidget::show();

    prepareView(0.0, 0.0, true, 0);
}

void DocumentView::saveLeftAndTop(qreal& left, qreal& top) const
{
    left = 0.0;
    top = 0.0;

    // Without a valid current page the answer is (0, 0), the page's top-left corner.
    if (m_currentPage < 1 || m_currentPage > m_pageItems.size()) {
        return;
    }

    const PageItem* pageItem = m_pageItems.at(m_currentPage - 1);
    const QRectF rect = pageItem->fullBoundingRect().translated(pageItem->pos());
    const QPointF topLeft = mapToScene(QPoint(0, 0));

    // Fractions of the page's full size. With the viewport's top 150 px into a page 600 px high,
    // top is 0.25; prepareView multiplies the fraction back by the new height.
    left = (topLeft.x() - rect.left()) / rect.width();
    top = (topLeft.y() - rect.top()) / rect.height();
}

RenderParam DocumentView::baseRenderParam() const
{
    return viewRenderParam(this, m_display.scaleFactor(), m_display.rotation(), m_display.renderFlags());
}

void DocumentView::prepareScene()
{
    const RenderParam base = baseRenderParam();

    // Before any page renders with the new parameters.
    if (document() != nullptr && base.paperColor() != m_paperColor) {
        m_paperColor = base.paperColor();
        document()->setPaperColor(m_paperColor);
    }

    // The visible width depends on the layout, which may share it among several pages in a row;
    // the visible height does not.
    const qreal visibleWidth = m_display.layout().visibleWidth(viewport()->width());
    const qreal visibleHeight = DocumentLayout::visibleHeight(viewport()->height());

    for (int index = 0; index < m_pageItems.size(); ++index) {
        PageItem* pageItem = m_pageItems.at(index);
        RenderParam renderParam = base;

        // The display combines the view's rotation with the page's own quarter turns; the
        // parameter is changed only when they differ.
        const Rotation rotation = m_display.rotationOfIndex(index);
        if (rotation != renderParam.rotation()) {
            renderParam.setRotation(rotation);
        }

        // The scale mode may change the scale in renderParam so the page fits the visible area.
        fitToVisibleArea(m_display.scaleMode(), pageItem, renderParam, visibleWidth, visibleHeight);

        pageItem->setRenderParam(renderParam);
    }

    const qreal pageSpacing = s_settings->documentView().pageSpacing();

    qreal left = 0.0;
    qreal right = 0.0;
    // Height starts at one spacing, leaving a gap above the first row; prepareLayout places the
    // items and grows left, right and height.
    qreal height = pageSpacing;

    m_display.layout().prepareLayout(m_pageItems.list(), m_display.rightToLeftMode(), left, right, height);

    // Left comes from the layout and need not be zero.
    scene()->setSceneRect(left, 0.0, right - left, height);
}

void DocumentView::prepareView(qreal newLeft, qreal newTop, bool forceScroll, int scrollToPage)
{
    const Settings::DocumentView& settings = s_settings->documentView();
    const qreal pageSpacing = settings.pageSpacing();

    const QRectF rect = scene()->sceneRect();
    qreal top = rect.top();
    qreal height = rect.height();

    // A scrollToPage of 0 means the current page.
    const int target = scrollToPage != 0 ? scrollToPage : m_currentPage;

    const int resultIndex = m_results->currentIndex();

    // The left index of the current page's row, against which each item's own left index is
    // compared; -1 without a current page.
    const int currentRow = m_currentPage >= 1 ? m_display.layout().leftIndex(m_currentPage - 1) : -1;

    // The shown row spans all of its items, so that a short item does not cut off a taller one.
    qreal rowTop = std::numeric_limits<qreal>::max();
    qreal rowBottom = std::numeric_limits<qreal>::lowest();

    int horizontalValue = 0;
    int verticalValue = 0;

    for (int index = 0; index < m_pageItems.size(); ++index) {
        PageItem* pageItem = m_pageItems.at(index);

        // In continuous mode every item shows; otherwise only the items of the current row do, and
        // hidden items have their renders cancelled.
        if (m_display.continuousMode()) {
            pageItem->setVisible(true);
        } else if (m_display.layout().leftIndex(index) == currentRow) {
            pageItem->setVisible(true);

            const QRectF boundingRect = pageItem->boundingRect().translated(pageItem->pos());
            rowTop = qMin(rowTop, boundingRect.top());
            rowBottom = qMax(rowBottom, boundingRect.bottom());
        } else {
            pageItem->setVisible(false);
            pageItem->cancelRender();
        }

        if (index == target - 1) {
            const QRectF boundingRect = pageItem->fullBoundingRect().translated(pageItem->pos());
            // For example, a page whose top is at 1200 with a height of 800 and a newTop of 0.25
            // gives a vertical value of 1400.
            horizontalValue = int(std::floor(boundingRect.left() + newLeft * boundingRect.width()));
            verticalValue = int(std::floor(boundingRect.top() + newTop * boundingRect.height()));
        }

        // The search highlight moves along with the item of the current result.
        if (index == resultIndex) {
            m_highlight->follow(pageItem);
        }
    }

    // Without the setting the highlight is the business of whoever shows the thumbnails.
    m_thumbnails->highlightCurrentPage();

    // rowTop <= rowBottom holds only when some item was in the current row; otherwise the full
    // scene rect stays.
    if (!m_display.continuousMode() && rowTop <= rowBottom) {
        top = rowTop - pageSpacing;
        height = rowBottom - rowTop + 2.0 * pageSpacing;
    }

    // The view's scene rect, not the scene's: the scene keeps all pages, while the scroll bars
    // span only the shown row plus one spacing above and below.
    setSceneRect(rect.left(), top, rect.width(), height);

    // With minimal scrolling the bar moves only when the target lies outside the span it shows. At
    // value 100 with a page step of 500, a target of 300 leaves it in place, while 50 or 700 moves
    // it; forceScroll always moves it.
    const auto scrollTo = [forceScroll, &settings](QScrollBar* scrollBar, int value) {
        if (forceScroll || !settings.minimalScrolling() || scrollBar->value() > value ||
            scrollBar->value() + scrollBar->pageStep() < value) {
            scrollBar->setValue(value);
        }
    };
    scrollTo(horizontalScrollBar(), horizontalValue);
    scrollTo(verticalScrollBar(), verticalValue);

    viewport()->update();
}

void DocumentView::prepareBackground()
{
    // A fixed light grey behind the pages.
    scene()->setBackgroundBrush(QBrush(QColor(240, 240, 240)));
}

void DocumentView::processEventsWhilePreparing(int prepared, int count) const
{
    // Only long documents, only at every 64th page and only while the view is hidden. User input
    // and socket notifiers are held back, so no click or key is handled during preparation.
    if (count >= kPreparationSliceMinimumPages && prepared % kPreparationSlicePages == 0 && !isVisible()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers,
                                        kPreparationSliceMilliseconds);
    }
}

void DocumentView::connectPageEvents()
{
    // One events object for the scene, through which every page item reports.
    m_pageEvents = PageItemEvents::forScene(scene());

    // Queued: a tile finds its crop while it is painted, and the scene is not laid out anew inside a paint.
    connect(m_pageEvents, &PageItemEvents::cropRectChanged, this, &DocumentView::onPagesCropRectChanged,
            Qt::QueuedConnection);

    // PageItemEvents has three linkClicked signals, so qOverload picks each one to connect to its
    // matching slot.
    connect(m_pageEvents, qOverload<bool, int, qreal, qreal>(&PageItemEvents::linkClicked), this,
            qOverload<bool, int, qreal, qreal>(&DocumentView::onPagesLinkClicked));
    connect(m_pageEvents, qOverload<bool, const QString&, int>(&PageItemEvents::linkClicked), this,
            qOverload<bool, const QString&, int>(&DocumentView::onPagesLinkClicked));
    connect(m_pageEvents, qOverload<const QString&>(&PageItemEvents::linkClicked), this,
            qOverload<const QString&>(&DocumentView::onPagesLinkClicked));

    connect(m_pageEvents, &PageItemEvents::openInSourceEditor, this,
            &DocumentView::onPagesOpenInSourceEditor);

    connect(m_pageEvents, &PageItemEvents::wasModified, this, &DocumentView::onPagesWasModified);

    connect(m_pageEvents, &PageItemEvents::rubberBandFinished, this,
            &DocumentView::onPagesRubberBandFinished);
    connect(m_pageEvents, &PageItemEvents::zoomToSelection, this, &DocumentView::onPagesZoomToSelection);
}

void DocumentView::preparePages()
{
    m_pageItems.clear();
    m_pageItems.reserve(m_controller->pages().size());

    for (int index = 0; index < m_controller->pages().size(); ++index) {
        // The index is zero-based. The item has no parent item; it goes into the scene below, and
        // deleteItems deletes it.
        PageItem* pageItem = new PageItem(m_controller->sharedPage(index), index, PageItem::DefaultMode,
                                          nullptr, m_pageEvents);
        pageItem->setRubberBandMode(m_display.rubberBandMode());

        scene()->addItem(pageItem);
        m_pageItems.append(pageItem);

        // index + 1 pages are made so far, which is the count the slicing checks.
        processEventsWhilePreparing(index + 1, int(m_controller->pages().size()));
    }
}

void DocumentView::onPagesWasModified()
{
    // Marked before the signal, so slots that read wasModified() already see the edit.
    m_controller->markModified();

    emit documentModified();
}

} // namespace vellum
