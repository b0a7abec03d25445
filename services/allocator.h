#ifndef ALLOCATOR_H
#define ALLOCATOR_H

#include <QString>

// The memory allocator of the process. The program and its benchmarks link tcmalloc, which serves every
// library's malloc (cmake/ProgramAllocator.cmake); the sanitizer builds keep the sanitizer's allocator.
class Allocator
{
public:
    // Call first thing in main(), before any thread starts. Where glibc's malloc serves the process, it
    // is limited to two arenas: render threads free large page images into arenas of their own, which
    // keep that memory long after the tile cache let go of it. tcmalloc and the sanitizers' allocators,
    // which serve malloc in place of glibc's, need nothing.
    static void setUp();

    // How many arenas glibc's malloc may use after setUp(); 0 when not limited (tcmalloc and the
    // sanitizers' allocators have none).
    // Threads that allocate much at once beyond this number mostly wait for each other.
    static int arenas();

    // Which allocator serves malloc in this process: "tcmalloc <version>", or else the file name of the
    // library that defines it ("libc.so.6", a sanitizer's runtime).
    static QString name();
};

#endif // ALLOCATOR_H
