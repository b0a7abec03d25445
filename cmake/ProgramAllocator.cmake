# The program's memory allocator. Searching a document lays out the text of every page, thousands of small
# allocations a page; in a threaded process glibc's malloc makes most of them take its arena's lock, while
# tcmalloc serves them from a cache of each thread's own. Large blocks (page images) go back to one heap
# shared by every thread and are kept there for the next page rather than faulted in afresh.
# The program and the benchmarks of the viewer core link it (Debian's libgoogle-perftools-dev, the
# minimal build without the profilers), so that it serves the malloc of every library in the process,
# Qt's and Poppler's included.
pkg_check_modules(TCMALLOC REQUIRED IMPORTED_TARGET libtcmalloc_minimal)

# Links the program's allocator into the executable TARGET, except in the sanitizer builds: AddressSanitizer
# and ThreadSanitizer replace malloc themselves to watch every block, and keep glibc's set-up
# (Allocator::setUp()) in the program's code.
function(leaf_use_program_allocator target)
    if(LEAF_SANITIZE OR LEAF_TSAN)
        return()
    endif()
    leaf_link_program_allocator(${target})
endfunction()

# Links it whatever the build; for a test of the set-up that is itself built without the sanitizers.
function(leaf_link_program_allocator target)
    # Kept even where the linker drops libraries the executable calls nothing of: it is there for the
    # calls of other libraries. The library's path, not its imported target, which CMake would move out
    # from between the two flags.
    target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${TCMALLOC_LINK_LIBRARIES}
                          "-Wl,--pop-state")
endfunction()
