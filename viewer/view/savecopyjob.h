#ifndef VELLUM_SAVECOPYJOB_H
#define VELLUM_SAVECOPYJOB_H

#include "workerpools.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace vellum {

namespace Model {
class Document;
}

class Courier;
enum class SaveError;

// What a copy of a document is written from, decided on the GUI thread before the write begins.
struct SavePlan
{
    QString target;
    // Written by the PDF library when set (with or without its edits); else source is copied as it is.
    std::shared_ptr<const Model::Document> document;
    bool withChanges = true;
    QString source;
    // The bytes the copy takes, as far as known (the bytes the document was loaded from, for the library).
    qint64 size = 0;
    // Asked on the worker once the copy is written, before it is put in place: false, with the reason,
    // refuses it (SaveError::SourceChanged). Any thread.
    std::function<bool(QString* reason)> sourceHolds;
};

// A copy of a document written on a worker under the store rule: into an unnamed or temporary file beside
// the target (QSaveFile), flushed, and put in place only when whole. Cancel, a failure or the end of the
// process leave a file already at the target's name as it was. The worker never touches a widget; the end
// comes back to the GUI thread as finished(). GUI thread, except where a member says otherwise.
class SaveCopyJob : public QObject
{
    Q_OBJECT

public:
    // Starts writing plan on the background pool.
    explicit SaveCopyJob(SavePlan plan, QObject* parent = nullptr);
    // A job refused before it began: finished() follows from the event loop, or from wait().
    SaveCopyJob(const QString& reason, SaveError error, QObject* parent = nullptr);
    // Cancels a job still running without waiting for it: the worker removes what it wrote as it ends.
    ~SaveCopyJob() override;

    // Bytes written so far, and those expected in all (0 when not known). Any thread.
    qint64 written() const { return m_state->written.load(std::memory_order_relaxed); }
    qint64 total() const { return m_state->total; }

    // Stops the write at its next step; the copy is then not put in place. The PDF library goes through
    // the rest of the document first, without writing it.
    void cancel();
    bool isCancelRequested() const { return m_state->canceled.load(); }
    bool isFinished() const { return m_finished; }
    // Waits for the worker without an event loop; finished() has been emitted when it returns.
    void wait();

    // Once finished.
    bool succeeded() const { return m_result.succeeded; }
    bool wasCanceled() const { return m_result.canceled; }
    // What the system or the library said, for the log.
    QString reason() const { return m_result.reason; }
    SaveError error() const { return m_result.error; }

    // Test hook, called on the worker as the write begins and after each step of it (written, total), so
    // that a test can hold a save half written. Set it while no save runs; returns the previous one.
    using StepHook = std::function<void(qint64 written, qint64 total)>;
    static StepHook setStepHook(StepHook hook);

signals:
    void finished(bool succeeded);

public:
    // Shared by the job and its worker.
    struct State
    {
        std::atomic<qint64> written{0};
        qint64 total = 0;
        std::atomic<bool> canceled{false};
    };
    struct Result
    {
        bool succeeded = false;
        bool canceled = false;
        QString reason;
        SaveError error{}; // SaveError::None
    };

private:
    void finish(const Result& result);

    std::shared_ptr<State> m_state;
    Courier* m_courier = nullptr;
    PoolWork<Result> m_work;
    bool m_finished = false;
    Result m_result;
};

} // namespace vellum

#endif // VELLUM_SAVECOPYJOB_H
