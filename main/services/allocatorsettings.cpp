// jemalloc's settings, built into every executable that links it (cmake/ProgramAllocator.cmake, which
// exports this to the dynamic symbol table: jemalloc finds it only there). MALLOC_CONF still overrides.
// narenas:2 - fewer arenas keep less of a search's freed memory: the parallel search peaked at 269 MiB
//   with two (as many as glibc's malloc is given), at 277-299 MiB with jemalloc's four a core.
// dirty_decay_ms:1000 - freed pages go back to the system after a second, not ten (jemalloc's defaults
//   peaked at 323 MiB there), and not at once, which made the search seven times slower.
extern "C" {
const char* malloc_conf = "narenas:2,dirty_decay_ms:1000";
}
