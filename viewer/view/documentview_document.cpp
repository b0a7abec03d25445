#include "documentview.h"

#include "items/pageitem.h"
#include "items/rendertask.h"
#include "items/thumbnailitem.h"
#include "model/document.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "settings/settings.h"
#include "view/deferredpage.h"
#include "view/documentlayout.h"
#include "view/documentsearch.h"
#include "view/documentselection.h"
#include "view/outlinemodel.h"
#include "view/presentationview.h"
#include "view/propertiesmodel.h"
#include "view/searchmodel.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace vellum {

namespace {

// Pages go to the printer as images; beyond this resolution they only grow, not sharpen, and a page at a
// printer's native 1200 dpi would take hundreds of megabytes.
constexpr qreal kMaximumPrintResolution = 300.0;

constexpr qint64 kCopyChunkSize = 4096;

// Pages made while opening, enough for the first screen in most layouts; the rest follow in the background
// and are laid out as they arrive.
constexpr int kImmediatePages = 8;
// How long the background fetch gathers pages before the view lays them out.
constexpr int kPageFetchBatchMilliseconds = 50;

// An open document and its pages, which go first.
struct OwnedDocument
{
    OwnedDocument(Model::Document* document, const QList<Model::Page*>& pages)
        : document(document), pages(pages)
    {
    }
    ~OwnedDocument() { qDeleteAll(pages); }
    Q_DISABLE_COPY_MOVE(OwnedDocument)

    const std::unique_ptr<Model::Document> document;
    const QList<Model::Page*> pages;
};

QString fileSizeText(qint64 size)
{
    constexpr qint64 kLimit = 2049;
    if (size < kLimit) {
        return QStringLiteral("%1 %2").arg(size).arg(QLatin1String("B"));
    }
    if (size < kLimit * 1024) {
        return QStringLiteral("%1 %2").arg(size / 1024).arg(QLatin1String("kB"));
    }
    if (size < kLimit * 1024 * 1024) {
        return QStringLiteral("%1 %2").arg(size / (1024 * 1024)).arg(QLatin1String("MB"));
    }
    return QStringLiteral("%1 %2").arg(size / (1024 * 1024 * 1024)).arg(QLatin1String("GB"));
}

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

// Copies the file at source to target through a file beside the target, renamed over it only once whole:
// a failure leaves the target as it was, and a target that is the open document's own file is read by the
// document until the end. False with the reason otherwise.
bool copyWhole(const QString& source, const QString& target, QString* reason)
{
    const auto fail = [reason](const QFileDevice& file) {
        if (reason != nullptr) {
            *reason = file.fileName() + QLatin1String(": ") + file.errorString();
        }
        return false;
    };

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return fail(input);
    }
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly)) {
        return fail(output);
    }

    QByteArray buffer(kCopyChunkSize, Qt::Uninitialized);
    while (true) {
        const qint64 read = input.read(buffer.data(), buffer.size());
        if (read < 0) {
            output.cancelWriting();
            return fail(input);
        }
        if (read == 0) {
            break;
        }
        if (output.write(buffer.constData(), read) != read) {
            output.cancelWriting();
            return fail(output);
        }
    }

    // commit() renames the file over the target even when writing out the last buffered bytes fails.
    if (!output.flush()) {
        output.cancelWriting();
        return fail(output);
    }
    return output.commit() || fail(output);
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
    if (m_busy > 0) {
        return false;
    }

    return openDocument(
        filePath, std::unique_ptr<Model::Document>(PdfDocumentFactory::instance()->loadDocument(filePath)));
}

bool DocumentView::openLoaded(const QString& filePath, std::unique_ptr<Model::Document> document)
{
    return openDocument(filePath, std::move(document));
}

bool DocumentView::openDocument(const QString& filePath, std::unique_ptr<Model::Document> document)
{
    if (m_busy > 0 || document == nullptr) {
        return false;
    }

    BusyScope busy(this);

    QList<Model::Page*> pages;
    if (!checkDocument(filePath, document.get(), pages)) {
        qDeleteAll(pages);
        return false;
    }

    m_fileInfo.setFile(filePath);
    markLoaded();
    m_currentPage = 1;
    m_past.clear();
    m_future.clear();

    prepareDocument(document.release(), pages);
    loadDocumentDefaults();

    adjustScrollBarPolicy();

    prepareScene();
    prepareView(0.0, 0.0, true, 0);
    prepareThumbnailsScene();

    emit documentChanged();
    emit numberOfPagesChanged(numberOfPages());
    emit currentPageChanged(m_currentPage, false);
    emit canJumpChanged(false, false);
    emit continuousModeChanged(m_continuousMode);
    emit layoutModeChanged(m_layout->layoutMode());
    emit rightToLeftModeChanged(m_rightToLeftMode);

    return true;
}

bool DocumentView::checkDocument(const QString& filePath, Model::Document* document,
                                 QList<Model::Page*>& pages)
{
    if (document->isLocked()) {
        const QString password =
            promptForPassword(tr("Unlock %1").arg(QFileInfo(filePath).completeBaseName()), tr("Password:"));

        if (document->unlock(password)) {
            return false;
        }
    }

    const int numberOfPages = document->numberOfPages();
    if (numberOfPages <= 0) {
        document->logWarning(QStringLiteral("No pages were found in document at \"%1\"").arg(filePath));
        return false;
    }

    // The first pages now, enough for the first screen; the others stand in with the size of the last
    // of these until the background fetch has made them.
    const int immediatePages = qMin(numberOfPages, kImmediatePages);
    pages.reserve(numberOfPages);
    for (int index = 0; index < immediatePages; ++index) {
        Model::Page* page = document->page(index);
        if (page == nullptr) {
            document->logWarning(DeferredPage::missingPageWarning(index, filePath));
            return false;
        }

        pages.append(page);
    }

    const QSizeF provisionalSize = pages.constLast()->size();
    for (int index = immediatePages; index < numberOfPages; ++index) {
        pages.append(new DeferredPage(document, index, provisionalSize, filePath));
    }

    return true;
}

void DocumentView::prepareDocument(Model::Document* document, const QList<Model::Page*>& pages)
{
    m_prefetchTimer->blockSignals(true);
    m_prefetchTimer->stop();

    m_search->stopTasks();
    clearResults();
    // The text jobs read the pages that go now.
    s_searchModel->clearResults(this);
    m_search->stopTextScan();
    stopPageFetch();

    // The ends of a selection name pages and characters of the items that go now.
    m_selection->forget();

    deleteItemsAndPages();

    m_pages = pages;
    m_pageRotations = QList<int>(m_pages.size(), 0);
    m_arrivedPages = qMin(int(m_pages.size()), kImmediatePages);

    m_document = document;
    m_pageOwner = std::make_shared<const OwnedDocument>(document, pages);
    m_search->setPageOwner(m_pageOwner);

    const QStringList watchedPaths = m_autoRefreshWatcher->files() + m_autoRefreshWatcher->directories();
    if (!watchedPaths.isEmpty()) {
        m_autoRefreshWatcher->removePaths(watchedPaths);
    }
    if (s_settings->documentView().autoRefresh()) {
        m_autoRefreshWatcher->addPath(m_fileInfo.filePath());
    }

    m_paperColor = s_settings->pageItem().paperColor();
    m_document->setPaperColor(m_paperColor);

    preparePages();
    prepareThumbnails();
    prepareBackground();

    // Made again on the next request, for the new document.
    delete std::exchange(m_outlineModel, nullptr);
    m_pendingExpandedPaths.clear();

    Model::PropertyList properties = m_document->properties();
    properties.append(qMakePair(tr("File path"), m_fileInfo.absoluteFilePath()));
    properties.append(qMakePair(tr("File size"), fileSizeText(m_fileInfo.size())));
    properties.append(qMakePair(tr("File created"), m_fileInfo.birthTime().toString(Qt::TextDate)));
    properties.append(qMakePair(tr("File last modified"), m_fileInfo.lastModified().toString(Qt::TextDate)));
    properties.append(qMakePair(tr("File owner"), m_fileInfo.owner()));
    properties.append(qMakePair(tr("File group"), m_fileInfo.group()));
    delete std::exchange(m_propertiesModel, new PropertiesModel(properties, this));

    if (s_settings->documentView().prefetch()) {
        m_prefetchTimer->blockSignals(false);
        m_prefetchTimer->start();
    }

    if (!allPagesArrived()) {
        m_pageFetchTimer->start();
    }
}

void DocumentView::startPageFetch()
{
    if (allPagesArrived()) {
        return;
    }

    m_pageFetchCanceled = std::make_shared<std::atomic<bool>>(false);
    m_pageFetchGeneration.advance();
    const quint64 stamp = m_pageFetchGeneration.value();
    const QList<Model::Page*> pages = m_pages;
    const int first = m_arrivedPages;
    const std::shared_ptr<std::atomic<bool>> canceled = m_pageFetchCanceled;
    const std::shared_ptr<Courier::Link> link = m_courier->link();
    const Generation* generation = &m_pageFetchGeneration;

    // In document order, which is how the library reads its page tree, each page under the document's
    // lock on its own so that renders go between them. The fetch holds the pages; the view stops it
    // (stopPageFetch()) without waiting. Batches reach the view through its courier while it exists, and
    // one still queued for an earlier document is dropped by its generation.
    WorkerPools::start(WorkerPools::background(), [=, owner = m_pageOwner] {
        QElapsedTimer clock;
        clock.start();
        int reported = first;
        for (int index = first; index < pages.size(); ++index) {
            if (canceled->load()) {
                return;
            }
            static_cast<DeferredPage*>(pages.at(index))->resolve();
            if (index + 1 == pages.size() || clock.elapsed() >= kPageFetchBatchMilliseconds) {
                if (!link->post(*generation, stamp,
                                [this, from = reported, to = index + 1] { onPagesArrived(from, to); })) {
                    return;
                }
                reported = index + 1;
                clock.restart();
            }
        }
    });
}

void DocumentView::stopPageFetch()
{
    m_pageFetchTimer->stop();
    if (m_pageFetchCanceled != nullptr) {
        m_pageFetchCanceled->store(true);
    }
    // A batch still queued belongs to the pages that go.
    m_pageFetchGeneration.advance();
}

void DocumentView::onPagesArrived(int from, int to)
{
    if (from != m_arrivedPages || to > m_pages.size()) {
        return;
    }
    m_arrivedPages = to;

    // The current page keeps its spot at the viewport's corner while the pages change their sizes.
    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    bool resized = false;
    for (int index = from; index < to; ++index) {
        if (index < m_pageItems.size() && m_pageItems.at(index)->updatePageSize()) {
            resized = true;
        }
        if (index < m_thumbnailItems.size()) {
            ThumbnailItem* thumbnailItem = m_thumbnailItems.at(index);
            thumbnailItem->updatePageSize();
            thumbnailItem->setLabel(pageLabelFromNumber(index + 1));
        }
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
    prepareThumbnailsScene();
}

void DocumentView::loadDocumentDefaults()
{
    if (m_document->wantsContinuousMode()) {
        m_continuousMode = true;
    }

    if (m_document->wantsSinglePageMode()) {
        m_layout.reset(new SinglePageLayout());
    } else if (m_document->wantsTwoPagesMode()) {
        m_layout.reset(new TwoPagesLayout());
    } else if (m_document->wantsTwoPagesWithCoverPageMode()) {
        m_layout.reset(new TwoPagesWithCoverPageLayout());
    }

    if (m_document->wantsRightToLeftMode()) {
        m_rightToLeftMode = true;
    }
}

bool DocumentView::refresh()
{
    if (m_busy > 0 || m_document == nullptr) {
        return false;
    }

    const QString filePath = m_fileInfo.filePath();

    std::unique_ptr<Model::Document> document(PdfDocumentFactory::instance()->loadDocument(filePath));
    if (document == nullptr) {
        return false;
    }

    BusyScope busy(this);

    QList<Model::Page*> pages;
    if (!checkDocument(filePath, document.get(), pages)) {
        qDeleteAll(pages);
        return false;
    }

    qreal left = 0.0;
    qreal top = 0.0;
    saveLeftAndTop(left, top);

    // The file's facts in the properties are read anew.
    m_fileInfo.refresh();
    markLoaded();

    // Kept as the page that stands for its row.
    m_currentPage = m_layout->currentPage(qMin(m_currentPage, int(pages.size())));

    const QSet<QByteArray> expandedPaths = saveExpandedPaths();
    prepareDocument(document.release(), pages);
    // Restored when the new outline model is made.
    m_pendingExpandedPaths = expandedPaths;

    prepareScene();
    prepareView(left, top, true, 0);
    prepareThumbnailsScene();

    emit documentChanged();
    emit numberOfPagesChanged(numberOfPages());
    emit currentPageChanged(m_currentPage, false);

    return true;
}

QAbstractItemModel* DocumentView::outlineModel() const
{
    if (m_outlineModel == nullptr && m_document != nullptr) {
        // The models take the view as their parent and read its labels; building them changes nothing
        // else of the view.
        DocumentView* view = const_cast<DocumentView*>(this);
        const Model::Outline outline = m_document->outline();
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
    return m_document != nullptr ? m_document->fonts() : nullptr;
}

void DocumentView::setFirstPage(int firstPage)
{
    if (m_firstPage == firstPage) {
        return;
    }

    m_firstPage = firstPage;

    for (int index = 0; index < m_thumbnailItems.size(); ++index) {
        m_thumbnailItems.at(index)->setLabel(pageLabelFromNumber(index + 1));
    }

    prepareThumbnailsScene();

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
        const QString label = m_pages.at(number - 1)->label();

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
        for (int index = 0; index < m_pages.size(); ++index) {
            // Asked for by the user: a page still to arrive is made now, so that its label counts.
            if (const auto* deferred = dynamic_cast<const DeferredPage*>(m_pages.at(index))) {
                deferred->resolve();
            }
            if (m_pages.at(index)->label() == label) {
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
        title = m_fileInfo.completeBaseName();
    }

    return title;
}

QStringList DocumentView::openFilter()
{
    return PdfDocumentFactory::openFilter();
}

QStringList DocumentView::saveFilter() const
{
    return m_document != nullptr ? m_document->saveFilter() : QStringList();
}

bool DocumentView::canSave() const
{
    return m_document != nullptr && m_document->canSave();
}

void DocumentView::finishWrites()
{
    for (PageItem* pageItem : std::as_const(m_pageItems)) {
        pageItem->finishWrites();
    }
}

bool DocumentView::save(const QString& filePath, bool withChanges)
{
    if (m_document == nullptr) {
        return false;
    }
    finishWrites();

    QTemporaryFile temporaryFile;
    const QString suffix = QFileInfo(filePath).suffix();
    if (!suffix.isEmpty()) {
        temporaryFile.setFileTemplate(temporaryFile.fileTemplate() + QLatin1Char('.') + suffix);
    }

    if (!temporaryFile.open()) {
        return false;
    }
    temporaryFile.close();

    if (!m_document->save(temporaryFile.fileName(), withChanges)) {
        return false;
    }

    // A closed QTemporaryFile only keeps the name reserved and removes the file in the end.
    if (!copyWhole(temporaryFile.fileName(), filePath, nullptr)) {
        return false;
    }

    if (withChanges) {
        m_wasModified = false;
        m_copied = true;
    }

    return true;
}

bool DocumentView::saveCopy(const QString& filePath, QString* reason)
{
    if (m_document == nullptr) {
        if (reason != nullptr) {
            *reason = QStringLiteral("no document is open");
        }
        return false;
    }
    finishWrites();

    // Edits live in the open document only, and a file gone or replaced no longer holds what is shown:
    // the library writes the document then. Otherwise the file is the document, copied as it is.
    if (differsFromFile()) {
        if (!save(filePath, true)) {
            if (reason != nullptr) {
                *reason = QStringLiteral("the document could not be written with its changes");
            }
            return false;
        }
        return true;
    }
    if (!copyWhole(m_fileInfo.filePath(), filePath, reason)) {
        return false;
    }
    m_copied = true;
    return true;
}

void DocumentView::markLoaded()
{
    const QFileInfo file(m_fileInfo.filePath());
    m_loadedFileSize = file.size();
    m_loadedFileModified = file.lastModified();
    m_wasModified = false;
    m_editedSinceLoaded = false;
    m_copied = false;
}

bool DocumentView::hasUnsavedEdits() const
{
    if (m_wasModified) {
        return true;
    }
    return std::any_of(m_pageItems.cbegin(), m_pageItems.cend(),
                       [](const PageItem* pageItem) { return pageItem->hasUnwrittenEdits(); });
}

bool DocumentView::differsFromFile() const
{
    if (m_editedSinceLoaded || hasUnsavedEdits()) {
        return true;
    }
    const QFileInfo file(m_fileInfo.filePath());
    return !file.isFile() || file.size() != m_loadedFileSize || file.lastModified() != m_loadedFileModified;
}

bool DocumentView::print(QPrinter* printer, const PrintOptions& printOptions)
{
    finishWrites();
    const int fromPage = printer->fromPage() != 0 ? printer->fromPage() : 1;
    const int toPage = printer->toPage() != 0 ? printer->toPage() : numberOfPages();

    return printUsingQt(printer, printOptions, fromPage, toPage);
}

bool DocumentView::printUsingQt(QPrinter* printer, const PrintOptions& printOptions, int fromPage, int toPage)
{
    // A printer may ask for pages the document does not have.
    fromPage = qMax(fromPage, 1);
    toPage = qMin(toPage, numberOfPages());

    // An empty range starts no print job, so no blank page comes out.
    if (fromPage > toPage) {
        return true;
    }

    BusyScope busy(this);

    QProgressDialog progressDialog(this);
    progressDialog.setWindowModality(Qt::WindowModal);
    progressDialog.setLabelText(tr("Printing '%1'...").arg(m_fileInfo.completeBaseName()));
    progressDialog.setRange(fromPage - 1, toPage);

    QPainter painter;
    if (!painter.begin(printer)) {
        return false;
    }

    const qreal physicalDpiX = printer->physicalDpiX();
    const qreal physicalDpiY = printer->physicalDpiY();
    const qreal resolutionX = qMin(physicalDpiX, kMaximumPrintResolution);
    const qreal resolutionY = qMin(physicalDpiY, kMaximumPrintResolution);

    bool result = true;

    for (int index = fromPage - 1; index <= toPage - 1; ++index) {
        progressDialog.setValue(index);
        QCoreApplication::processEvents();

        const Model::Page* page = m_pages.at(index);
        // A page still to arrive tells its own size only once made; printing waits for it.
        if (const auto* deferred = dynamic_cast<const DeferredPage*>(page)) {
            deferred->resolve();
        }
        const QSizeF size = page->size();

        painter.save();

        if (printOptions.fitToPage) {
            const qreal width = physicalDpiX / 72.0 * size.width();
            const qreal height = physicalDpiY / 72.0 * size.height();
            const qreal scale = qMin(printer->width() / width, printer->height() / height);

            painter.setTransform(QTransform::fromScale(scale, scale));
        } else {
            painter.setTransform(QTransform::fromScale(printer->logicalDpiX() / physicalDpiX,
                                                       printer->logicalDpiY() / physicalDpiY));
        }

        // A page far larger than paper is printed at a lower resolution, so that its image stays in
        // bounds.
        const qreal bound = RenderTask::boundedScale(
            QSizeF(size.width() * resolutionX / 72.0, size.height() * resolutionY / 72.0));
        const qreal pageResolutionX = resolutionX * bound;
        const qreal pageResolutionY = resolutionY * bound;

        // The image covers the page as one at the printer's own resolution would.
        painter.scale(physicalDpiX / pageResolutionX, physicalDpiY / pageResolutionY);

        const QImage image = page->render(pageResolutionX, pageResolutionY, Rotation0, QRect());
        if (image.isNull()) {
            painter.restore();
            printer->abort();
            result = false;
            break;
        }

        painter.drawImage(QPointF(0.0, 0.0), image);

        painter.restore();

        if (index < toPage - 1) {
            printer->newPage();
        }

        QCoreApplication::processEvents();

        if (progressDialog.wasCanceled()) {
            printer->abort();
            result = false;
            break;
        }
    }

    painter.end();

    return result;
}

} // namespace vellum
