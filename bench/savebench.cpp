// Saving a copy of an edited document: how long the window could not answer while the copy was written on
// its worker, how long the write took, and how soon Cancel ended it.

#include "benchutil.h"
#include "viewsupport.h"

#include "model/document.h"
#include "model/formfield.h"
#include "model/page.h"
#include "model/pdfformfield.h"
#include "view/documentview.h"
#include "view/savecopyjob.h"
#include "workerpools.h"

#include <poppler-form.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <memory>

namespace bench {

namespace {

constexpr int kSaveTimeoutMs = 600000;
// As the tab's card reads the progress.
constexpr int kProgressIntervalMs = 100;
constexpr int kRepaintIntervalMs = 16;

// Fills the text field on the page (1-based) through the library, as its editor does, and tells the view
// as the editors tell it. False when there is no such field.
bool editField(vellum::DocumentView& view, int page, const QString& fieldName, const QString& text)
{
    const std::unique_ptr<vellum::Model::Page> libraryPage(view.document()->page(page - 1));
    if (!libraryPage) {
        return false;
    }
    const QList<vellum::Model::FormField*> fields = libraryPage->formFields();
    const auto deleteFields = qScopeGuard([&fields] { qDeleteAll(fields); });
    for (vellum::Model::FormField* candidate : fields) {
        auto* field = qobject_cast<vellum::Model::PdfFormField*>(candidate);
        if (field == nullptr || field->name() != fieldName ||
            field->libraryField()->type() != Poppler::FormField::FormText) {
            continue;
        }
        {
            QMutexLocker locker(field->documentLock());
            static_cast<Poppler::FormFieldText*>(field->libraryField())->setText(text);
        }
        return QMetaObject::invokeMethod(&view, "onPagesWasModified", Qt::DirectConnection);
    }
    return false;
}

// Repaints the view as often as a screen shows frames while timer runs, as while the user scrolls.
void repaintEveryFrame(QTimer& timer, vellum::DocumentView& view)
{
    QObject::connect(&timer, &QTimer::timeout, &view, [&view] { view.viewport()->update(); });
    timer.start(kRepaintIntervalMs);
}

// Saves the view's document to target on the worker while the view repaints; cancelAfterMs >= 0 cancels
// it that long after it began. The longest stall of the loop meanwhile, the time to the end, and from
// Cancel to the end.
struct SaveRun
{
    bool succeeded = false;
    double stallMs = 0;
    qint64 totalMs = 0;
    qint64 cancelToEndMs = -1;
};

SaveRun saveWhilePainting(vellum::DocumentView& view, const QString& target, int cancelAfterMs = -1)
{
    QTimer repaint;
    repaintEveryFrame(repaint, view);
    StallMeter meter;
    meter.start();
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<vellum::SaveCopyJob> job(view.startSaveCopy(target));
    // Read as the tab's card reads it.
    std::atomic<qint64> shown{0};
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] { shown = job->written(); });
    progress.start(kProgressIntervalMs);
    QElapsedTimer sinceCancel;
    if (cancelAfterMs >= 0) {
        QTimer::singleShot(cancelAfterMs, job.get(), [&] {
            sinceCancel.start();
            job->cancel();
        });
    }
    SaveRun run;
    if (!job->isFinished()) {
        waitFor(job.get(), &vellum::SaveCopyJob::finished, kSaveTimeoutMs);
    }
    meter.stop();
    run.totalMs = clock.elapsed();
    run.stallMs = meter.longestStallMs();
    run.succeeded = job->isFinished() && job->succeeded();
    run.cancelToEndMs = sinceCancel.isValid() && job->isFinished() ? sinceCancel.elapsed() : -1;
    return run;
}

} // namespace

int saveCommand(const QStringList& arguments)
{
    if (arguments.size() < 4) {
        return fail(QStringLiteral("usage: save FILE PAGE FIELD TARGET"));
    }
    const QString filePath = arguments.at(0);
    const int page = arguments.at(1).toInt();
    const QString fieldName = arguments.at(2);
    const QString target = arguments.at(3);

    vellum::DocumentView view(nullptr);
    if (!openLikeTheTab(view, filePath)) {
        return fail(QStringLiteral("cannot open %1").arg(filePath));
    }
    PaintWatcher watcher(view.viewport());
    watcher.wait(60000);
    // The document reads its private copy before it is saved, as any document does once it is made.
    QElapsedTimer snapshotClock;
    snapshotClock.start();
    while (view.takingSnapshot() && snapshotClock.elapsed() < kSaveTimeoutMs) {
        runEventLoop(20);
    }
    if (!editField(view, page, fieldName, QStringLiteral("Edited for the save bench"))) {
        return fail(QStringLiteral("no text field %1 on page %2").arg(fieldName).arg(page));
    }
    runEventLoop(200);

    const SaveRun saved = saveWhilePainting(view, target);
    if (!saved.succeeded) {
        return fail(QStringLiteral("the copy was not written"));
    }
    const qint64 size = QFile(target).size();
    QFile::remove(target);

    // The loop left alone as long, repainting the same.
    QTimer repaint;
    repaintEveryFrame(repaint, view);
    const double idleMs = idleStallMs(int(saved.totalMs));
    repaint.stop();

    // Cancel half way through a second copy of the same document.
    const SaveRun canceled = saveWhilePainting(view, target, int(saved.totalMs / 2));
    const bool leftNothing = !QFile::exists(target);

    // The reference: the same copy written on the window's thread, as every save was before, whose whole
    // time the window stood still.
    QElapsedTimer blocking;
    blocking.start();
    const bool blockingSaved = view.saveCopy(target);
    const qint64 blockingMs = blocking.elapsed();
    QFile::remove(target);
    vellum::WorkerPools::waitForDone();

    report("size_bytes", size);
    report("stall_ms", saved.stallMs);
    report("idle_stall_ms", idleMs);
    report("save_ms", saved.totalMs);
    report("cancel_stall_ms", canceled.stallMs);
    report("cancel_to_end_ms", canceled.cancelToEndMs);
    report("cancel_left_nothing", qint64(leftNothing ? 1 : 0));
    report("blocking_save_ms", blockingSaved ? blockingMs : qint64(-1));
    return 0;
}

} // namespace bench
