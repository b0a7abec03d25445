# Checks, before TARGET compiles, that no source of it includes what its layer may not see by a way around
# its include roots (cmake/CheckLayerIncludes.cmake says which ways). SOURCES are relative to the calling
# folder; PDF_LIBRARY lets the layer include the PDF library's Qt interface, PDF_CORE also its core. None
# of the target's include folders may lie in the program's folder main/.
function(leaf_check_layer_includes target layer)
    cmake_parse_arguments(ARG "PDF_LIBRARY;PDF_CORE" "" "SOURCES" ${ARGN})
    set(sources ${ARG_SOURCES})
    list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    list(FILTER sources INCLUDE REGEX "\\.(h|cpp|inc)$")
    list(JOIN sources "|" files)
    set(pdfLibrary OFF)
    set(pdfCore OFF)
    if(ARG_PDF_LIBRARY OR ARG_PDF_CORE)
        set(pdfLibrary ON)
    endif()
    if(ARG_PDF_CORE)
        set(pdfCore ON)
    endif()
    set(script ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layers/${layer}.includes-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DFILES=${files} -DPDF_LIBRARY=${pdfLibrary}
            -DPDF_CORE=${pdfCore} -DSTAMP=${stamp}
            "-DINCLUDE_ROOTS=$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,|>"
            -DAPPLICATION_DIR=${PROJECT_SOURCE_DIR}/main -P ${script}
        DEPENDS ${sources} ${script}
        COMMENT "Checking the includes of the ${layer} layer"
        VERBATIM)
    target_sources(${target} PRIVATE ${stamp})
endfunction()
