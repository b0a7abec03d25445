#include "pdftextfieldwriter.h"

#include "libraryerrors.h"

#include <poppler-form.h>

#include <QMutex>

#include <utility>

namespace vellum {
namespace Model {

PdfTextFieldWriter::PdfTextFieldWriter(QMutex* documentLock, Poppler::FormFieldText* field, QObject* parent)
    : QObject(parent), m_mutex(documentLock), m_field(field), m_pause(this)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &PdfTextFieldWriter::startWrite);
}

PdfTextFieldWriter::~PdfTextFieldWriter()
{
    // The lock's holder may keep it for seconds (a long render, a damaged file's page tree); closing the
    // document must not wait for a write it drops anyway.
    m_going.store(true);
    m_write.join();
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
        m_write.join();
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
    // On the pool of the work the pages on screen need, beside their renders; the document's lock keeps
    // one write of a document at a time.
    m_write = WorkerPools::run(WorkerPools::foreground(),
                               [this, mutex = m_mutex, field = m_field,
                                text = *std::exchange(m_waiting, std::nullopt), serial]() mutable {
                                   {
                                       const LibraryLock locker(mutex, [this] { return m_going.load(); });
                                       if (!locker.aborted()) {
                                           field->setText(text);
                                       }
                                   }
                                   // The text is shared with the editor, which may go as soon as the report
                                   // has arrived: it is let go before the report is posted, not after this
                                   // function.
                                   text = QString();
                                   // The destructor waits for this function, so the courier is still there to
                                   // take the report.
                                   m_courier.post({}, [this, serial] { onWriteFinished(serial); });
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
