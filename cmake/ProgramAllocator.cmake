# The program's memory allocator. Searching a document lays out the text of every page, thousands of small
# allocations a page; in a threaded process glibc's malloc makes most of them take its arena's lock, and
# grows and trims its heap again and again, while jemalloc serves them from a cache of each thread's own.
# The program and the benchmarks of the viewer core link it (Debian's libjemalloc-dev), so that it serves
# the malloc of every library in the process, Qt's and Poppler's included.
pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)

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
    # The allocator's settings, which jemalloc reads from the executable's dynamic symbols.
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/main/services/allocatorsettings.cpp")
    target_link_options(${target} PRIVATE "-Wl,--export-dynamic-symbol=malloc_conf")
    # Kept even where the linker drops libraries the executable calls nothing of: it is there for the
    # calls of other libraries. The library's path, not its imported target, which CMake would move out
    # from between the two flags.
    target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${JEMALLOC_LINK_LIBRARIES}
                          "-Wl,--pop-state")
endfunction()
