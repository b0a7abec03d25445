#ifndef LEAF_TEST_SMALLFILESYSTEM_H
#define LEAF_TEST_SMALLFILESYSTEM_H

#include <QByteArray>
#include <QString>

namespace leaftest {

// Runs the current test function on a small file system of its own: again, in a child copy of the test
// whose mount namespace (made by util-linux's unshare, as root of a new user namespace, so no privilege
// is needed where the system allows such namespaces) has a fresh tmpfs of the given size at the folder.
enum class SmallFileSystem
{
    InChild,     // this is the child, the file system is mounted: the test function does its work
    ChildPassed, // the parent, after the child's run of the function (and its data row) passed
    ChildFailed, // the parent, after it failed; the output says why
    Unavailable, // the parent, where no such namespace or mount can be made: skip
};

//   QByteArray output;
//   const auto run = leaftest::onSmallFileSystem(folder, 16 << 20, &output);
//   if (run == leaftest::SmallFileSystem::Unavailable) QSKIP("...");
//   if (run != leaftest::SmallFileSystem::InChild) { QVERIFY2(run == ...ChildPassed, output); return; }
//   ... the work, on the small file system
SmallFileSystem onSmallFileSystem(const QString& folder, qint64 bytes, QByteArray* output);

} // namespace leaftest

#endif // LEAF_TEST_SMALLFILESYSTEM_H
