#include "documenttabwidget.h"

#include "bookmarkdialog.h"
#include "common.h"
#include "documentprogressdialog.h"
#include "filedialogs.h"
#include "leftpanel.h"
#include "model/document.h"
#include "model/documentsource.h"
#include "nativemessagebox.h"
#include "nodragfilter.h"
#include "preparedpdf.h"
#include "programend.h"
#include "searchrefreshscheduler.h"
#include "view/documentview.h"
#include "view/printoptions.h"
#include "view/savecopyjob.h"
#include "view/searchmodel.h"
#include "workerpools.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtNumeric>

#include <utility>

namespace {

constexpr int kSearchRefreshIntervalMs = 50;
// A copy written within this time shows no card; a longer one shows its progress with Cancel.
constexpr int kSaveProgressDelayMs = 500;
constexpr int kSaveProgressIntervalMs = 100;
constexpr int kThumbnailPanelSize = 180;
constexpr int kViewSize = 1000;
const QSize kThumbnailsViewportSize(180, 600);

DocumentTabWidget::PrintDialogRunner& printDialogRunner()
{
    static DocumentTabWidget::PrintDialogRunner s_runner;
    return s_runner;
}

DocumentTabWidget::SaveFileChooser& saveFileChooser()
{
    static DocumentTabWidget::SaveFileChooser s_chooser;
    return s_chooser;
}

DocumentTabWidget::CloseQuestion& closeQuestion()
{
    static DocumentTabWidget::CloseQuestion s_question;
    return s_question;
}

bool runPrintDialog(QPrinter* printer, QWidget* parent)
{
    if (printDialogRunner()) {
        return printDialogRunner()(printer, parent);
    }
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QString chooseSaveFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    if (saveFileChooser()) {
        return saveFileChooser()(parent, title, folder, filter);
    }
    // Qt's own dialog keeps a name typed without a suffix as it is, and the program's open dialog, which
    // lists "*.pdf", would then hide the file.
    return FileDialogs::saveFileName(parent, title, folder, filter, QStringLiteral("pdf"));
}

DocumentTabWidget::CloseAnswer askBeforeClosing(QWidget* parent, const QString& documentName,
                                                DocumentTabWidget::CloseReason reason)
{
    if (closeQuestion()) {
        return closeQuestion()(parent, documentName, reason);
    }
    QMessageBox box(QMessageBox::Warning, documentName, DocumentTabWidget::tr("Save a copy before closing?"),
                    QMessageBox::NoButton, parent);
    if (reason == DocumentTabWidget::CloseReason::FileGone) {
        box.setInformativeText(DocumentTabWidget::tr("The file of \"%1\" was moved or deleted after it was "
                                                     "opened. The document, with any changes to it, is "
                                                     "lost when it closes without a copy.")
                                   .arg(documentName));
    } else if (reason == DocumentTabWidget::CloseReason::FileRewritten) {
        box.setInformativeText(
            DocumentTabWidget::tr("The file of \"%1\" was changed by another program after "
                                  "it was opened and no longer holds the document shown. "
                                  "The document, with any changes to it, is lost when it "
                                  "closes without a copy.")
                .arg(documentName));
    } else if (reason == DocumentTabWidget::CloseReason::FileReplaced) {
        box.setInformativeText(DocumentTabWidget::tr("The file of \"%1\" was replaced by another file after "
                                                     "it was opened. The document shown, with any changes "
                                                     "to it, is lost when it closes without a copy.")
                                   .arg(documentName));
    } else {
        box.setInformativeText(DocumentTabWidget::tr("\"%1\" has changes, such as filled-in form fields or "
                                                     "edited notes, that are not saved in its file. They "
                                                     "are lost when it closes without a copy.")
                                   .arg(documentName));
    }
    QPushButton* save = box.addButton(DocumentTabWidget::tr("Save a Copy..."), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(DocumentTabWidget::tr("Discard"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save) {
        return DocumentTabWidget::CloseAnswer::SaveCopy;
    }
    if (box.clickedButton() == discard) {
        return DocumentTabWidget::CloseAnswer::Discard;
    }
    return DocumentTabWidget::CloseAnswer::Cancel;
}

// What became of the view's file, found on a worker: a file whose status moved is read whole, which takes
// seconds for a large one, and the window keeps painting meanwhile (user input waits).
vellum::FileChange fileChangeOffThread(const vellum::DocumentView& view)
{
    const std::shared_ptr<vellum::Model::DocumentSource> source = view.source();
    if (source == nullptr) {
        return view.fileChange();
    }
    auto work =
        vellum::WorkerPools::run(vellum::WorkerPools::background(), [source] { return source->compare(); });
    if (!work.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(work.future());
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    work.join();
    return work.result();
}

// Sizes in the units the properties use.
QString sizeText(qint64 bytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    if (bytes < kMiB) {
        return DocumentTabWidget::tr("%1 KB").arg((bytes + 1023) / 1024);
    }
    return DocumentTabWidget::tr("%1 MB").arg(bytes / kMiB);
}

// Names what kept the copy from being written, as far as it is known.
QString exportFailureText(vellum::SaveError error, const QString& target)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    switch (error) {
    case vellum::SaveError::FolderNotWritable:
        return DocumentTabWidget::tr("The folder \"%1\" may not be written to. Choose another folder.")
            .arg(folder);
    case vellum::SaveError::DiskFull:
        return DocumentTabWidget::tr("The disk has no room for the PDF file. Make room on it or choose "
                                     "another disk.");
    case vellum::SaveError::DocumentRefused:
        return DocumentTabWidget::tr("The PDF library could not write this document.");
    case vellum::SaveError::SourceChanged:
        return DocumentTabWidget::tr(
            "Other bytes were written into the document's file before the program had "
            "its own copy of it, so the document shown can no longer be written. Open "
            "the file again.");
    case vellum::SaveError::None:
    case vellum::SaveError::WriteFailed:
        break;
    }
    return DocumentTabWidget::tr("The PDF file could not be written. Check that the disk has room and "
                                 "that the folder may be written to.");
}

// Both exist and are one file, whatever path leads to it.
bool isSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

} // namespace

DocumentTabWidgetServices DocumentTabWidgetServices::defaultServices()
{
    DocumentTabWidgetServices services;
    services.defaultSaveDirectory = [] {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return documents.isEmpty() ? QDir::homePath() : documents;
    };
    services.rememberSaveDirectory = [](const QString&) {
    };
    return services;
}

DocumentTabWidget::DocumentTabWidget(QWidget* parent)
    : QWidget(parent), m_services(DocumentTabWidgetServices::defaultServices())
{
    m_splitter = new NoDragFilter(Qt::Horizontal, this);
    m_leftPanel = new LeftPanel(m_splitter);
    m_view = new vellum::DocumentView(m_splitter);
    m_splitter->addWidget(m_leftPanel);
    m_splitter->addWidget(m_view);

    // The panel starts collapsed, and its border can neither be dragged nor shows a resize cursor.
    m_splitter->setHandleWidth(0);
    m_splitter->setSizes({0, kViewSize});
    QSplitterHandle* handle = m_splitter->handle(1);
    handle->installEventFilter(m_splitter);
    handle->setCursor(Qt::ArrowCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    connect(m_view, &vellum::DocumentView::currentPageChanged, this,
            [this](int page, bool) { syncCurrentThumbnail(page); });

    m_refreshScheduler = new SearchRefreshScheduler(kSearchRefreshIntervalMs, this);
    connect(m_refreshScheduler, &SearchRefreshScheduler::refreshRequested, this,
            &DocumentTabWidget::refreshSearchResults);

    SearchResultsTable* table = m_leftPanel->resultsTable();
    table->setSource(vellum::SearchModel::instance(), [this] { return searchRootIndex(); });
    connect(table, &SearchResultsTable::refreshWanted, this, &DocumentTabWidget::scheduleSearchRefresh);

    // Rows scrolled into view read their texts then.
    QScrollBar* resultsBar = table->verticalScrollBar();
    connect(resultsBar, &QScrollBar::valueChanged, this, &DocumentTabWidget::scheduleSearchRefresh);
    connect(resultsBar, &QScrollBar::rangeChanged, this, &DocumentTabWidget::scheduleSearchRefresh);

    connect(m_view, &vellum::DocumentView::searchFinished, this, &DocumentTabWidget::onSearchFinished);
    connect(m_leftPanel, &LeftPanel::searchResultActivated, this,
            &DocumentTabWidget::onSearchResultActivated);
}

DocumentTabWidget::~DocumentTabWidget()
{
    // The children go after this body: the view clears its results from the model and may end its
    // search, and none of that may reach the tab that is half gone by then.
    m_leftPanel->resultsTable()->setFollowing(false);
    m_leftPanel->resultsTable()->verticalScrollBar()->disconnect(this);
    m_view->disconnect(this);
    m_leftPanel->disconnect(this);
    // The view still reads the file through what it opened; the name goes now.
    removeOwnPdfFile();
}

void DocumentTabWidget::setServices(DocumentTabWidgetServices services)
{
    m_services = std::move(services);
}

bool DocumentTabWidget::initDocumentView(const QString& sourcePath, const QString& pdfPath)
{
    return initDocumentView(sourcePath, *PreparedPdf::fromFile(pdfPath));
}

bool DocumentTabWidget::initDocumentView(const QString& sourcePath, const QByteArray& pdfData)
{
    return initDocumentView(sourcePath, *PreparedPdf::fromBytes(pdfData));
}

bool DocumentTabWidget::initDocumentView(const QString& sourcePath, PreparedPdf& prepared)
{
    if (!prepared.error().isEmpty()) {
        NativeMessageBox::warning(this, tr("Open Failed"), prepared.error());
        return false;
    }
    m_sourcePath = sourcePath;
    m_pdfPath = prepared.path();
    m_ownsPdfFile = prepared.ownsFile();
    prepared.releaseFile();

    if (!m_view->openLoaded(m_pdfPath, prepared.takeDocument())) {
        qWarning() << "Could not open the PDF file" << m_pdfPath << "of" << sourcePath;
        removeOwnPdfFile();
        NativeMessageBox::warning(this, tr("Open Failed"), tr("Unable to open the document."));
        return false;
    }

    prepareDocumentView();
    attachThumbnailScene();
    return true;
}

QString DocumentTabWidget::persistPdfData(const QByteArray& data) const
{
    return PreparedPdf::persist(data);
}

void DocumentTabWidget::removeOwnPdfFile()
{
    if (m_ownsPdfFile) {
        QFile::remove(m_pdfPath);
        m_ownsPdfFile = false;
    }
}

void DocumentTabWidget::prepareDocumentView()
{
    m_view->setContinuousMode(true);
    m_view->setLayoutMode(vellum::SinglePageMode);
    m_view->setScaleMode(vellum::FitToPageSizeMode);
    m_view->setDragMode(QGraphicsView::NoDrag);
    m_view->setRubberBandMode(vellum::ByModifiersMode);
}

void DocumentTabWidget::attachThumbnailScene()
{
    m_view->setThumbnailsOrientation(Qt::Vertical);
    m_view->setThumbnailsViewportSize(kThumbnailsViewportSize);
    m_leftPanel->setThumbnailScene(m_view->thumbnailsScene());
}

void DocumentTabWidget::zoomIn()
{
    m_view->zoomIn();
}

void DocumentTabWidget::zoomOut()
{
    m_view->zoomOut();
}

void DocumentTabWidget::zoomToOne()
{
    m_view->originalSize();
}

void DocumentTabWidget::zoomToFitWidth()
{
    m_view->setScaleMode(vellum::FitToPageWidthMode);
}

void DocumentTabWidget::setSinglePageMode()
{
    m_view->setLayoutMode(vellum::SinglePageMode);
}

void DocumentTabWidget::setTwoUpMode()
{
    m_view->setLayoutMode(vellum::TwoPagesMode);
}

void DocumentTabWidget::setContinuous(bool on)
{
    m_view->setContinuousMode(on);
}

bool DocumentTabWidget::isTwoUpMode() const
{
    const vellum::LayoutMode mode = m_view->layoutMode();
    return mode == vellum::TwoPagesMode || mode == vellum::TwoPagesWithCoverPageMode;
}

bool DocumentTabWidget::isContinuous() const
{
    return m_view->continuousMode();
}

void DocumentTabWidget::rotateAllPages(bool clockwise)
{
    if (clockwise) {
        m_view->rotateRight();
    } else {
        m_view->rotateLeft();
    }
}

void DocumentTabWidget::rotateCurrentPage(bool clockwise)
{
    if (clockwise) {
        m_view->rotatePageRight(m_view->currentPage());
    } else {
        m_view->rotatePageLeft(m_view->currentPage());
    }
}

void DocumentTabWidget::goToFirstPage()
{
    m_view->firstPage();
}

void DocumentTabWidget::goToLastPage()
{
    m_view->lastPage();
}

void DocumentTabWidget::goToNextPage()
{
    m_view->nextPage();
}

void DocumentTabWidget::goToPreviousPage()
{
    m_view->previousPage();
}

void DocumentTabWidget::goToPage(int page)
{
    m_view->jumpToPage(page, true, qQNaN(), qQNaN());
}

int DocumentTabWidget::getDocumentPageNumber() const
{
    return m_view->currentPage();
}

int DocumentTabWidget::leftPanelState() const
{
    const int state = m_leftPanel->state();
    return state == LeftPanel::Thumbnails || state == LeftPanel::SearchResults ? state : LeftPanel::Closed;
}

void DocumentTabWidget::openThumbnailPanel()
{
    m_leftPanel->openThumbnails();
    m_splitter->setSizes({kThumbnailPanelSize, kViewSize});
    m_leftPanel->syncCurrentThumbnail(m_view->thumbnailItems(), m_view->currentPage());
    updateResultsFollowing();
}

void DocumentTabWidget::closeThumbnailPanel()
{
    m_leftPanel->closePanel();
    m_splitter->setSizes({0, kViewSize});
    updateResultsFollowing();
}

void DocumentTabWidget::syncCurrentThumbnail(int page)
{
    m_leftPanel->syncCurrentThumbnail(m_view->thumbnailItems(), page);
}

void DocumentTabWidget::searchText(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        clearSearch();
        return;
    }

    m_leftPanel->showSearchResults();
    m_splitter->setSizes({kThumbnailPanelSize, kViewSize});
    m_leftPanel->clearSearchResults();
    m_lastNoTextSearch.clear();

    m_view->startSearch(text, false, false);
    updateResultsFollowing();
}

void DocumentTabWidget::clearSearch()
{
    m_view->cancelSearch();
    m_view->clearResults();
    m_leftPanel->clearSearchResults();
    m_leftPanel->showThumbnails();
    m_lastNoTextSearch.clear();
    updateResultsFollowing();
}

void DocumentTabWidget::updateResultsFollowing()
{
    const bool shown = isVisible() && m_leftPanel->state() == LeftPanel::SearchResults;
    m_leftPanel->resultsTable()->setFollowing(shown, m_view->currentSearchResult());
    if (!shown) {
        m_refreshScheduler->cancel();
    }
}

void DocumentTabWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateResultsFollowing();
}

void DocumentTabWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateResultsFollowing();
}

void DocumentTabWidget::scheduleSearchRefresh()
{
    // A list that is not shown has nothing to refresh, whatever its scroll bar does meanwhile.
    if (m_leftPanel->resultsTable()->isFollowing()) {
        m_refreshScheduler->requestRefresh();
    }
}

void DocumentTabWidget::refreshSearchResults()
{
    // Only a list on screen follows the model (updateResultsFollowing).
    m_leftPanel->resultsTable()->refresh();
}

QModelIndex DocumentTabWidget::searchRootIndex() const
{
    return vellum::SearchModel::instance()->findView(m_view);
}

void DocumentTabWidget::onSearchFinished()
{
    refreshSearchResults();

    const QString text = m_view->searchText().trimmed();
    if (text.isEmpty() || m_view->searchWasCanceled() || m_view->hasSearchResults() ||
        m_view->hasSearchableText() || text == m_lastNoTextSearch) {
        return;
    }
    m_lastNoTextSearch = text;
    NativeMessageBox::info(this, tr("Search"), tr("This document does not contain searchable text."));
}

void DocumentTabWidget::onSearchResultActivated(const QPersistentModelIndex& index)
{
    if (index.isValid()) {
        m_view->findResult(index);
    }
}

void DocumentTabWidget::addBookmark()
{
    // One card at a time: asking again goes back to the open card, whose typed name another card would hide.
    if (m_bookmarkCard) {
        m_bookmarkCard->raise();
        m_bookmarkCard->activateNameField();
        return;
    }
    m_bookmarkCard = new BookmarkDialog(QFileInfo(m_sourcePath).fileName(), m_view->currentPage(), this);
    m_bookmarkCard->show();
}

void DocumentTabWidget::documentPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!runPrintDialog(&printer, this)) {
        return;
    }
    if (!m_view->print(&printer, vellum::PrintOptions())) {
        qWarning() << "Printing" << m_pdfPath << "failed";
    }
}

bool DocumentTabWidget::exportToPdf()
{
    // One copy at a time: its card is up, or comes within a moment.
    if (m_saveJob != nullptr) {
        return false;
    }
    const QString folder = m_services.defaultSaveDirectory ? m_services.defaultSaveDirectory() : QString();
    const QString target = chooseSaveFile(this, tr("Export as PDF"), folder, tr("PDF Files (*.pdf)"));
    if (target.isEmpty()) {
        return false;
    }

    // Replacing the tab's own file, or the document it was made from, would destroy what the user opened.
    if (isSameFile(target, m_pdfPath) || isSameFile(target, m_sourcePath)) {
        NativeMessageBox::warning(this, tr("Export Failed"),
                                  tr("The document cannot be exported onto its own file. Choose another "
                                     "name or folder."));
        return false;
    }

    // The job is the view's child: it goes with the tab should the tab go meanwhile.
    const QPointer<DocumentTabWidget> self(this);
    const QPointer<vellum::SaveCopyJob> job(m_view->startSaveCopy(target));
    waitForSave(job, target);
    if (self == nullptr || job == nullptr) {
        return false;
    }
    const auto deleteJob = qScopeGuard([&job] { delete job; });
    const std::optional<CloseWanted> closeWanted = std::exchange(m_closeWanted, std::nullopt);
    bool written = job->succeeded();
    if (!written && !job->wasCanceled()) {
        qWarning() << "Could not export" << m_pdfPath << "to" << target << job->reason();
        NativeMessageBox::warning(this, tr("Export Failed"), exportFailureText(job->error(), target));
    } else if (written) {
        const QString targetFolder = QFileInfo(target).absolutePath();
        if (m_services.rememberSaveDirectory) {
            m_services.rememberSaveDirectory(targetFolder);
        }
        Common::openUrl(QUrl::fromLocalFile(targetFolder));
    }
    if (closeWanted) {
        closeAgain(*closeWanted);
    }
    return written;
}

void DocumentTabWidget::waitForSave(const QPointer<vellum::SaveCopyJob>& job, const QString& target)
{
    m_saveJob = job;
    QEventLoop loop;
    connect(job, &vellum::SaveCopyJob::finished, &loop, &QEventLoop::quit);

    // A short save shows nothing; a longer one its card, which takes the user's input from then on.
    QPointer<DocumentProgressDialog> card;
    QTimer reveal;
    reveal.setSingleShot(true);
    QTimer progress;
    progress.setInterval(kSaveProgressIntervalMs);
    const auto showProgress = [&] {
        if (card == nullptr || job == nullptr) {
            return;
        }
        if (job->isCancelRequested()) {
            card->onProgress(0, 0, tr("Cancelling..."));
        } else if (m_closeWanted && m_closeWantedSince.hasExpired(ProgramEnd::kGraceMs)) {
            // Longer than the program waits for its work as it ends: the user chooses.
            card->onProgress(0, 0, tr("Still saving. Cancel to stop the copy and close."));
        } else if (m_closeWanted) {
            card->onProgress(0, 0, tr("Closing once the copy is saved..."));
        } else {
            const qint64 total = job->total();
            const qint64 written = job->written();
            const QString detail =
                total > 0 ? tr("%1 of %2 written").arg(sizeText(qMin(written, total)), sizeText(total))
                          : tr("%1 written").arg(sizeText(written));
            card->onProgress(total > 0 ? int(qMin<qint64>(1000, written * 1000 / total)) : 0,
                             total > 0 ? 1000 : 0, detail);
        }
    };
    connect(&reveal, &QTimer::timeout, this, [&] {
        card = new DocumentProgressDialog(tr("Saving \"%1\"").arg(QFileInfo(target).fileName()), this);
        connect(card, &DocumentProgressDialog::cancelRequested, job.data(), [&] {
            job->cancel();
            showProgress();
        });
        showProgress();
        card->show();
        progress.start();
        loop.quit();
    });
    connect(&progress, &QTimer::timeout, this, showProgress);
    reveal.start(kSaveProgressDelayMs);

    // Until the card is up, input waits rather than reaching a window whose document is being written.
    while (job != nullptr && !job->isFinished()) {
        loop.exec(card != nullptr ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    if (card != nullptr) {
        card->onFinished(job != nullptr && job->succeeded());
        delete card;
    }
    m_saveJob = nullptr;
}

void DocumentTabWidget::closeAgain(CloseWanted what)
{
    if (what == CloseWanted::Window) {
        if (QWidget* window = this->window(); window != this) {
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
        return;
    }
    // As the tab's close button: the tab strip asks the tab and removes it.
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
            QMetaObject::invokeMethod(
                tabs,
                [tabs, tab = QPointer<DocumentTabWidget>(this)] {
                    const int index = tab != nullptr ? tabs->indexOf(tab) : -1;
                    if (index >= 0) {
                        emit tabs->tabCloseRequested(index);
                    }
                },
                Qt::QueuedConnection);
            return;
        }
    }
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

std::optional<DocumentTabWidget::CloseReason> DocumentTabWidget::closeReason() const
{
    // The file the user opened, which for a converted document is not the PDF shown.
    const bool fileGone = !m_sourcePath.isEmpty() && !QFileInfo::exists(m_sourcePath);
    if (!m_view->hasCopy()) {
        if (fileGone) {
            return CloseReason::FileGone;
        }
        // The PDF shown, which is the file opened unless a plugin converted that one.
        switch (fileChangeOffThread(*m_view)) {
        case vellum::FileChange::Rewritten:
            return CloseReason::FileRewritten;
        case vellum::FileChange::Replaced:
            return CloseReason::FileReplaced;
        // Only the file the user opened is asked about when gone (above); a converted document's PDF is the
        // tab's own.
        case vellum::FileChange::Gone:
        case vellum::FileChange::None:
            break;
        }
    }
    if (m_view->hasUnsavedEdits()) {
        return CloseReason::UnsavedEdits;
    }
    return std::nullopt;
}

bool DocumentTabWidget::confirmClose()
{
    return confirmClose(CloseWanted::Tab);
}

bool DocumentTabWidget::confirmClose(CloseWanted what)
{
    // A copy under way is written whole first: the close comes again once it has ended, and asks then what
    // the copy does not hold. Cancel on the copy's card stops it sooner.
    if (m_saveJob != nullptr) {
        if (!m_closeWanted) {
            m_closeWantedSince.start();
        }
        if (!m_closeWanted || what == CloseWanted::Window) {
            m_closeWanted = what;
        }
        return false;
    }
    // Asked without waiting for typed text to be written into the document, which can take seconds: the
    // click that closes is answered at once. A copy waits for it.
    const std::optional<CloseReason> reason = closeReason();
    if (!reason) {
        return true;
    }
    switch (askBeforeClosing(this, QFileInfo(m_sourcePath).fileName(), *reason)) {
    case CloseAnswer::SaveCopy:
        return exportToPdf();
    case CloseAnswer::Discard:
        return true;
    case CloseAnswer::Cancel:
        break;
    }
    return false;
}

bool DocumentTabWidget::confirmCloseAll(QWidget* window)
{
    if (window == nullptr) {
        return true;
    }
    for (DocumentTabWidget* tab : window->findChildren<DocumentTabWidget*>()) {
        // The user sees which document the question is about.
        for (QWidget* ancestor = tab->parentWidget(); ancestor != nullptr;
             ancestor = ancestor->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
                tabs->setCurrentWidget(tab);
                break;
            }
        }
        if (!tab->confirmClose(CloseWanted::Window)) {
            return false;
        }
    }
    return true;
}

void DocumentTabWidget::closeEvent(QCloseEvent* event)
{
    // The question waits for the file's comparison in an event loop of its own, where a second close (not
    // typed, so not held back) may arrive: the first one answers for the tab.
    if (m_closing) {
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> closing(m_closing, true);
    if (confirmClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

DocumentTabWidget::PrintDialogRunner DocumentTabWidget::setPrintDialogRunner(PrintDialogRunner runner)
{
    return std::exchange(printDialogRunner(), std::move(runner));
}

DocumentTabWidget::SaveFileChooser DocumentTabWidget::setSaveFileChooser(SaveFileChooser chooser)
{
    return std::exchange(saveFileChooser(), std::move(chooser));
}

DocumentTabWidget::CloseQuestion DocumentTabWidget::setCloseQuestion(CloseQuestion question)
{
    return std::exchange(closeQuestion(), std::move(question));
}
