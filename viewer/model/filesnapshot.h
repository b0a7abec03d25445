#ifndef VELLUM_MODEL_FILESNAPSHOT_H
#define VELLUM_MODEL_FILESNAPSHOT_H

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

struct stat;

namespace vellum {
namespace Model {

// A private copy of a file as it was when a document was opened, in the program's cache folder: the
// document is read from it, so whatever happens to the user's file afterwards (touched, rewritten in place,
// renamed over, deleted), the document and every copy written from it stay what was opened. A reflink where
// the file system offers one, else a copy by the kernel. The copy is removed when this object goes; one
// left behind by a program that ended without it is removed at the next start (removeStale()).
// Thread-safe.
class FileSnapshot
{
public:
    enum class Comparison
    {
        Same,      // the file holds the snapshot's bytes (touched, or the same bytes written back)
        Gone,      // nothing at the path any more
        Rewritten, // the file copied holds other bytes
        Replaced,  // another file, or no regular file, with other bytes is at the path
    };

    // What take() may do where the file system offers no reflink.
    enum class Copy
    {
        ReflinkOnly, // nothing: the window's thread waits for no copy
        Bounded,     // copy the bytes of a file up to 256 MiB
        Whole,       // copy the bytes of any file, for as long as that takes
    };

    struct Status;

    // Copies the file at source; null, with the system's reason, when it is no regular file, cannot be
    // read, the cache has no room, canceled() turns true meanwhile, or copy forbids a copy of its bytes.
    // Blocks for as long as the copy takes (milliseconds for a few MiB, seconds for a GiB): any thread.
    static std::shared_ptr<const FileSnapshot> take(const QString& source,
                                                    const std::function<bool()>& canceled = {},
                                                    QString* reason = nullptr, Copy copy = Copy::Bounded);
    // As take(), of the file open at fd (whatever name it has now, or none), which moves its offset. With
    // written, null also when that says bytes were written into the file before the copy was complete
    // (copied again otherwise when its status moved meanwhile).
    static std::shared_ptr<const FileSnapshot> takeOf(int fd, const std::function<bool()>& canceled = {},
                                                      QString* reason = nullptr, Copy copy = Copy::Bounded,
                                                      const std::function<bool()>& written = {});

    ~FileSnapshot();

    // The private copy, never written after take().
    QString path() const { return m_path; }
    qint64 size() const { return m_size; }

    // Whether the file at path holds the snapshot's bytes. Reads the whole file only when its status
    // (inode, size, times of change) differs from the one last found to hold them: slow for a large file
    // that was written to, so callers ask off the window's thread.
    Comparison compareWith(const QString& path) const;

    // The folder of the copies, created on demand as a store's folder is: made 0700, never through a
    // symbolic link, and refused when something else (a link, a file, a FIFO, another user's folder)
    // stands in its place.
    static QString folder();
    // Opens the folder for reading its entries (O_DIRECTORY), made when missing where create says so; -1,
    // with the reason, when it is refused. Any thread.
    static int openFolder(bool create, QString* reason = nullptr);
    // Removes the copies that no running program holds (each holds a lock on its own while it lives):
    // only regular files of this user named as this program names them, in the folder itself. Returns how
    // many went.
    static int removeStale();

    // What tells one version of a file from another without reading it; the change time cannot be set
    // back by a user, so a write always moves it.
    struct Status
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 links = 1;
        bool operator==(const Status& other) const;
        bool operator!=(const Status& other) const { return !(*this == other); }
        // Whether a file held open that had status loaded still holds its bytes: the same, or only its last
        // name gone, which moves the time of change too.
        bool holdsBytesOf(const Status& loaded) const;
        // Of the file at path, false when there is none.
        static bool of(const QString& path, Status* status);
        static bool of(int fd, Status* status);
        // Of a file the caller has stat'ed already.
        static Status of(const struct ::stat& found);
    };

    // Test hook: called on the thread that copies a file's bytes, before it does. Any thread.
    static void setCopyObserver(std::function<void()> observer);
    // Test hook: the bytes free for a copy in the folder open at fd; null restores the system's answer.
    // Returns the previous one.
    using FreeSpaceQuery = std::function<qint64(int folder)>;
    static FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query);

private:
    FileSnapshot() = default;
    Q_DISABLE_COPY_MOVE(FileSnapshot)

    QString m_path;
    QByteArray m_name; // in the folder
    int m_folder = -1; // the folder, open while this object lives, for removing the copy from it
    int m_fd = -1;     // the copy, open and locked while this object lives
    qint64 m_size = 0;

    // The file copied, which tells a file written in place from another one put at its path: its inode,
    // and its time of birth where the file system keeps one, as a new file may get a freed inode's number.
    quint64 m_sourceDevice = 0;
    quint64 m_sourceInode = 0;
    qint64 m_sourceBirthNs = -1; // -1: not kept

    mutable QMutex m_mutex; // guards m_verified
    // The status of the user's file last found to hold the snapshot's bytes.
    mutable Status m_verified;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_FILESNAPSHOT_H
