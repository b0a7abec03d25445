#ifndef LEAF_TEST_SMALLFILESYSTEM_H
#define LEAF_TEST_SMALLFILESYSTEM_H

#include <QByteArray>
#include <QString>

namespace leaftest {

// A full disk in one place only (or a library missing, below): a file system of its own (tmpfs) of a given
// size on one folder, in a mount namespace of the test's own so that it goes away with the test however the
// test ends. Two ways to such a namespace: enterPrivateMounts() for a process that may mount (root), or
// onSmallFileSystem(), which runs the test function again in a child made by util-linux's unshare as root of
// a new user namespace, where the system allows those.

// Mounts a tmpfs of `bytes` on `folder` (made when missing). False, with errno set, where it cannot.
bool mountSmallFileSystem(const QString& folder, qint64 bytes);

// Moves this process, and the processes it starts from then on, into a mount namespace of its own. Call
// it first in main, before any thread starts. False where the process may not (not root, or a container
// that forbids it).
bool enterPrivateMounts();

// A small file system mounted on a folder while it lives. Needs enterPrivateMounts(); ok() is false
// where it cannot be mounted.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString& folder, qint64 bytes);
    ~SmallFileSystem();

    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_ok = false;
};

// Where onSmallFileSystem() leaves the current test function.
enum class SmallFileSystemRun
{
    InChild,     // this is the child, the file system is mounted: the test function does its work
    ChildPassed, // the parent, after the child's run of the function (and its data row) passed
    ChildFailed, // the parent, after it failed; the output says why
    Unavailable, // the parent, where no such namespace or mount can be made: skip
};

//   QByteArray output;
//   const auto run = leaftest::onSmallFileSystem(folder, 16 << 20, &output);
//   if (run == leaftest::SmallFileSystemRun::Unavailable) QSKIP("...");
//   if (run != leaftest::SmallFileSystemRun::InChild) { QVERIFY2(run == ...ChildPassed, output); return; }
//   ... the work, on the small file system
SmallFileSystemRun onSmallFileSystem(const QString& folder, qint64 bytes, QByteArray* output);

// The same for a shared library that cannot be loaded: in the child an empty file covers the file the
// loader finds for the name (e.g. "libcurl.so.4"), so that loading it fails as where it is missing.
SmallFileSystemRun withLibraryHidden(const char* soname, QByteArray* output);

} // namespace leaftest

#endif // LEAF_TEST_SMALLFILESYSTEM_H
