# Empties the test's home, recreates its folders and runs the test in it.
# Usage: cmake -P RunInFreshHome.cmake <home> <executable>
set(home "${CMAKE_ARGV3}")
set(exe "${CMAKE_ARGV4}")
file(REMOVE_RECURSE "${home}")
file(MAKE_DIRECTORY "${home}/.config" "${home}/.cache" "${home}/.local/share" "${home}/tmp" "${home}/runtime")
file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND "${exe}" WORKING_DIRECTORY "${home}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "test exited with ${rc}")
endif()
