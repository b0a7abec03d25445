# Decides how search copies go through Poppler (viewer/model/pdfsearchpath.cpp): through its core classes
# (viewer/model/pdfcore/), whose interface is private and changes between releases, or through its Qt
# interface, slower but the same matches. The core is used when LEAF_POPPLER_CORE_SEARCH is on and
#   - pkg-config finds the core (poppler) of the same release as the Qt interface (poppler-qt6),
#   - the unit's character tables were made from that release (the first line of the .inc file), and
#   - the unit compiles against it.
# Otherwise the build warns and searches through the Qt interface.
#
#   leaf_pdf_core_search(RESULT_VAR SOURCES file... TABLES file INCLUDES dir...)
#
# RESULT_VAR: ON for the core. The compile check's answer is kept in the cache for the same release, headers
# and sources.
include_guard(GLOBAL)

function(leaf_pdf_core_search result)
    cmake_parse_arguments(ARG "" "TABLES" "SOURCES;INCLUDES" ${ARGN})
    set(${result} OFF PARENT_SCOPE)
    set(fallback "Searching through Poppler's Qt interface, slower than its core classes")
    if(NOT LEAF_POPPLER_CORE_SEARCH)
        message(STATUS "${fallback}: LEAF_POPPLER_CORE_SEARCH is OFF")
        return()
    endif()

    pkg_check_modules(POPPLER_CORE QUIET IMPORTED_TARGET GLOBAL poppler)
    if(NOT POPPLER_CORE_FOUND)
        message(WARNING "${fallback}: pkg-config finds no poppler (its core) beside poppler-qt6")
        return()
    endif()
    if(NOT POPPLER_CORE_VERSION VERSION_EQUAL POPPLER_QT6_VERSION)
        message(WARNING "${fallback}: its core ${POPPLER_CORE_VERSION} is not the release of poppler-qt6 "
                        "${POPPLER_QT6_VERSION}")
        return()
    endif()

    file(STRINGS "${ARG_TABLES}" header LIMIT_COUNT 1)
    string(REGEX MATCH "of Poppler ([0-9]+\\.[0-9]+)" tables_release "${header}")
    set(tables_release "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[0-9]+\\.[0-9]+" release "${POPPLER_CORE_VERSION}")
    if(NOT tables_release STREQUAL release)
        message(WARNING "${fallback}: the search's character tables are those of Poppler ${tables_release}, "
                        "not ${release} (tools/make_text_search_tables.sh makes them anew)")
        return()
    endif()

    # The release, the headers as installed (a folder's time changes as files come and go) and the unit.
    set(key "${POPPLER_CORE_VERSION}")
    foreach(folder IN LISTS POPPLER_CORE_INCLUDE_DIRS)
        file(TIMESTAMP "${folder}" time)
        string(APPEND key ";${folder}=${time}")
    endforeach()
    foreach(source IN LISTS ARG_SOURCES ARG_TABLES)
        file(SHA256 "${source}" hash)
        string(APPEND key ";${hash}")
    endforeach()
    string(SHA256 key "${key}")
    if(NOT LEAF_PDF_CORE_SEARCH_KEY STREQUAL key)
        list(FILTER ARG_SOURCES INCLUDE REGEX "\\.cpp$")
        set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
        try_compile(compiles "${CMAKE_BINARY_DIR}/pdf-core-search-check"
            SOURCES ${ARG_SOURCES}
            CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${ARG_INCLUDES}" "-DCMAKE_POSITION_INDEPENDENT_CODE=ON"
            LINK_LIBRARIES Qt6::Core PkgConfig::POPPLER_CORE
            CXX_STANDARD 17
            CXX_STANDARD_REQUIRED ON
            OUTPUT_VARIABLE output)
        if(NOT compiles)
            file(WRITE "${CMAKE_BINARY_DIR}/pdf-core-search-check.log" "${output}")
        endif()
        set(LEAF_PDF_CORE_SEARCH_COMPILES ${compiles} CACHE INTERNAL "The search's core unit compiles")
        set(LEAF_PDF_CORE_SEARCH_KEY "${key}" CACHE INTERNAL "Release and sources of that check")
    endif()
    if(NOT LEAF_PDF_CORE_SEARCH_COMPILES)
        message(WARNING "${fallback}: the search's core unit does not compile against Poppler "
                        "${POPPLER_CORE_VERSION}, whose private interface differs "
                        "(${CMAKE_BINARY_DIR}/pdf-core-search-check.log)")
        return()
    endif()
    message(STATUS "Searching through Poppler's core classes (${POPPLER_CORE_VERSION})")
    set(${result} ON PARENT_SCOPE)
endfunction()
