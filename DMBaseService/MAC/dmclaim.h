#ifndef DMCLAIM_H
#define DMCLAIM_H

#include <QString>

#include <memory>

namespace Drummel {

// A claim on an entry through a lock held on a claim file beside it (flock, on the open file): whoever
// holds it still needs the entry, and the system lets go of the lock when its process ends, however it
// ends. One process at a time holds a claim file's lock; a child started with the lock's descriptor holds
// it too. The claim file stays when its lock goes: what it marks was made by this program, and whoever
// takes the lock next decides on the entry, then may remove both. Only a regular file of this user's that
// it may write is a claim file: anything else in its place (a folder, a link, another user's file, a
// read-only one) was not made here and is never taken, written or removed. Compiled into the library and
// into the tools; not exported.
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
    enum class Outcome
    {
        Taken,
        Held,       // another process holds its lock
        Foreign,    // what is at the path is no claim file of this program's
        Gone,       // with Missing::Fail: nothing at the path
        Unwritable, // no claim file can be made or locked there; `error` says why
    };
    struct Attempt
    {
        std::unique_ptr<DMClaim> claim; // when taken
        Outcome outcome = Outcome::Unwritable;
        int error = 0;     // the system's error number, for Unwritable
        bool made = false; // when taken: the claim file did not exist before
    };
    // The lock of the claim file at `path`.
    static Attempt Take(const QString& path, Missing missing = Missing::Make);
    // A lock that this process got with a descriptor from the process that started it; null, and the
    // descriptor left as it is, when the descriptor is not one of the claim file at `path`.
    static std::unique_ptr<DMClaim> Adopt(const QString& path, int descriptor);
    // Whether a process holds the lock of the claim file at `path`: false also when there is no such file.
    static bool IsHeld(const QString& path);

    const QString& path() const { return m_path; }
    // Whether the claim file is still the one locked: false once someone removed it or put another there.
    bool IsCurrent() const;
    // The lock's descriptor, closed on exec: a child that is to hold the claim clears that flag in its
    // own copy between fork and exec, so that no other child started meanwhile gets it.
    int Descriptor() const { return m_descriptor; }
    // Removes the claim file, then lets go of the lock: for a claim whose entry is gone.
    void RemoveFile();

private:
    DMClaim(QString path, int descriptor);

    QString m_path;
    int m_descriptor = -1;
};

} // namespace Drummel

#endif // DMCLAIM_H
