/*
 * Connects the view to its document. Opening, refreshing, writing and printing are forwarded to
 * m_controller. onDocumentAboutToChange and onDocumentChanged bracket a document swap: the first
 * saves or resets the position, stops prefetching, results and selection, and deletes the page
 * items; the second rebuilds pages, thumbnails, models, scene and view and announces the new
 * state. Page labels are computed on each request from the controller's pages, m_firstPage and the
 * locale. PendingWrites looks at the view's page items, and printProgress builds callbacks that
 * share one progress dialog.
 */
#include "documentview.h"

#include "items/pageitem.h"
#include "model/document.h"
#include "model/page.h"
#include "settings/settings.h"
#include "view/documentcontroller.h"
#include "view/documentlayout.h"
#include "view/documentmodels.h"
#include "view/documentsearch.h"
#include "view/documentselection.h"
#include "view/pagelabels.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"

#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace vellum {

bool DocumentView::open(const QString& filePath)
{
    return m_controller->open(filePath);
}

bool DocumentView::openLoaded(const QString& filePath, std::unique_ptr<Model::Document> document)
{
    return m_controller->openLoaded(filePath, std::move(document));
}

bool DocumentView::refresh()
{
    return m_controller->refresh();
}

void DocumentView::onDocumentAboutToChange(bool refreshed, int numberOfPages)
{
    // On a refresh the page count may shrink. For example, current page 12 in a refreshed document
    // of 10 pages becomes 10 and is then moved to the page of its row.
    if (refreshed) {
        // The current page keeps its spot, and stands for its row.
        saveLeftAndTop(m_refreshLeft, m_refreshTop);
        m_currentPage = m_display.layout().currentPage(qMin(m_currentPage, numberOfPages));
        m_models->aboutToRefresh();
    } else {
        // A different document starts at page 1, and the old jump positions refer to pages that no
        // longer exist.
        m_currentPage = 1;
        m_history.clear();
    }

    // Blocked, and not only stopped, so that no timeout reaches prefetching while the items are
    // deleted. onDocumentChanged unblocks and restarts it only when the prefetch setting is on.
    m_prefetchTimer->blockSignals(true);
    m_prefetchTimer->stop();

    m_results->stopForPages();

    // The ends of a selection name pages and characters of the items that go now.
    m_selection->forget();

    // Items are deleted last, after everything that could still refer to them has been stopped.
    deleteItems();
}

void DocumentView::onDocumentChanged(bool refreshed)
{
    // Rotations are sized to the new page count before preparePages builds the items.
    m_display.resetPageRotations(numberOfPages());
    m_search->setSharedDocument(m_controller->sharedDocument());

    m_paperColor = s_settings->pageItem().paperColor();
    document()->setPaperColor(m_paperColor);

    // Stays false until the next paintEvent.
    m_framePainted = false;
    preparePages();
    m_thumbnails->prepare();
    prepareBackground();

    m_models->reset(document()->title(), refreshed);

    if (s_settings->documentView().prefetch()) {
        m_prefetchTimer->blockSignals(false);
        m_prefetchTimer->start();
    }

    qreal left = 0.0;
    qreal top = 0.0;
    // A refresh returns to the spot saved before the swap. A new document starts at 0,0 and first
    // takes its display state from the document, which can change the scroll bar policy.
    if (refreshed) {
        left = m_refreshLeft;
        top = m_refreshTop;
    } else {
        m_display.followDocument(*document());
        adjustScrollBarPolicy();
    }

    prepareScene();
    prepareView(left, top, true, 0);
    m_thumbnails->layOut();

    emit documentChanged();
    emit numberOfPagesChanged(numberOfPages());
    emit currentPageChanged(m_currentPage, false);
    // Only a new document has a cleared history and possibly new modes from followDocument, so
    // these signals are skipped on a refresh.
    if (!refreshed) {
        emit canJumpChanged(false, false);
        emit continuousModeChanged(m_display.continuousMode());
        emit layoutModeChanged(m_display.layout().layoutMode());
        emit rightToLeftModeChanged(m_display.rightToLeftMode());
    }
}

void DocumentView::onPagesArrived(int from, int to)
{
    // The current page keeps its spot at the viewport's corner while the pages change their sizes.
    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    bool resized = false;
    // The range excludes to, and indexes beyond the page items only update the thumbnails. The
    // scene is rebuilt only if at least one page item reported a new size.
    for (int index = from; index < to; ++index) {
        if (index < m_pageItems.size() && m_pageItems.at(index)->updatePageSize()) {
            resized = true;
        }
        m_thumbnails->updatePage(index);
    }

    m_presentations.updatePageSizes();

    if (resized && hasPages()) {
        prepareScene();
        prepareView(left, top, true, 0);
    }
    m_thumbnails->layOut();
}

QAbstractItemModel* DocumentView::fontsModel() const
{
    // Without a document there is no fonts model.
    return document() != nullptr ? document()->fonts() : nullptr;
}

void DocumentView::setFirstPage(int firstPage)
{
    if (m_firstPage == firstPage) {
        return;
    }

    m_firstPage = firstPage;

    // The count and current page are emitted again although neither value changed, because labels
    // derived from m_firstPage may have changed.
    m_thumbnails->relabel();

    emit numberOfPagesChanged(numberOfPages());
    emit currentPageChanged(m_currentPage, false);
}

QString DocumentView::defaultPageLabelFromNumber(int number) const
{
    // Each call builds a fresh PageLabels from the controller's pages, m_firstPage and the view's
    // locale.
    return PageLabels(m_controller->pages(), m_firstPage, locale()).defaultLabel(number);
}

QString DocumentView::pageLabelFromNumber(int number) const
{
    return PageLabels(m_controller->pages(), m_firstPage, locale()).label(number);
}

int DocumentView::pageNumberFromLabel(const QString& label) const
{
    return PageLabels(m_controller->pages(), m_firstPage, locale()).number(label);
}

QString DocumentView::title() const
{
    QString title;
    if (s_settings->mainWindow().documentTitleAsTabTitle()) {
        title = m_models->title();
    }
    // An empty document title, or the setting being off, falls back to the file's base name.
    return title.isEmpty() ? fileInfo().completeBaseName() : title;
}

QStringList DocumentView::openFilter()
{
    return DocumentController::openFilter();
}

void DocumentView::finishWrites()
{
    m_controller->finishWrites();
}

void DocumentView::PendingWrites::finishWrites()
{
    // Visits the owning view's page items; with none, it does nothing.
    for (PageItem* pageItem : std::as_const(m_view->m_pageItems)) {
        pageItem->finishWrites();
    }
}

bool DocumentView::PendingWrites::hasUnwrittenEdits() const
{
    // Returns false when there are no page items.
    return std::any_of(m_view->m_pageItems.cbegin(), m_view->m_pageItems.cend(),
                       [](const PageItem* pageItem) { return pageItem->hasUnwrittenEdits(); });
}

bool DocumentView::print(QPrinter* printer, const PrintOptions& printOptions)
{
    return m_controller->print(printer, printOptions, printProgress());
}

DocumentController::PrintProgress DocumentView::printProgress()
{
    // Made with the job's range and gone with the job, whose end drops the last share.
    auto dialog = std::make_shared<std::unique_ptr<QProgressDialog>>();
    DocumentController::PrintProgress progress;
    progress.begin = [this, dialog](int fromIndex, int toIndex) {
        *dialog = std::make_unique<QProgressDialog>(this);
        (*dialog)->setWindowModality(Qt::WindowModal);
        (*dialog)->setLabelText(tr("Printing '%1'...").arg(fileInfo().completeBaseName()));
        (*dialog)->setRange(fromIndex, toIndex);
    };
    progress.page = [dialog](int index) {
        (*dialog)->setValue(index);
    };
    progress.canceled = [dialog] {
        return (*dialog)->wasCanceled();
    };
    return progress;
}

} // namespace vellum
