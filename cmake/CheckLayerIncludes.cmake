# Fails when a source of a viewer layer includes what the layer may not see by a way around its include
# roots: a relative path out of its folder ("../items/x.h" resolves beside the including file, whatever
# the layer links), an absolute path (which resolves whatever the layer links, the program's windows and
# plugin host among it) or the PDF library's headers by their full system path
# (<poppler/qt6/poppler-qt6.h> resolves through the system folder, which every layer sees), its private
# core's above all (<poppler/PDFDoc.h>, <goo/GooString.h>). It also fails when one of the layer's include
# roots lies in the program's folder, through which any of its files could include the program's headers.
#
#   cmake -DLAYER=name -DFILES="a.cpp|b.h" [-DPDF_LIBRARY=ON] [-DPDF_CORE=ON] [-DSTAMP=file]
#         [-DINCLUDE_ROOTS="dir|dir"] [-DAPPLICATION_DIR=dir] -P CheckLayerIncludes.cmake
#
# PDF_LIBRARY: the layer may include the PDF library's Qt interface; PDF_CORE: also its core.
# INCLUDE_ROOTS: the folders the layer compiles with; none may lie in APPLICATION_DIR. STAMP is touched
# when every file passes.
cmake_minimum_required(VERSION 3.16)

string(REPLACE "|" ";" files "${FILES}")
set(faults "")
if(APPLICATION_DIR)
    get_filename_component(application "${APPLICATION_DIR}" REALPATH)
    string(REPLACE "|" ";" roots "${INCLUDE_ROOTS}")
    foreach(root IN LISTS roots)
        get_filename_component(real "${root}" REALPATH)
        string(FIND "${real}/" "${application}/" at)
        if(at EQUAL 0)
            string(APPEND faults "\n  include folder ${root} lies in the program's folder ${APPLICATION_DIR}")
        endif()
    endforeach()
endif()
foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
            continue()
        endif()
        set(path "${CMAKE_MATCH_1}")
        string(TOLOWER "${path}" lower)
        if(path MATCHES "(^|/)\\.\\.(/|$)")
            string(APPEND faults "\n  ${file}: \"${path}\" reaches out of the layer's folder")
        elseif(IS_ABSOLUTE "${path}")
            string(APPEND faults "\n  ${file}: \"${path}\" is an absolute path, around the layer's include roots")
        elseif(NOT PDF_CORE AND (lower MATCHES "(^|/)(goo|splash|fofi)/" OR
                                 (lower MATCHES "(^|/)poppler/" AND NOT lower MATCHES "(^|/)poppler/qt6/")))
            string(APPEND faults "\n  ${file}: \"${path}\" is the PDF library's core, which only the "
                                 "model's search core sees")
        elseif(NOT PDF_LIBRARY AND lower MATCHES "poppler")
            string(APPEND faults "\n  ${file}: \"${path}\" is the PDF library, which only the model sees")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "The ${LAYER} layer includes what it may not see:${faults}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
