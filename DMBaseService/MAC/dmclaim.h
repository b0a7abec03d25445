#ifndef DMCLAIM_H
#define DMCLAIM_H

#include <QDateTime>
#include <QString>

#include <memory>

namespace Drummel {

// A claim on an entry through a lock held on a claim file beside it (flock, on the open file): whoever
// holds it still needs the entry, and the system lets go of the lock when its process ends, however it
// ends. One process at a time holds a claim file's lock; a child started with the lock's descriptor holds
// it too. The claim file stays when its lock goes: what it marks was made by this program, and whoever
// takes the lock next decides on the entry, then may remove both. Compiled into the library and into the
// tools; not exported.
class DMClaim
{
public:
    ~DMClaim();
    DMClaim(const DMClaim&) = delete;
    DMClaim& operator=(const DMClaim&) = delete;

    enum class Missing
    {
        Make,
        Fail, // for one found earlier: its holder may have removed it meanwhile
    };
    // The lock of the claim file at `path`; null when another process holds it or the file cannot be
    // made or opened (a link in its place among them).
    static std::unique_ptr<DMClaim> Take(const QString& path, Missing missing = Missing::Make);
    // A lock that this process got with a descriptor from the process that started it.
    static std::unique_ptr<DMClaim> Adopt(const QString& path, int descriptor);
    // Whether a process holds the lock of the claim file at `path`: false also when there is no such file.
    static bool IsHeld(const QString& path);

    const QString& path() const { return m_path; }
    // Whether the claim file is still the one locked: false once someone removed it or put another there.
    bool IsCurrent() const;
    // Since when the entry has been claimed: when the holder before took the lock (a process that ended
    // since), or else when this process took it. What the holders made is no older.
    QDateTime Since() const;
    // A descriptor of the lock that a child process started now keeps (it is not closed on exec); -1 when
    // none can be made. The caller closes it once the child has started.
    int DescriptorForChild() const;
    // Removes the claim file, then lets go of the lock: for a claim whose entry is gone.
    void RemoveFile();

private:
    DMClaim(QString path, int descriptor);

    QString m_path;
    int m_descriptor = -1;
    QDateTime m_since; // for a lock this process took
};

} // namespace Drummel

#endif // DMCLAIM_H
