#ifndef VELLUM_MODEL_PDFTEXTFIELDWRITER_H
#define VELLUM_MODEL_PDFTEXTFIELDWRITER_H

#include "courier.h"
#include "workerpools.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <optional>

class QMutex;

namespace Poppler {
class FormFieldText;
}

namespace vellum {
namespace Model {

// Writes what the user types into one text field of the library document, away from the GUI thread.
// Setting a field's text can take seconds: the library looks for a system font for every character the
// field's font lacks, line breaks included, and reads font files to find one. So an editor hands over
// each change here; the latest text is written once typing pauses, or at once when the editor is done,
// on a worker thread under the document lock, and written() follows on this object's thread once the
// library holds it. One write at a time; texts set meanwhile wait and only the latest is written.
//
// Lives on the GUI thread. The lock and the field are not owned; both outlive this object.
class PdfTextFieldWriter : public QObject
{
    Q_OBJECT

public:
    // How long typing must pause before the text is written.
    static constexpr int kPauseMs = 300;

    PdfTextFieldWriter(QMutex* documentLock, Poppler::FormFieldText* field, QObject* parent = nullptr);
    // Waits for a write under way, which uses the field; one still waiting for the document's lock gives
    // up. A text still waiting is dropped: this object goes with its page, and the pages go only when the
    // document goes.
    ~PdfTextFieldWriter() override;

    QMutex* documentLock() const { return m_mutex; }
    Poppler::FormFieldText* field() const { return m_field; }

    // The latest text set while the library does not hold it yet; an editor opened meanwhile starts from it.
    const std::optional<QString>& unwrittenText() const { return m_latest; }

    // Takes the text to write when typing pauses.
    void setText(const QString& text);
    // Writes a waiting text without waiting for the pause.
    void writeSoon();
    // For whatever reads the document next (saving, printing, closing): waits for a write under way and
    // writes a waiting text on the calling thread. True when the library changed, after written().
    bool finish();

signals:
    void written();

private:
    void startWrite();
    void onWriteFinished(quint64 serial);

    QMutex* const m_mutex;
    Poppler::FormFieldText* const m_field;
    QTimer m_pause;

    std::optional<QString> m_waiting; // set and not yet handed to a write
    std::optional<QString> m_latest;  // the last text set, until the library holds it
    bool m_writing = false;
    quint64 m_serial = 0; // of the write under way; a finished write whose serial differs is stale
    PoolWork<void> m_write;
    // Set as this object goes: a write still waiting for the document's lock is dropped.
    std::atomic<bool> m_going{false};
    // Carries a write's report back; one still queued goes with this object. A child, so that it moves to
    // another thread with this object.
    Courier m_courier{this};
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFTEXTFIELDWRITER_H
