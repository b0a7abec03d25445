#ifndef LEAF_TEST_TESTFILES_H
#define LEAF_TEST_TESTFILES_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace leaftest {

// Writes data to path; false on failure.
bool writeFile(const QString& path, const QByteArray& data);
// What another program does to a file: sets its time of change (touch, a sync tool), writes bytes into
// the file itself, or puts them at its path through a new file renamed over it, as editors and sync
// tools save. False on failure.
bool setModified(const QString& path, const QDateTime& modified);
bool writeInPlace(const QString& path, const QByteArray& bytes);
bool renameOver(const QString& path, const QByteArray& bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Whether the file system of folder makes reflinks (copies sharing the original's blocks), which the
// program takes at once where it would otherwise copy.
bool makesReflinks(const QString& folder);
// The process's resident memory in bytes (VmRSS), 0 when unknown.
qint64 residentBytes();
// size bytes that differ from one place to the next and repeat nothing, the same in every run: a copy
// truncated or shifted shows, and they hardly compress.
QByteArray varyingBytes(int size);

} // namespace leaftest

#endif // LEAF_TEST_TESTFILES_H
