#include "savecopyjob.h"

#include "courier.h"
#include "model/document.h"
#include "view/documentcontroller.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vellum {

namespace {

// The step of the copy, of the progress shown and of the checks for Cancel: large enough that the system's
// calls cost little, small enough that Cancel and the progress follow within a moment.
constexpr qint64 kStepSize = 1024 * 1024;

std::mutex s_hookMutex;
SaveCopyJob::StepHook s_stepHook;

SaveCopyJob::StepHook stepHook()
{
    const std::lock_guard<std::mutex> lock(s_hookMutex);
    return s_stepHook;
}

// What kept a file of size bytes from being written into folder, told from the system's error number and,
// where that says nothing definite, the room left on the disk.
SaveError writeFailure(const QString& folder, int systemError, qint64 size)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return SaveError::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return SaveError::FolderNotWritable;
    default:
        break;
    }
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < size) {
        return SaveError::DiskFull;
    }
    return SaveError::WriteFailed;
}

// The file's name and what the system said of it: Qt's own text says "Unknown error" for a write the
// system cut short.
QString systemReason(const QFileDevice& file, int systemError)
{
    return file.fileName() + QLatin1String(": ") +
           (systemError != 0 ? qt_error_string(systemError) : file.errorString());
}

SaveCopyJob::Result failure(const QString& reason, SaveError error)
{
    SaveCopyJob::Result result;
    result.reason = reason;
    result.error = error;
    return result;
}

SaveCopyJob::Result canceled()
{
    SaveCopyJob::Result result;
    result.canceled = true;
    result.reason = QStringLiteral("the save was cancelled");
    return result;
}

// Passes what the PDF library writes on to the output in steps, counting them: the library writes byte by
// byte, and goes on through the whole document after a failed write, which is how Cancel ends it early.
class StepDevice : public QIODevice
{
public:
    StepDevice(QFileDevice* output, SaveCopyJob::State* state, const SaveCopyJob::StepHook& hook)
        : m_output(output), m_state(state), m_hook(hook), m_buffer(new char[kStepSize])
    {
    }

    bool isSequential() const override { return true; }

    // Writes out what is held; false when a write failed or the save was cancelled.
    bool finish() { return !m_failed && writeStep() && !m_canceled; }

    bool wasCanceled() const { return m_canceled; }
    int systemError() const { return m_systemError; }
    QString reason() const { return m_reason; }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_failed || m_canceled) {
            return -1;
        }
        if (m_state->canceled.load(std::memory_order_relaxed)) {
            m_canceled = true;
            return -1;
        }
        qint64 taken = 0;
        while (taken < size) {
            const qint64 part = qMin(size - taken, kStepSize - m_held);
            std::memcpy(m_buffer.get() + m_held, data + taken, size_t(part));
            m_held += part;
            taken += part;
            if (m_held == kStepSize && !writeStep()) {
                return -1;
            }
        }
        return size;
    }

private:
    bool writeStep()
    {
        if (m_held == 0) {
            return true;
        }
        errno = 0;
        const qint64 written = m_output->write(m_buffer.get(), m_held);
        if (written != m_held) {
            m_systemError = errno;
            m_reason = systemReason(*m_output, m_systemError);
            m_failed = true;
            return false;
        }
        m_held = 0;
        const qint64 total = m_state->written.fetch_add(written, std::memory_order_relaxed) + written;
        if (m_hook) {
            m_hook(total, m_state->total);
        }
        if (m_state->canceled.load(std::memory_order_relaxed)) {
            m_canceled = true;
            return false;
        }
        return true;
    }

    QFileDevice* const m_output;
    SaveCopyJob::State* const m_state;
    const SaveCopyJob::StepHook& m_hook;
    const std::unique_ptr<char[]> m_buffer;
    qint64 m_held = 0;
    bool m_failed = false;
    bool m_canceled = false;
    int m_systemError = 0;
    QString m_reason;
};

// Writes the copy on the worker. Every way out before commit() leaves the target as it was: QSaveFile drops
// what it wrote.
SaveCopyJob::Result writeCopy(const SavePlan& plan, SaveCopyJob::State& state)
{
    const SaveCopyJob::StepHook hook = stepHook();
    const QString folder = QFileInfo(plan.target).absolutePath();
    const qint64 size = qMax<qint64>(plan.size, 1);
    const auto systemFailure = [&](const QFileDevice& file, int systemError) {
        return failure(systemReason(file, systemError), writeFailure(folder, systemError, size));
    };
    if (hook) {
        hook(0, state.total);
    }
    if (state.canceled.load()) {
        return canceled();
    }

    QFile input(plan.source);
    if (plan.document == nullptr && !input.open(QIODevice::ReadOnly)) {
        return failure(systemReason(input, 0), SaveError::WriteFailed);
    }
    QSaveFile output(plan.target);
    errno = 0;
    if (!output.open(QIODevice::WriteOnly)) {
        return systemFailure(output, errno);
    }

    if (plan.document != nullptr) {
        StepDevice device(&output, &state, hook);
        device.open(QIODevice::WriteOnly);
        const bool written = plan.document->writeTo(&device, plan.withChanges);
        const bool whole = device.finish();
        if (device.wasCanceled() || state.canceled.load()) {
            output.cancelWriting();
            return canceled();
        }
        if (!whole || output.error() != QFileDevice::NoError) {
            output.cancelWriting();
            return failure(device.reason(), writeFailure(folder, device.systemError(), size));
        }
        if (!written) {
            output.cancelWriting();
            return failure(QStringLiteral("the PDF library did not write the document"),
                           SaveError::DocumentRefused);
        }
    } else {
        const std::unique_ptr<char[]> buffer(new char[kStepSize]);
        while (true) {
            if (state.canceled.load()) {
                output.cancelWriting();
                return canceled();
            }
            const qint64 read = input.read(buffer.get(), kStepSize);
            if (read < 0) {
                output.cancelWriting();
                return failure(systemReason(input, 0), SaveError::WriteFailed);
            }
            if (read == 0) {
                break;
            }
            errno = 0;
            if (output.write(buffer.get(), read) != read) {
                const SaveCopyJob::Result result = systemFailure(output, errno);
                output.cancelWriting();
                return result;
            }
            const qint64 total = state.written.fetch_add(read, std::memory_order_relaxed) + read;
            if (hook) {
                hook(total, state.total);
            }
        }
    }

    QString changed;
    if (plan.sourceHolds && !plan.sourceHolds(&changed)) {
        output.cancelWriting();
        return failure(changed, SaveError::SourceChanged);
    }
    if (state.canceled.load()) {
        output.cancelWriting();
        return canceled();
    }
    // commit() renames the file over the target even when writing out the last buffered bytes fails.
    errno = 0;
    if (!output.flush()) {
        const SaveCopyJob::Result result = systemFailure(output, errno);
        output.cancelWriting();
        return result;
    }
    errno = 0;
    if (!output.commit()) {
        return systemFailure(output, errno);
    }
    SaveCopyJob::Result result;
    result.succeeded = true;
    return result;
}

} // namespace

SaveCopyJob::SaveCopyJob(SavePlan plan, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>()), m_courier(new Courier(this))
{
    m_state->total = plan.size;
    // The result is dropped once the job has it from wait(), or has gone with its courier.
    m_work = m_courier->run([this] { return !m_finished; },
                            [plan = std::move(plan), state = m_state] { return writeCopy(plan, *state); },
                            [this](const Result& result) { finish(result); });
}

SaveCopyJob::SaveCopyJob(const QString& reason, SaveError error, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>()), m_result(failure(reason, error))
{
    // The result is held from the start, for wait(); finished() follows from the event loop.
    QTimer::singleShot(0, this, [this] {
        if (!m_finished) {
            finish(m_result);
        }
    });
}

SaveCopyJob::~SaveCopyJob()
{
    m_state->canceled.store(true);
}

void SaveCopyJob::cancel()
{
    m_state->canceled.store(true);
}

void SaveCopyJob::wait()
{
    if (m_finished) {
        return;
    }
    if (!m_work.isValid()) {
        finish(m_result);
        return;
    }
    m_work.join();
    if (!m_finished) {
        finish(m_work.hasResult() ? m_work.result() : canceled());
    }
}

void SaveCopyJob::finish(const Result& result)
{
    m_finished = true;
    m_result = result;
    emit finished(m_result.succeeded);
}

SaveCopyJob::StepHook SaveCopyJob::setStepHook(StepHook hook)
{
    const std::lock_guard<std::mutex> lock(s_hookMutex);
    return std::exchange(s_stepHook, std::move(hook));
}

} // namespace vellum
