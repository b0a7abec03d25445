#include "pdftextfieldwriter.h"

#include "handover.h"
#include "libraryerrors.h"
#include "threadstarthook.h"

#include <poppler-form.h>

#include <QMutex>
#include <QThreadPool>

#include <utility>

namespace vellum {
namespace Model {

namespace {

// One thread writes for every document, in the order the writes were asked for. A pool of its own keeps
// them from queueing behind page renders in the global pool.
QThreadPool& writerPool()
{
    static QThreadPool s_pool;
    static const bool s_configured = [] {
        s_pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(s_configured)
    return s_pool;
}

} // namespace

PdfTextFieldWriter::PdfTextFieldWriter(QMutex* documentLock, Poppler::FormFieldText* field, QObject* parent)
    : QObject(parent), m_mutex(documentLock), m_field(field), m_pause(this)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &PdfTextFieldWriter::startWrite);
}

PdfTextFieldWriter::~PdfTextFieldWriter()
{
    Handover::join(m_write);
    // Its report, still queued, goes with this object.
    Handover::receivePosted();
}

void PdfTextFieldWriter::setText(const QString& text)
{
    m_waiting = text;
    m_latest = text;
    m_pause.start();
}

void PdfTextFieldWriter::writeSoon()
{
    m_pause.stop();
    startWrite();
}

bool PdfTextFieldWriter::finish()
{
    m_pause.stop();
    bool changed = false;
    if (m_writing) {
        Handover::join(m_write);
        m_writing = false; // its report, still on its way, is stale now
        changed = true;
    }
    if (m_waiting) {
        const QString text = *std::exchange(m_waiting, std::nullopt);
        const LibraryLock locker(m_mutex);
        m_field->setText(text);
        changed = true;
    }
    m_latest.reset();
    if (changed) {
        emit written();
    }
    return changed;
}

void PdfTextFieldWriter::startWrite()
{
    // A write under way starts the next one when it ends.
    if (m_writing || !m_waiting) {
        return;
    }
    m_writing = true;
    const quint64 serial = ++m_serial;
    m_write =
        Handover::run(&writerPool(), [this, mutex = m_mutex, field = m_field,
                                      text = *std::exchange(m_waiting, std::nullopt), serial]() mutable {
            runThreadStartHook();
            {
                const LibraryLock locker(mutex);
                field->setText(text);
            }
            // The text is shared with the editor, which may go as soon as the report has arrived: it is let
            // go before the report is posted, not after this function.
            text = QString();
            // The destructor waits for this function, so the object is still there to take the report.
            const Handover::Posting posting;
            QMetaObject::invokeMethod(
                this,
                [this, serial] {
                    Handover::receivePosted();
                    onWriteFinished(serial);
                },
                Qt::QueuedConnection);
        });
}

void PdfTextFieldWriter::onWriteFinished(quint64 serial)
{
    if (!m_writing || serial != m_serial) {
        return;
    }
    m_writing = false;
    if (!m_waiting) {
        m_latest.reset();
    } else if (!m_pause.isActive()) {
        // The pause ended, or the editor was done, while this write ran.
        startWrite();
    }
    emit written();
}

} // namespace Model
} // namespace vellum
