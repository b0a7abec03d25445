# Registers one Qt Test executable with CTest. Every test gets its own empty home and XDG folders
# and the offscreen platform, so nothing it writes leaks into the user's settings or another test.
# ARGS are given to the executable (the names of the test functions to run, for instance).
# PLAIN: built without the sanitizers and without the shared test helpers (which are built with them),
# for a test of what only a build without them does.
function(leaf_add_test name)
    cmake_parse_arguments(ARG "PLAIN" "" "SOURCES;LIBS;ENV;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_PLAIN)
        foreach(property COMPILE_OPTIONS LINK_OPTIONS)
            get_target_property(options ${name} ${property})
            if(options)
                list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize")
                set_property(TARGET ${name} PROPERTY ${property} ${options})
            endif()
        endforeach()
        target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    else()
        leaf_tsan_process_start(${name})
        target_link_libraries(${name} PRIVATE leaf_testsupport Qt6::Test ${ARG_LIBS})
    endif()
    set(home "${CMAKE_CURRENT_BINARY_DIR}/home/${name}")
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env
                 "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_CACHE_HOME=${home}/.cache"
                 "XDG_DATA_HOME=${home}/.local/share" "TMPDIR=${home}/tmp"
                 "XDG_RUNTIME_DIR=${home}/runtime"
                 ${CMAKE_COMMAND} -P "${PROJECT_SOURCE_DIR}/cmake/RunInFreshHome.cmake"
                 "${home}" $<TARGET_FILE:${name}> ${ARG_ARGS})
    # die_after_fork=0: a child process is a copy of a test with threads until it starts its program,
    # and must not be ended by the sanitizer before it does.
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LEAF_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:die_after_fork=0;${ARG_ENV}"
        TIMEOUT 300)
    # No test reaches an update endpoint: unless a test points the update check at its own server, the
    # check goes to a closed port on this machine.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "DM_UPDATE_ENDPOINT=http://127.0.0.1:9/API/update_information/")
endfunction()
