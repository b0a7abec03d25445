#include "documentcontroller.h"

#include "items/rendertask.h"
#include "model/page.h"
#include "model/pdfdocumentfactory.h"
#include "settings/settings.h"
#include "view/deferredpage.h"
#include "view/savecopyjob.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <optional>

namespace vellum {

namespace {

// Pages go to the printer as images; beyond this resolution they only grow, not sharpen, and a page at a
// printer's native 1200 dpi would take hundreds of megabytes.
constexpr qreal kMaximumPrintResolution = 300.0;

// Long enough for the first page's render to get the document's lock before the page fetch does.
constexpr int kPageFetchDelayMilliseconds = 100;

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

void setError(SaveError* error, SaveError value)
{
    if (error != nullptr) {
        *error = value;
    }
}

} // namespace

DocumentController::BusyScope::BusyScope(DocumentController* controller) : m_controller(controller)
{
    ++m_controller->m_busy;
}

DocumentController::BusyScope::~BusyScope()
{
    if (--m_controller->m_busy == 0 && std::exchange(m_controller->m_refreshPending, false)) {
        m_controller->m_autoRefreshTimer->start();
    }
}

DocumentController::DocumentController(QObject* parent) : QObject(parent)
{
    m_courier = new Courier(this);
    m_pageFetchTimer = new QTimer(this);
    m_pageFetchTimer->setInterval(kPageFetchDelayMilliseconds);
    m_pageFetchTimer->setSingleShot(true);
    connect(m_pageFetchTimer, &QTimer::timeout, this, &DocumentController::startPageFetch);

    m_autoRefreshWatcher = new QFileSystemWatcher(this);
    m_autoRefreshTimer = new QTimer(this);
    m_autoRefreshTimer->setInterval(Settings::instance()->documentView().autoRefreshTimeout());
    m_autoRefreshTimer->setSingleShot(true);
    connect(m_autoRefreshWatcher, &QFileSystemWatcher::fileChanged, m_autoRefreshTimer,
            qOverload<>(&QTimer::start));
    connect(m_autoRefreshTimer, &QTimer::timeout, this, &DocumentController::onAutoRefreshTimeout);
}

DocumentController::~DocumentController()
{
    // A save still under way ends its busy scope while this controller is whole; its worker ends alone.
    qDeleteAll(findChildren<SaveCopyJob*>(Qt::FindDirectChildrenOnly));
    close();
}

void DocumentController::close()
{
    stopSnapshot();
    stopPageFetch();
    m_pages.clear();
    m_document = nullptr;
    m_arrivedPages = 0;
    // Work still under way on the pages holds them; else they go now, the private copy with the document.
    m_owner.reset();
}

std::shared_ptr<const Model::Document> DocumentController::sharedDocument() const
{
    return m_document != nullptr ? std::shared_ptr<const Model::Document>(m_owner, m_document) : nullptr;
}

QList<SharedPage> DocumentController::sharedPages() const
{
    QList<SharedPage> pages;
    pages.reserve(m_pages.size());
    for (int index = 0; index < m_pages.size(); ++index) {
        pages.append(sharedPage(index));
    }
    return pages;
}

bool DocumentController::open(const QString& filePath)
{
    if (isBusy()) {
        return false;
    }
    return openDocument(
        filePath, std::unique_ptr<Model::Document>(PdfDocumentFactory::instance()->loadDocument(filePath)),
        false);
}

bool DocumentController::openLoaded(const QString& filePath, std::unique_ptr<Model::Document> document)
{
    return openDocument(filePath, std::move(document), false);
}

bool DocumentController::refresh()
{
    if (isBusy() || m_document == nullptr) {
        return false;
    }
    const QString filePath = m_fileInfo.filePath();
    return openDocument(
        filePath, std::unique_ptr<Model::Document>(PdfDocumentFactory::instance()->loadDocument(filePath)),
        true);
}

bool DocumentController::openDocument(const QString& filePath, std::unique_ptr<Model::Document> document,
                                      bool refreshed)
{
    if (isBusy() || document == nullptr) {
        return false;
    }

    BusyScope busy(this);

    QList<Model::Page*> pages;
    if (!checkDocument(filePath, document.get(), pages)) {
        qDeleteAll(pages);
        return false;
    }

    // A batch still queued belongs to the pages that go.
    stopPageFetch();
    emit documentAboutToChange(refreshed, int(pages.size()));
    close();

    if (refreshed) {
        // The file's facts in the properties are read anew.
        m_fileInfo.refresh();
    } else {
        m_fileInfo.setFile(filePath);
    }
    markLoaded();

    m_document = document.release();
    m_pages = pages;
    m_owner = std::make_shared<const OwnedDocument>(m_document, m_pages);
    m_arrivedPages = qMin(int(m_pages.size()), kImmediatePages);
    watchFile();

    emit documentChanged(refreshed);

    if (!allPagesArrived()) {
        m_pageFetchTimer->start();
    }
    // Read from its file until the copy made here takes its place.
    if (const std::shared_ptr<Model::DocumentSource> source = this->source();
        source != nullptr && source->state() == Model::DocumentSource::State::Copying) {
        startSnapshot();
    }
    return true;
}

void DocumentController::startSnapshot()
{
    stopSnapshot();
    m_snapshotCanceled = std::make_shared<std::atomic<bool>>(false);
    m_takingSnapshot = true;
    const quint64 stamp = m_snapshotGeneration.advance();
    const std::shared_ptr<std::atomic<bool>> canceled = m_snapshotCanceled;
    const std::shared_ptr<Courier::Link> link = m_courier->link();
    const Generation* generation = &m_snapshotGeneration;

    // The copy holds the source only while it runs; a tab closed or the program ending stops it within
    // one step of the copy, and the copy goes with the source.
    WorkerPools::start(WorkerPools::background(), [=, path = m_fileInfo.filePath(), source = source()] {
        QString reason;
        const bool switched = source->copyInBackground([canceled] { return canceled->load(); }, &reason);
        if (canceled->load()) {
            return;
        }
        if (!switched) {
            qWarning().noquote() << "No private copy of" << path << "could be made:" << reason
                                 << "- the document goes on reading its file";
        }
        link->post(*generation, stamp, [this, switched] { onSnapshotTaken(switched); });
    });
}

void DocumentController::stopSnapshot()
{
    if (m_snapshotCanceled != nullptr) {
        m_snapshotCanceled->store(true);
    }
    m_snapshotGeneration.advance();
    m_takingSnapshot = false;
}

void DocumentController::onSnapshotTaken(bool switched)
{
    m_takingSnapshot = false;
    emit snapshotTaken(switched);
}

bool DocumentController::checkDocument(const QString& filePath, Model::Document* document,
                                       QList<Model::Page*>& pages)
{
    if (document->isLocked()) {
        const QString title = tr("Unlock %1").arg(QFileInfo(filePath).completeBaseName());
        const QString password = m_passwordPrompt ? m_passwordPrompt(title, tr("Password:")) : QString();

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

void DocumentController::watchFile()
{
    const QStringList watchedPaths = m_autoRefreshWatcher->files() + m_autoRefreshWatcher->directories();
    if (!watchedPaths.isEmpty()) {
        m_autoRefreshWatcher->removePaths(watchedPaths);
    }
    if (Settings::instance()->documentView().autoRefresh()) {
        m_autoRefreshWatcher->addPath(m_fileInfo.filePath());
    }
}

void DocumentController::onAutoRefreshTimeout()
{
    // Opening and printing run the event loop in slices; their pages must not change under them.
    if (isBusy()) {
        m_refreshPending = true;
        return;
    }

    // A file gone is no edit: the document keeps what it shows, and a copy of it is written from the
    // document (differsFromFile()).
    const QString filePath = m_fileInfo.filePath();
    if (!QFileInfo::exists(filePath)) {
        return;
    }

    // An editor that saves by renaming a new file over the old one leaves the watch on the old file (or
    // ends it); watch whatever file the path names now, also when the refresh below fails.
    if (Settings::instance()->documentView().autoRefresh()) {
        m_autoRefreshWatcher->removePath(filePath);
        m_autoRefreshWatcher->addPath(filePath);
    }

    refresh();
}

void DocumentController::startPageFetch()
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
    // lock on its own so that renders go between them. The fetch holds the pages; the controller stops it
    // (stopPageFetch()) without waiting. Batches reach the controller through its courier while it exists,
    // and one still queued for an earlier document is dropped by its generation.
    WorkerPools::start(WorkerPools::background(), [=, owner = m_owner] {
        QElapsedTimer clock;
        clock.start();
        int reported = first;
        // A fetch stopped while it waits for the document (a render or a damaged file's page tree holding
        // it) gives up waiting.
        const std::function<bool()> stopped = [canceled] {
            return canceled->load();
        };
        for (int index = first; index < pages.size(); ++index) {
            static_cast<DeferredPage*>(pages.at(index))->resolve(stopped);
            if (canceled->load()) {
                return;
            }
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

void DocumentController::stopPageFetch()
{
    m_pageFetchTimer->stop();
    if (m_pageFetchCanceled != nullptr) {
        m_pageFetchCanceled->store(true);
    }
    // A batch still queued belongs to the pages that go.
    m_pageFetchGeneration.advance();
}

void DocumentController::onPagesArrived(int from, int to)
{
    if (from != m_arrivedPages || to > m_pages.size()) {
        return;
    }
    m_arrivedPages = to;
    emit pagesArrived(from, to);
}

Model::PropertyList DocumentController::properties() const
{
    if (m_document == nullptr) {
        return {};
    }
    Model::PropertyList properties = m_document->properties();
    properties.append(qMakePair(tr("File path"), m_fileInfo.absoluteFilePath()));
    properties.append(qMakePair(tr("File size"), fileSizeText(m_fileInfo.size())));
    properties.append(qMakePair(tr("File created"), m_fileInfo.birthTime().toString(Qt::TextDate)));
    properties.append(qMakePair(tr("File last modified"), m_fileInfo.lastModified().toString(Qt::TextDate)));
    properties.append(qMakePair(tr("File owner"), m_fileInfo.owner()));
    properties.append(qMakePair(tr("File group"), m_fileInfo.group()));
    return properties;
}

QStringList DocumentController::openFilter()
{
    return PdfDocumentFactory::openFilter();
}

QStringList DocumentController::saveFilter() const
{
    return m_document != nullptr ? m_document->saveFilter() : QStringList();
}

bool DocumentController::canSave() const
{
    return m_document != nullptr && m_document->canSave();
}

void DocumentController::finishWrites()
{
    if (m_pendingWrites != nullptr) {
        m_pendingWrites->finishWrites();
    }
}

bool DocumentController::save(const QString& filePath, bool withChanges, QString* reason, SaveError* error)
{
    return waitForSave(startSave(filePath, withChanges, withChanges ? SaveMarks::Saved : SaveMarks::Nothing),
                       reason, error);
}

bool DocumentController::saveCopy(const QString& filePath, QString* reason, SaveError* error)
{
    return waitForSave(startSaveCopy(filePath), reason, error);
}

bool DocumentController::waitForSave(SaveCopyJob* job, QString* reason, SaveError* error)
{
    const std::unique_ptr<SaveCopyJob> owned(job);
    job->wait();
    if (reason != nullptr) {
        *reason = job->reason();
    }
    setError(error, job->error());
    return job->succeeded();
}

SaveCopyJob* DocumentController::startSave(const QString& filePath, bool withChanges, SaveMarks marks)
{
    if (m_document == nullptr) {
        return new SaveCopyJob(QStringLiteral("no document is open"), SaveError::WriteFailed, this);
    }
    finishWrites();
    // A document that reads its file writes what the file holds now: only while that is what was opened.
    const std::shared_ptr<Model::DocumentSource> source = this->source();
    QString changed;
    if (source != nullptr && !source->holdsOpenedBytes(&changed)) {
        return new SaveCopyJob(changed, SaveError::SourceChanged, this);
    }

    SavePlan plan;
    plan.target = filePath;
    plan.document = sharedDocument();
    plan.withChanges = withChanges;
    // About what the document takes, to tell a disk without room when the system's error is gone.
    plan.size = qMax<qint64>(source != nullptr ? source->size() : m_fileInfo.size(), 0);
    if (source != nullptr) {
        plan.sourceHolds = [source](QString* reason) {
            return source->holdsOpenedBytes(reason);
        };
    }
    return startJob(std::move(plan), marks);
}

SaveCopyJob* DocumentController::startSaveCopy(const QString& filePath)
{
    if (m_document == nullptr) {
        return new SaveCopyJob(QStringLiteral("no document is open"), SaveError::WriteFailed, this);
    }
    finishWrites();

    // Edits live in the open document only: the library writes the document with them. Without edits the
    // document is the bytes it was opened from, copied as they are from the private copy whatever the
    // file holds now; a document read from its file itself has only the file to copy while it holds them
    // (save() asks its source).
    const bool edited = m_editedSinceLoaded || hasUnsavedEdits();
    const std::shared_ptr<Model::DocumentSource> source = this->source();
    if (edited || (source == nullptr && differsFromFile())) {
        return startSave(filePath, true, SaveMarks::Saved);
    }
    const std::shared_ptr<const Model::FileSnapshot> snapshot =
        source != nullptr ? source->snapshot() : nullptr;
    if (source != nullptr && snapshot == nullptr) {
        return startSave(filePath, false, SaveMarks::Copied);
    }
    SavePlan plan;
    plan.target = filePath;
    plan.source = snapshot != nullptr ? snapshot->path() : m_fileInfo.filePath();
    plan.size = snapshot != nullptr ? snapshot->size() : QFileInfo(plan.source).size();
    return startJob(std::move(plan), SaveMarks::Copied);
}

SaveCopyJob* DocumentController::startJob(SavePlan plan, SaveMarks marks)
{
    auto* job = new SaveCopyJob(std::move(plan), this);
    // The document stays as it is until the copy is written (an automatic refresh waits); an edit made
    // meanwhile is not in the copy, and keeps the document unsaved.
    auto busy = std::make_shared<std::optional<BusyScope>>();
    busy->emplace(this);
    connect(job, &SaveCopyJob::finished, this, [this, busy, marks, edits = m_edits](bool succeeded) {
        busy->reset();
        if (!succeeded || edits != m_edits) {
            return;
        }
        if (marks == SaveMarks::Saved) {
            m_wasModified = false;
        }
        if (marks != SaveMarks::Nothing) {
            m_copied = true;
        }
    });
    return job;
}

void DocumentController::markLoaded()
{
    m_wasModified = false;
    m_editedSinceLoaded = false;
    m_copied = false;
}

bool DocumentController::hasUnsavedEdits() const
{
    if (m_wasModified) {
        return true;
    }
    return m_pendingWrites != nullptr && m_pendingWrites->hasUnwrittenEdits();
}

bool DocumentController::differsFromFile() const
{
    if (m_editedSinceLoaded || hasUnsavedEdits()) {
        return true;
    }
    if (source() != nullptr) {
        return fileChange() != FileChange::None;
    }
    return !QFileInfo(m_fileInfo.filePath()).isFile();
}

FileChange DocumentController::fileChange() const
{
    if (const std::shared_ptr<Model::DocumentSource> source = this->source()) {
        return source->compare();
    }
    // A document that reads its file by its own means tells nothing of its bytes.
    return QFileInfo::exists(m_fileInfo.filePath()) ? FileChange::None : FileChange::Gone;
}

bool DocumentController::fileReplaced() const
{
    const FileChange change = fileChange();
    return change == FileChange::Rewritten || change == FileChange::Replaced;
}

void DocumentController::markModified()
{
    ++m_edits;
    m_wasModified = true;
    m_editedSinceLoaded = true;
    m_copied = false;
}

bool DocumentController::print(QPrinter* printer, const PrintOptions& printOptions,
                               const PrintProgress& progress)
{
    finishWrites();
    const int fromPage = printer->fromPage() != 0 ? printer->fromPage() : 1;
    const int toPage = printer->toPage() != 0 ? printer->toPage() : numberOfPages();

    return printRange(printer, printOptions, fromPage, toPage, progress);
}

bool DocumentController::printRange(QPrinter* printer, const PrintOptions& printOptions, int fromPage,
                                    int toPage, const PrintProgress& progress)
{
    // A printer may ask for pages the document does not have.
    fromPage = qMax(fromPage, 1);
    toPage = qMin(toPage, numberOfPages());

    // An empty range starts no print job, so no blank page comes out.
    if (fromPage > toPage) {
        return true;
    }

    BusyScope busy(this);

    if (progress.begin) {
        progress.begin(fromPage - 1, toPage);
    }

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
        if (progress.page) {
            progress.page(index);
        }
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

        if (progress.canceled && progress.canceled()) {
            printer->abort();
            result = false;
            break;
        }
    }

    painter.end();

    return result;
}

} // namespace vellum
