#ifndef VELLUM_MODEL_DOCUMENTSOURCE_H
#define VELLUM_MODEL_DOCUMENTSOURCE_H

#include "filesnapshot.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;

namespace vellum {
namespace Model {

// What became of the file a document was opened from, compared with the bytes it was opened from.
enum class FileChange
{
    None,      // it holds them still (touched, moved in its folder, linked, the same bytes written back)
    Gone,      // deleted or moved away
    Rewritten, // other bytes written into it
    Replaced,  // another file renamed over it, or no regular file in its place
};

// The bytes a document reads, and the one place that decides what they are: the private copy taken when
// it opened, or its file while a copy of it is made in the background (or where none can be), which the
// copy then replaces under the library without a byte changing. Decides by the bytes: a file whose
// status changed is compared with them in full, and only other bytes written into the file before its
// copy was complete make the document's bytes unknown. Thread-safe.
class DocumentSource
{
public:
    enum class State
    {
        Copy,        // reads its private copy: what was opened, whatever becomes of the file
        Copying,     // reads its file while the copy is made
        File,        // reads its file, of which no copy could be made; nothing was written into it
        FileWritten, // reads its file, into which bytes were written before a copy was complete
    };

    // Opens the file at path: a copy at once where that is a reflink or at most copiedAtOnce bytes, else
    // the file itself, open whatever becomes of its name, for copyInBackground(). Null, with the reason,
    // when it is no regular file or cannot be read.
    static std::shared_ptr<DocumentSource> open(const QString& path, qint64 copiedAtOnce,
                                                QString* reason = nullptr);
    ~DocumentSource();

    State state() const;
    QString filePath() const { return m_filePath; }
    // The size of the bytes opened.
    qint64 size() const { return m_size; }
    // Where the library reads the document: the copy's path, or null where it reads device().
    QString copyPath() const;
    // For a document opened from its file: the bytes as the library reads them, the file's until the copy
    // replaces it. Random access; owned by this object.
    QIODevice* device() const;
    // The private copy, null until there is one.
    std::shared_ptr<const FileSnapshot> snapshot() const;
    // What a new reader (a search copy) opens for the same bytes: the copy, or the file while it is read.
    QString readPath() const;

    // Copies the file read (State::Copying) and puts the copy in its place, or keeps the file, with the
    // reason, when no copy can be made or bytes were written into the file before it was complete. Blocks
    // for as long as the copy takes: off the window's thread.
    bool copyInBackground(const std::function<bool()>& canceled, QString* reason = nullptr);

    // Whether the bytes the document reads are still those opened, so that a copy of the document may be
    // written from them: false, with the reason, when other bytes were written into its file before its
    // copy was complete. Cheap: any thread.
    bool holdsOpenedBytes(QString* reason = nullptr) const;

    // What became of the file, decided by its bytes: a file whose status moved is compared with the copy,
    // or with the file read, in full. Slow for a large file that was written to: off the window's thread.
    FileChange compare() const;

    // Test hook: called on the thread that compares, before it does. Any thread.
    static void setCompareObserver(std::function<void()> observer);

private:
    DocumentSource() = default;
    Q_DISABLE_COPY_MOVE(DocumentSource)

    // Whether bytes were written into the file read since it was opened; m_mutex held.
    bool writtenLocked() const;
    // Whether the file open at fd holds every byte the document has read from its file; m_mutex held.
    bool readsHeldBy(int fd) const;
    void stopWatchLocked();

    QString m_filePath;
    qint64 m_size = 0;

    // Guards everything below. Taken after the document's library lock (the device reads under both),
    // never before it.
    mutable QMutex m_mutex;
    // Never FileWritten: that is File with m_written (state()).
    State m_state = State::Copy;
    std::shared_ptr<const FileSnapshot> m_snapshot;
    class Device;
    std::unique_ptr<Device> m_device;
    // The file opened, held open while the document may read it (-1 once the copy replaced it), with its
    // status then.
    int m_file = -1;
    FileSnapshot::Status m_opened;
    // Tells a write into the file read from a change of its status (touch, chmod, a link, a rename); -1
    // where none could be set up, which leaves the status to tell.
    mutable int m_watch = -1;
    // A write, or a time of change set alone, seen since it was opened.
    mutable bool m_modified = false;
    // Bytes other than those opened were found in it.
    mutable bool m_written = false;
    // What the document has read from its file, by offset: the bytes it has seen, which a file written
    // into must still hold (and its copy too) for the document to be what was opened.
    struct Read
    {
        qint64 length = 0;
        size_t hash = 0;
    };
    QMap<qint64, Read> m_reads;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_DOCUMENTSOURCE_H
