# AUTOMOC (CMake 3.25 with Ninja) does not rerun when a re-glob adds headers to an existing build
# folder: its stamp depends only on the headers it already knows. When the target's source list
# changes, the stamp is removed so that moc sees the new headers.
function(leaf_autogen_follows_sources target)
    get_target_property(sources ${target} SOURCES)
    list(SORT sources)
    string(REPLACE ";" "\n" content "${sources}\n")
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
    set(previous "")
    if(EXISTS "${list_file}")
        file(READ "${list_file}" previous)
    endif()
    if(NOT previous STREQUAL content)
        file(WRITE "${list_file}" "${content}")
        file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    endif()
endfunction()
