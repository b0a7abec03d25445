#ifndef VELLUM_DOCUMENTCONTROLLER_H
#define VELLUM_DOCUMENTCONTROLLER_H

#include "courier.h"
#include "items/sharedpage.h"
#include "model/document.h"
#include "model/documentsource.h"
#include "view/printoptions.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QFileSystemWatcher;
class QPrinter;
class QTimer;

namespace vellum {

struct DocumentViewTestAccess;
class SaveCopyJob;
struct SavePlan;

using FileChange = Model::FileChange;

// Why a copy of a document could not be written.
enum class SaveError
{
    None,
    FolderNotWritable, // the target's folder refuses new files
    DiskFull,          // no room on the disk (or above the user's quota)
    DocumentRefused,   // the PDF library would not write the document
    SourceChanged, // other bytes were written into the file the document reads before its copy was complete
    WriteFailed,   // any other failure of the system, named in the reason
};

// The open document of one view, without any widget: it owns the document and its pages, opens and
// refreshes them (watching the file when the settings ask), fetches a long document's pages in the
// background, saves and prints, and has pending form-field writes finished before it reads the document.
// Pages are handed out as SharedPage, so that whoever shows them or works on them keeps the document alive;
// the last share deletes the pages, then the document, on whichever thread it ends. GUI thread only.
//
// Observers follow through signals: documentAboutToChange() asks them to let go of the old pages before
// they go, documentChanged() tells them that the new ones are in place.
class DocumentController : public QObject
{
    Q_OBJECT

public:
    // What holds edits not yet written into the document: the form-field editors of the pages shown.
    class PendingWrites
    {
    public:
        virtual void finishWrites() = 0;
        virtual bool hasUnwrittenEdits() const = 0;

    protected:
        ~PendingWrites() = default;
    };

    // Follows a print job page by page; every member may be empty.
    struct PrintProgress
    {
        std::function<void(int fromIndex, int toIndex)> begin;
        std::function<void(int index)> page;
        std::function<bool()> canceled;
    };

    // Marks opening or printing in progress, whose event-loop slices must not see the pages change; an
    // automatic refresh that fell due meanwhile runs once the last scope ends.
    class BusyScope
    {
    public:
        explicit BusyScope(DocumentController* controller);
        ~BusyScope();

    private:
        Q_DISABLE_COPY_MOVE(BusyScope)
        DocumentController* m_controller;
    };

    explicit DocumentController(QObject* parent = nullptr);
    // Stops the page fetch and lets go of the document; its observers have let go of the pages before.
    ~DocumentController() override;

    // Asks for the password of a locked document: the text typed, empty when cancelled, which is tried like
    // any other. Without a prompt the empty text is tried.
    using PasswordPrompt = std::function<QString(const QString& title, const QString& label)>;
    void setPasswordPrompt(PasswordPrompt prompt) { m_passwordPrompt = std::move(prompt); }
    void setPendingWrites(PendingWrites* pendingWrites) { m_pendingWrites = pendingWrites; }

    // Loads filePath and puts it in place of the open document; false, with the open document kept, when
    // it cannot be loaded, stays locked, has no pages, or while opening or printing is in progress.
    bool open(const QString& filePath);
    // As open(), for a document loaded elsewhere (a worker thread for instance); a null one fails.
    bool openLoaded(const QString& filePath, std::unique_ptr<Model::Document> document);
    // Loads the open document's file again; false as for open(), and without a document.
    bool refresh();
    // Stops the page fetch and lets go of the document; the observers let go of the pages before.
    void close();
    bool isBusy() const { return m_busy > 0; }

    // Null without a document.
    Model::Document* document() const { return m_document; }
    // The document, sharing its ownership as the pages do; null without one.
    std::shared_ptr<const Model::Document> sharedDocument() const;
    const QList<Model::Page*>& pages() const { return m_pages; }
    int numberOfPages() const { return int(m_pages.size()); }
    SharedPage sharedPage(int index) const { return SharedPage(m_owner, m_pages.at(index)); }
    QList<SharedPage> sharedPages() const;
    // Pages from index 0 up to this one are made (the others stand in with a provisional size).
    int arrivedPages() const { return m_arrivedPages; }
    bool allPagesArrived() const { return m_arrivedPages >= m_pages.size(); }

    const QFileInfo& fileInfo() const { return m_fileInfo; }
    // The document's properties followed by the facts of its file.
    Model::PropertyList properties() const;

    // As DocumentView's members of the same names.
    bool wasModified() const { return m_wasModified; }
    bool hasUnsavedEdits() const;
    bool differsFromFile() const;
    bool fileReplaced() const;
    FileChange fileChange() const;
    bool hasCopy() const { return m_copied && !hasUnsavedEdits(); }
    // The bytes the document reads (Model::DocumentSource); null without a document or for one that reads
    // its file by its own means.
    std::shared_ptr<Model::DocumentSource> source() const
    {
        return m_document != nullptr ? m_document->source() : nullptr;
    }
    // The private copy of the bytes the document was loaded from; null while it is made, or where none
    // could be.
    std::shared_ptr<const Model::FileSnapshot> snapshot() const
    {
        const std::shared_ptr<Model::DocumentSource> source = this->source();
        return source != nullptr ? source->snapshot() : nullptr;
    }
    // Whether that copy is still being made; snapshotTaken() follows.
    bool takingSnapshot() const { return m_takingSnapshot; }
    // An edit went into the document.
    void markModified();
    void finishWrites();

    static QStringList openFilter();
    QStringList saveFilter() const;
    bool canSave() const;
    bool save(const QString& filePath, bool withChanges, QString* reason = nullptr,
              SaveError* error = nullptr);
    bool saveCopy(const QString& filePath, QString* reason = nullptr, SaveError* error = nullptr);
    // As saveCopy(), written on a worker (SaveCopyJob, a child of this controller, which its caller may
    // delete once it has finished): which bytes, or a refusal, is decided now, as the copy begins. Opening
    // and refreshing wait for its end (isBusy()); an edit made meanwhile is not in the copy and stays
    // unsaved.
    SaveCopyJob* startSaveCopy(const QString& filePath);

    // Prints the printer's range of pages, all without one.
    bool print(QPrinter* printer, const PrintOptions& printOptions, const PrintProgress& progress = {});
    // Pages count from 1; a range beyond the document is cut to it, and an empty one prints nothing.
    bool printRange(QPrinter* printer, const PrintOptions& printOptions, int fromPage, int toPage,
                    const PrintProgress& progress = {});

signals:
    // A new document has been checked and is about to replace the open one: let go of its pages now.
    void documentAboutToChange(bool refreshed, int numberOfPages);
    // The new document and its pages are in place.
    void documentChanged(bool refreshed);
    // Pages from index from up to to have been made and tell their own sizes.
    void pagesArrived(int from, int to);
    // The copy made in the background of a document opened from its file itself is over; switched says
    // whether it took the file's place under the document (nothing else changes: the pages, a search,
    // the selection and the edits go on), or none could be made and the document goes on reading its file.
    void snapshotTaken(bool switched);

private:
    Q_DISABLE_COPY_MOVE(DocumentController)

    friend struct DocumentViewTestAccess;

    bool openDocument(const QString& filePath, std::unique_ptr<Model::Document> document, bool refreshed);
    // The first pages of document, the others deferred; false when it is locked or has no pages.
    bool checkDocument(const QString& filePath, Model::Document* document, QList<Model::Page*>& pages);
    // The document has just been loaded from m_fileInfo: nothing edited, no copy.
    void markLoaded();
    void watchFile();
    void onAutoRefreshTimeout();

    // Pages beyond the first few of a long document are made in the background (DeferredPage), so that
    // its first page shows before the whole page tree is read.
    void startPageFetch();
    // Stops the fetch without waiting: it holds the pages it makes.
    void stopPageFetch();
    void onPagesArrived(int from, int to);

    // A document read from its file itself (no reflink could be taken without waiting) is copied in the
    // background; the copy takes the file's place under the document (Model::DocumentSource).
    void startSnapshot();
    void stopSnapshot();
    void onSnapshotTaken(bool switched);

    // What a copy written whole tells of the document: nothing (a plain save()), that a copy holds it, or
    // also that its edits are saved.
    enum class SaveMarks
    {
        Nothing,
        Copied,
        Saved,
    };
    SaveCopyJob* startSave(const QString& filePath, bool withChanges, SaveMarks marks);
    SaveCopyJob* startJob(SavePlan plan, SaveMarks marks);
    bool waitForSave(SaveCopyJob* job, QString* reason, SaveError* error);

    PasswordPrompt m_passwordPrompt;
    PendingWrites* m_pendingWrites = nullptr;

    // Shared with the pages handed out and the work on them; m_document and m_pages point into it.
    std::shared_ptr<const void> m_owner;
    Model::Document* m_document = nullptr;
    QList<Model::Page*> m_pages;
    int m_arrivedPages = 0;

    QFileInfo m_fileInfo;
    bool m_wasModified = false;
    bool m_editedSinceLoaded = false;
    bool m_copied = false; // a copy written since the last edit or load holds the document
    quint64 m_edits = 0;   // moves on with every edit, so that a copy tells whether it holds the last one
    // Shared with the copy under way, which it stops; a result still queued is dropped by its generation.
    std::shared_ptr<std::atomic<bool>> m_snapshotCanceled;
    Generation m_snapshotGeneration;
    bool m_takingSnapshot = false;

    QFileSystemWatcher* m_autoRefreshWatcher = nullptr;
    QTimer* m_autoRefreshTimer = nullptr;
    // Depth of opening or printing in progress; an automatic refresh that falls due meanwhile waits.
    int m_busy = 0;
    bool m_refreshPending = false;

    // Carries the batches of the page fetch back to the GUI thread.
    Courier* m_courier = nullptr;
    // Starts the fetch a moment after opening: the first page renders under the document's lock, which
    // the fetch would otherwise take from it page by page.
    QTimer* m_pageFetchTimer = nullptr;
    // Shared with the fetch under way, which it stops.
    std::shared_ptr<std::atomic<bool>> m_pageFetchCanceled;
    // Moves on with every fetch started or stopped, so that a report still queued from the previous
    // document's fetch is dropped.
    Generation m_pageFetchGeneration;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTCONTROLLER_H
