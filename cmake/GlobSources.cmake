# AUTOMOC does not notice headers that a re-glob adds to an existing build folder, so the moc
# step of such a target is made to depend on a file that changes whenever the source list does.
function(leaf_autogen_follows_sources target)
    get_target_property(sources ${target} SOURCES)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
    string(REPLACE ";" "\n" content "${sources}")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}\n")
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS "${list_file}")
endfunction()
