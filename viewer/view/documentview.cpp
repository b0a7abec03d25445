#include "documentview.h"

#include "items/linktext.h"
#include "items/pageitem.h"
#include "model/document.h"
#include "model/page.h"
#include "nativemessagebox.h"
#include "settings/settings.h"
#include "settings/shortcuthandler.h"
#include "view/documentlayout.h"
#include "view/documentmodels.h"
#include "view/documentsearch.h"
#include "view/documentselection.h"
#include "view/graphicscompositionmodeeffect.h"
#include "view/linktarget.h"
#include "view/pagefit.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"
#include "view/viewinput.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <limits>

namespace vellum {

namespace {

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
constexpr int kPreparationSliceMinimumPages = 500;
constexpr int kPreparationSliceMilliseconds = 5;

DocumentView::PasswordPrompt& passwordPrompt()
{
    static DocumentView::PasswordPrompt prompt;
    return prompt;
}

DocumentView::UrlHandler& urlHandler()
{
    static DocumentView::UrlHandler handler;
    return handler;
}

DocumentView::ProcessStarter& processStarter()
{
    static DocumentView::ProcessStarter starter;
    return starter;
}

// Replaces %1, %2 and %3 in one pass, so that a substituted text is never scanned again.
QString substituteSourceLink(const QString& text, const QString& filePath, int line, int column)
{
    QString result;
    result.reserve(text.size() + filePath.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            if (n == QLatin1Char('1')) {
                result += filePath;
                ++i;
                continue;
            }
            if (n == QLatin1Char('2')) {
                result += QString::number(line);
                ++i;
                continue;
            }
            if (n == QLatin1Char('3')) {
                result += QString::number(column);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace

Settings* DocumentView::s_settings = nullptr;
ShortcutHandler* DocumentView::s_shortcutHandler = nullptr;
SearchModel* DocumentView::s_searchModel = nullptr;

DocumentView::PasswordPrompt DocumentView::setPasswordPrompt(PasswordPrompt prompt)
{
    return std::exchange(passwordPrompt(), std::move(prompt));
}

DocumentView::UrlHandler DocumentView::setUrlHandler(UrlHandler handler)
{
    return std::exchange(urlHandler(), std::move(handler));
}

DocumentView::ProcessStarter DocumentView::setProcessStarter(ProcessStarter starter)
{
    return std::exchange(processStarter(), std::move(starter));
}

QString DocumentView::promptForPassword(const QString& title, const QString& label)
{
    if (passwordPrompt()) {
        return passwordPrompt()(this, title, label);
    }
    // A cancelled dialog answers an empty text, which is tried like any other.
    return QInputDialog::getText(this, title, label, QLineEdit::Password, QString());
}

bool DocumentView::openUrl(const QUrl& url)
{
    if (urlHandler()) {
        return urlHandler()(url);
    }
    return QDesktopServices::openUrl(url);
}

bool DocumentView::startProcess(const QString& program, const QStringList& arguments)
{
    if (processStarter()) {
        return processStarter()(program, arguments);
    }
    return QProcess::startDetached(program, arguments);
}

DocumentView::DocumentView(QWidget* parent)
    : QGraphicsView(parent), m_controller(std::make_unique<DocumentController>())
{
    m_devicePixelRatio = devicePixelRatio();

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

    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);
    setDragMode(QGraphicsView::ScrollHandDrag);

    setStyleSheet(QLatin1String(kScrollBarStyleSheet));

    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setAttribute(Qt::WA_MouseTracking);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &DocumentView::onVerticalScrollBarValueChanged);

    m_thumbnails = new ThumbnailStrip(this);
    connect(m_thumbnails, &ThumbnailStrip::linkClicked, this,
            qOverload<bool, int, qreal, qreal>(&DocumentView::onPagesLinkClicked));

    m_highlight = new QGraphicsRectItem();
    m_highlight->setGraphicsEffect(
        new GraphicsCompositionModeEffect(QPainter::CompositionMode_Multiply, this));
    m_highlight->setVisible(false);
    scene()->addItem(m_highlight);

    m_search = new DocumentSearch(this);
    connect(m_search, &DocumentSearch::resultsReady, this, &DocumentView::onSearchTaskResultsReady);
    connect(m_search, &DocumentSearch::progressChanged, this, &DocumentView::onSearchTaskProgressChanged);
    connect(m_search, &DocumentSearch::finished, this, &DocumentView::searchFinished);

    m_models = std::make_unique<DocumentModels>(*this);
    m_selection = std::make_unique<DocumentSelection>(*this, m_pageItems);
    m_input = std::make_unique<ViewInput>(
        *this, m_display, *m_selection,
        ViewInput::Defaults{[this](QKeyEvent* event) { QGraphicsView::keyPressEvent(event); },
                            [this](QWheelEvent* event) { QGraphicsView::wheelEvent(event); },
                            [this](QMouseEvent* event) { QGraphicsView::mousePressEvent(event); },
                            [this](QMouseEvent* event) { QGraphicsView::mouseMoveEvent(event); },
                            [this](QMouseEvent* event) { QGraphicsView::mouseReleaseEvent(event); },
                            [this](QContextMenuEvent* event) {
                                QGraphicsView::contextMenuEvent(event);
                            }});

    m_controller->setPasswordPrompt(
        [this](const QString& title, const QString& label) { return promptForPassword(title, label); });
    m_controller->setPendingWrites(&m_pendingWrites);
    connect(m_controller.get(), &DocumentController::documentAboutToChange, this,
            &DocumentView::onDocumentAboutToChange);
    connect(m_controller.get(), &DocumentController::documentChanged, this, &DocumentView::onDocumentChanged);
    connect(m_controller.get(), &DocumentController::pagesArrived, this, &DocumentView::onPagesArrived);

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

    m_highlightTimer = new QTimer(this);
    m_highlightTimer->setSingleShot(true);
    m_highlightTimer->setTimerType(Qt::PreciseTimer);
    connect(m_highlightTimer, &QTimer::timeout, this, &DocumentView::onTemporaryHighlightTimeout);

    m_textPrewarmTimer = new QTimer(this);
    m_textPrewarmTimer->setInterval(150);
    m_textPrewarmTimer->setSingleShot(true);
    connect(this, &DocumentView::currentPageChanged, m_textPrewarmTimer, qOverload<>(&QTimer::start));
    connect(m_textPrewarmTimer, &QTimer::timeout, this, &DocumentView::onTextPrewarmTimeout);

    m_display = DisplayState::fromSettings(s_settings->documentView());
}

DocumentView::~DocumentView()
{
    m_presentations.deleteAll();

    m_search->stop();
    s_searchModel->clearResults(this);

    deleteItems();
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

    m_renderingIndexes.clear();
    qDeleteAll(std::exchange(m_pageItems, {}));
    m_thumbnails->deleteItems();
}

bool DocumentView::event(QEvent* event)
{
    const bool result = QGraphicsView::event(event);

    const qreal devicePixelRatio = this->devicePixelRatio();
    if (!qFuzzyCompare(devicePixelRatio, m_devicePixelRatio)) {
        m_devicePixelRatio = devicePixelRatio;

        if (!m_pageItems.isEmpty()) {
            qreal left = 0.0;
            qreal top = 0.0;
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

    if (m_currentPage < 1 || m_currentPage > m_pageItems.size()) {
        return;
    }

    const PageItem* pageItem = m_pageItems.at(m_currentPage - 1);
    const QRectF rect = pageItem->fullBoundingRect().translated(pageItem->pos());
    const QPointF topLeft = mapToScene(QPoint(0, 0));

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

    const qreal visibleWidth = m_display.layout().visibleWidth(viewport()->width());
    const qreal visibleHeight = DocumentLayout::visibleHeight(viewport()->height());

    for (int index = 0; index < m_pageItems.size(); ++index) {
        PageItem* pageItem = m_pageItems.at(index);
        RenderParam renderParam = base;

        const Rotation rotation = m_display.rotationOfIndex(index);
        if (rotation != renderParam.rotation()) {
            renderParam.setRotation(rotation);
        }

        fitToVisibleArea(m_display.scaleMode(), pageItem, renderParam, visibleWidth, visibleHeight);

        pageItem->setRenderParam(renderParam);
    }

    const qreal pageSpacing = s_settings->documentView().pageSpacing();

    qreal left = 0.0;
    qreal right = 0.0;
    qreal height = pageSpacing;

    m_display.layout().prepareLayout(m_pageItems, m_display.rightToLeftMode(), left, right, height);

    scene()->setSceneRect(left, 0.0, right - left, height);
}

void DocumentView::prepareView(qreal newLeft, qreal newTop, bool forceScroll, int scrollToPage)
{
    const Settings::DocumentView& settings = s_settings->documentView();
    const qreal pageSpacing = settings.pageSpacing();

    const QRectF rect = scene()->sceneRect();
    qreal top = rect.top();
    qreal height = rect.height();

    const int target = scrollToPage != 0 ? scrollToPage : m_currentPage;

    int resultIndex = -1;
    if (m_search->currentResult().isValid()) {
        resultIndex = m_search->currentResult().data(SearchModel::PageRole).toInt() - 1;
    }

    const int currentRow = m_currentPage >= 1 ? m_display.layout().leftIndex(m_currentPage - 1) : -1;

    // The shown row spans all of its items, so that a short item does not cut off a taller one.
    qreal rowTop = std::numeric_limits<qreal>::max();
    qreal rowBottom = std::numeric_limits<qreal>::lowest();

    int horizontalValue = 0;
    int verticalValue = 0;

    for (int index = 0; index < m_pageItems.size(); ++index) {
        PageItem* pageItem = m_pageItems.at(index);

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
            horizontalValue = int(std::floor(boundingRect.left() + newLeft * boundingRect.width()));
            verticalValue = int(std::floor(boundingRect.top() + newTop * boundingRect.height()));
        }

        if (index == resultIndex) {
            m_highlight->setPos(pageItem->pos());
            m_highlight->setTransform(pageItem->transform());
            pageItem->stackBefore(m_highlight);
        }
    }

    // Without the setting the highlight is the business of whoever shows the thumbnails.
    m_thumbnails->highlightCurrentPage();

    if (!m_display.continuousMode() && rowTop <= rowBottom) {
        top = rowTop - pageSpacing;
        height = rowBottom - rowTop + 2.0 * pageSpacing;
    }

    setSceneRect(rect.left(), top, rect.width(), height);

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
    scene()->setBackgroundBrush(QBrush(QColor(240, 240, 240)));
}

void DocumentView::processEventsWhilePreparing(int prepared, int count) const
{
    if (count >= kPreparationSliceMinimumPages && prepared % kPreparationSlicePages == 0 && !isVisible()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers,
                                        kPreparationSliceMilliseconds);
    }
}

void DocumentView::preparePages()
{
    m_pageItems.clear();
    m_pageItems.reserve(m_controller->pages().size());

    for (int index = 0; index < m_controller->pages().size(); ++index) {
        PageItem* pageItem =
            new PageItem(m_controller->sharedPage(index), index, PageItem::DefaultMode, nullptr);
        pageItem->setRubberBandMode(m_display.rubberBandMode());

        scene()->addItem(pageItem);
        m_pageItems.append(pageItem);

        // Queued: a tile finds its crop while it is painted, and the scene is not laid out anew inside a
        // paint. Member-pointer connections: string ones cost a signature lookup each, thousands of times.
        connect(pageItem, &PageItem::cropRectChanged, this, &DocumentView::onPagesCropRectChanged,
                Qt::QueuedConnection);

        connect(pageItem, qOverload<bool, int, qreal, qreal>(&PageItem::linkClicked), this,
                qOverload<bool, int, qreal, qreal>(&DocumentView::onPagesLinkClicked));
        connect(pageItem, qOverload<bool, const QString&, int>(&PageItem::linkClicked), this,
                qOverload<bool, const QString&, int>(&DocumentView::onPagesLinkClicked));
        connect(pageItem, qOverload<const QString&>(&PageItem::linkClicked), this,
                qOverload<const QString&>(&DocumentView::onPagesLinkClicked));

        connect(pageItem, &PageItem::openInSourceEditor, this, &DocumentView::onPagesOpenInSourceEditor);

        connect(pageItem, &PageItem::wasModified, this, &DocumentView::onPagesWasModified);

        connect(pageItem, &PageItem::rubberBandFinished, this, &DocumentView::onPagesRubberBandFinished);
        connect(pageItem, &PageItem::zoomToSelection, this, &DocumentView::onPagesZoomToSelection);

        processEventsWhilePreparing(index + 1, int(m_controller->pages().size()));
    }
}

void DocumentView::onPagesLinkClicked(bool newTab, int page, qreal left, qreal top)
{
    if (newTab) {
        emit linkClicked(page);
    } else {
        jumpToPage(page, true, left, top);
    }
}

void DocumentView::onPagesLinkClicked(bool newTab, const QString& fileName, int page)
{
    emit linkClicked(newTab, resolveFileName(fileName), page);
}

void DocumentView::onPagesLinkClicked(const QString& url)
{
    if (!s_settings->documentView().openUrl()) {
        showInformation(tr("Opening URL is disabled in the settings."));
        return;
    }

    QUrl openable;
    switch (LinkTarget::check(url, fileInfo().absolutePath(), &openable)) {
    case LinkTarget::Verdict::Open:
        break;
    case LinkTarget::Verdict::Invalid:
        showInformation(
            tr("The link '%1' was not opened: its address is not valid.").arg(LinkText::elided(url)));
        return;
    case LinkTarget::Verdict::Missing:
        showInformation(
            tr("The link '%1' was not opened: the file does not exist.").arg(LinkText::elided(url)));
        return;
    case LinkTarget::Verdict::Program:
        showInformation(
            tr("The link '%1' was not opened: it could start a program.").arg(LinkText::elided(url)));
        return;
    }

    if (!openUrl(openable)) {
        NativeMessageBox::warning(this, tr("Warning"), tr("Could not open '%1'.").arg(LinkText::elided(url)));
    }
}

QString DocumentView::resolveFileName(QString fileName) const
{
    if (QFileInfo(fileName).isRelative()) {
        return fileInfo().dir().filePath(fileName);
    }
    return fileName;
}

DocumentView::SourceLink DocumentView::sourceLink(QPoint)
{
    return SourceLink();
}

void DocumentView::openInSourceEditor(const SourceLink& link)
{
    const QString editor = s_settings->documentView().sourceEditor();
    if (editor.isEmpty()) {
        showInformation(tr("The source editor has not been set."));
        return;
    }

    // Split before substituting, so that a file name with spaces or quotes stays one argument, and start
    // without a shell.
    QStringList arguments = QProcess::splitCommand(editor);
    const QString filePath = fileInfo().dir().absoluteFilePath(link.fileName);
    for (QString& argument : arguments) {
        argument = substituteSourceLink(argument, filePath, link.line, link.column);
    }

    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (program.isEmpty() || !startProcess(program, arguments)) {
        showInformation(tr("The source editor could not be started."));
    }
}

void DocumentView::onPagesOpenInSourceEditor(int, QPointF)
{
    // Documents carry no source positions here, so there is nothing to open.
}

void DocumentView::onPagesWasModified()
{
    m_controller->markModified();

    emit documentModified();
}

void DocumentView::showInformation(const QString& text)
{
    NativeMessageBox::info(this, tr("Information"), text);
}

} // namespace vellum
