#include "documentview.h"

#include "items/pageitem.h"
#include "model/document.h"
#include "model/page.h"
#include "settings/settings.h"
#include "view/deferredpage.h"
#include "view/documentcontroller.h"
#include "view/documentlayout.h"
#include "view/documentsearch.h"
#include "view/documentselection.h"
#include "view/outlinemodel.h"
#include "view/presentationview.h"
#include "view/propertiesmodel.h"
#include "view/searchmodel.h"
#include "view/thumbnailstrip.h"

#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace vellum {

namespace {

QString romanNumeral(int number)
{
    static const struct
    {
        int value;
        const char* digits;
    } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                   {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};

    QString result;
    for (const auto& digit : kDigits) {
        while (number >= digit.value) {
            result += QLatin1String(digit.digits);
            number -= digit.value;
        }
    }
    return result;
}

int romanDigitValue(QChar c)
{
    switch (c.toLower().unicode()) {
    case 'c':
        return 100;
    case 'd':
        return 500;
    case 'i':
        return 1;
    case 'l':
        return 50;
    case 'm':
        return 1000;
    case 'v':
        return 5;
    case 'x':
        return 10;
    default:
        return 0;
    }
}

int romanNumeralValue(const QString& text)
{
    int result = 0;
    int right = 0;
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const int value = romanDigitValue(text.at(i));
        result += value < right ? -value : value;
        right = value;
    }
    return result;
}

QByteArray keyPath(const QByteArray& parentPath, const QModelIndex& index)
{
    return parentPath + index.data(Qt::DisplayRole).toByteArray() + '\0';
}

void saveExpandedPathsBelow(const QAbstractItemModel* model, const QModelIndex& parent,
                            const QByteArray& parentPath, QSet<QByteArray>& expandedPaths)
{
    for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QByteArray path = keyPath(parentPath, index);

        if (index.data(OutlineExpandedRole).toBool()) {
            expandedPaths.insert(path);
        }

        saveExpandedPathsBelow(model, index, path, expandedPaths);
    }
}

void restoreExpandedPathsBelow(QAbstractItemModel* model, const QModelIndex& parent,
                               const QByteArray& parentPath, const QSet<QByteArray>& expandedPaths)
{
    for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QByteArray path = keyPath(parentPath, index);

        if (expandedPaths.contains(path)) {
            model->setData(index, true, OutlineExpandedRole);
        }

        restoreExpandedPathsBelow(model, index, path, expandedPaths);
    }
}

} // namespace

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
    if (refreshed) {
        // The current page keeps its spot, and stands for its row.
        saveLeftAndTop(m_refreshLeft, m_refreshTop);
        m_currentPage = m_layout->currentPage(qMin(m_currentPage, numberOfPages));
        m_refreshExpandedPaths = saveExpandedPaths();
    } else {
        m_currentPage = 1;
        m_past.clear();
        m_future.clear();
    }

    m_prefetchTimer->blockSignals(true);
    m_prefetchTimer->stop();

    m_search->stopTasks();
    clearResults();
    // The text jobs read the pages that go now.
    s_searchModel->clearResults(this);
    m_search->stopTextScan();

    // The ends of a selection name pages and characters of the items that go now.
    m_selection->forget();

    deleteItems();
}

void DocumentView::onDocumentChanged(bool refreshed)
{
    m_pageRotations = QList<int>(numberOfPages(), 0);
    m_search->setPageOwner(m_controller->sharedDocument());

    m_paperColor = s_settings->pageItem().paperColor();
    document()->setPaperColor(m_paperColor);

    preparePages();
    m_thumbnails->prepare();
    prepareBackground();

    // Made again on the next request, for the new document.
    delete std::exchange(m_outlineModel, nullptr);
    m_pendingExpandedPaths.clear();

    delete std::exchange(m_propertiesModel, new PropertiesModel(m_controller->properties(), this));

    if (s_settings->documentView().prefetch()) {
        m_prefetchTimer->blockSignals(false);
        m_prefetchTimer->start();
    }

    qreal left = 0.0;
    qreal top = 0.0;
    if (refreshed) {
        left = m_refreshLeft;
        top = m_refreshTop;
        // Restored when the new outline model is made.
        m_pendingExpandedPaths = std::exchange(m_refreshExpandedPaths, {});
    } else {
        loadDocumentDefaults();
        adjustScrollBarPolicy();
    }

    prepareScene();
    prepareView(left, top, true, 0);
    m_thumbnails->layOut();

    emit documentChanged();
    emit numberOfPagesChanged(numberOfPages());
    emit currentPageChanged(m_currentPage, false);
    if (!refreshed) {
        emit canJumpChanged(false, false);
        emit continuousModeChanged(m_continuousMode);
        emit layoutModeChanged(m_layout->layoutMode());
        emit rightToLeftModeChanged(m_rightToLeftMode);
    }
}

void DocumentView::onPagesArrived(int from, int to)
{
    // The current page keeps its spot at the viewport's corner while the pages change their sizes.
    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    bool resized = false;
    for (int index = from; index < to; ++index) {
        if (index < m_pageItems.size() && m_pageItems.at(index)->updatePageSize()) {
            resized = true;
        }
        m_thumbnails->updatePage(index);
    }

    for (const QPointer<PresentationView>& presentationView : std::as_const(m_presentationViews)) {
        if (presentationView != nullptr) {
            presentationView->updatePageSizes();
        }
    }

    if (resized && hasPages()) {
        prepareScene();
        prepareView(left, top, true, 0);
    }
    m_thumbnails->layOut();
}

void DocumentView::loadDocumentDefaults()
{
    if (document()->wantsContinuousMode()) {
        m_continuousMode = true;
    }

    if (document()->wantsSinglePageMode()) {
        m_layout.reset(new SinglePageLayout());
    } else if (document()->wantsTwoPagesMode()) {
        m_layout.reset(new TwoPagesLayout());
    } else if (document()->wantsTwoPagesWithCoverPageMode()) {
        m_layout.reset(new TwoPagesWithCoverPageLayout());
    }

    if (document()->wantsRightToLeftMode()) {
        m_rightToLeftMode = true;
    }
}

QAbstractItemModel* DocumentView::outlineModel() const
{
    if (m_outlineModel == nullptr && document() != nullptr) {
        // The models take the view as their parent and read its labels; building them changes nothing
        // else of the view.
        DocumentView* view = const_cast<DocumentView*>(this);
        const Model::Outline outline = document()->outline();
        if (!outline.isEmpty()) {
            m_outlineModel = new OutlineModel(outline, view);
        } else {
            m_outlineModel = new FallbackOutlineModel(view);
        }
        const QSet<QByteArray> expandedPaths = std::exchange(m_pendingExpandedPaths, {});
        if (!expandedPaths.isEmpty()) {
            restoreExpandedPathsBelow(m_outlineModel, QModelIndex(), keyPath(QByteArray(), QModelIndex()),
                                      expandedPaths);
        }
    }
    return m_outlineModel;
}

QSet<QByteArray> DocumentView::saveExpandedPaths() const
{
    // Not built since the last refresh: what that refresh kept still stands.
    if (m_outlineModel == nullptr) {
        return m_pendingExpandedPaths;
    }

    QSet<QByteArray> expandedPaths;
    saveExpandedPathsBelow(m_outlineModel, QModelIndex(), keyPath(QByteArray(), QModelIndex()),
                           expandedPaths);
    return expandedPaths;
}

void DocumentView::restoreExpandedPaths(const QSet<QByteArray>& expandedPaths)
{
    if (outlineModel() != nullptr && !expandedPaths.isEmpty()) {
        restoreExpandedPathsBelow(m_outlineModel, QModelIndex(), keyPath(QByteArray(), QModelIndex()),
                                  expandedPaths);
    }
}

QAbstractItemModel* DocumentView::fontsModel() const
{
    return document() != nullptr ? document()->fonts() : nullptr;
}

void DocumentView::setFirstPage(int firstPage)
{
    if (m_firstPage == firstPage) {
        return;
    }

    m_firstPage = firstPage;

    m_thumbnails->relabel();

    emit numberOfPagesChanged(numberOfPages());
    emit currentPageChanged(m_currentPage, false);
}

QString DocumentView::defaultPageLabelFromNumber(int number) const
{
    QLocale locale = this->locale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(number);
}

QString DocumentView::pageLabelFromNumber(int number) const
{
    if (m_firstPage > 1) {
        QString label;
        if (number >= m_firstPage) {
            label = defaultPageLabelFromNumber(number - m_firstPage + 1);
        } else if (number > 3999) {
            label = defaultPageLabelFromNumber(-number);
        } else {
            label = romanNumeral(number);
        }

        if (!label.isEmpty()) {
            return label;
        }
    } else if (number >= 1 && number <= numberOfPages()) {
        const QString label = m_controller->pages().at(number - 1)->label();

        // A label that is just the page's own number is shown in the view's locale instead.
        if (!label.isEmpty() && label.toInt() != number) {
            return label;
        }
    }

    return defaultPageLabelFromNumber(number);
}

int DocumentView::pageNumberFromLabel(const QString& label) const
{
    if (m_firstPage < 2) {
        for (int index = 0; index < m_controller->pages().size(); ++index) {
            // Asked for by the user: a page still to arrive is made now, so that its label counts.
            if (const auto* deferred = dynamic_cast<const DeferredPage*>(m_controller->pages().at(index))) {
                deferred->resolve();
            }
            if (m_controller->pages().at(index)->label() == label) {
                return index + 1;
            }
        }

        return locale().toInt(label);
    }

    bool ok = false;
    const int number = locale().toInt(label, &ok);
    if (ok) {
        return number < 0 ? -number : number + m_firstPage - 1;
    }

    return romanNumeralValue(label);
}

QString DocumentView::title() const
{
    QString title;

    if (s_settings->mainWindow().documentTitleAsTabTitle() && m_propertiesModel != nullptr) {
        for (int row = 0, rows = m_propertiesModel->rowCount(); row < rows; ++row) {
            if (m_propertiesModel->index(row, 0).data().toString() == QLatin1String("Title")) {
                title = m_propertiesModel->index(row, 1).data().toString();
                break;
            }
        }
    }

    if (title.isEmpty()) {
        title = fileInfo().completeBaseName();
    }

    return title;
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
    for (PageItem* pageItem : std::as_const(m_view->m_pageItems)) {
        pageItem->finishWrites();
    }
}

bool DocumentView::PendingWrites::hasUnwrittenEdits() const
{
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
