#ifndef VELLUM_MODEL_FILEREADS_H
#define VELLUM_MODEL_FILEREADS_H

#include <QString>

namespace vellum {
namespace Model {

// The system's own text for an errno value, as the messages and the log show it.
QString systemReason(int error);

// Reads size bytes at offset of the file open at fd, through short reads and interruptions; false at the
// file's end or on an error (errno tells which).
bool readFully(int fd, char* data, qint64 size, qint64 offset);

// Whether the files open at a and b both hold the same size bytes, and b no more. Reads both whole.
bool sameBytes(int a, int b, qint64 size);

} // namespace Model
} // namespace vellum

#endif
