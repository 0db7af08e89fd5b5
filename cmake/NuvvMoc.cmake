# nuvv_add_moc(<target>)
#
# Runs moc on the target's headers in place of AUTOMOC, once over all of them joined
# (nuvv_moc.cmake), into one unit of all their meta-objects. moc gets the target's include
# folders, so that it knows which classes are QObjects (their pointers in properties and
# signals get registered), but not the compiler's own: AUTOMOC hands it those too, and
# parsing the standard library for every class cost ten times what the class itself does.
# The headers are those among the target's sources when the build is generated, wherever
# they were added from. Call it from the target's folder.
function(nuvv_add_moc target)
    set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
    set(list_file ${moc_dir}/headers.txt)
    set(options_file ${moc_dir}/options.txt)
    set(output ${moc_dir}/mocs.cpp)
    # The unit is a by-product, rewritten only when it changes, so that a header's edit
    # that leaves the meta-objects alone does not recompile it.
    set(stamp ${moc_dir}/timestamp)
    set(headers "$<FILTER:$<TARGET_PROPERTY:${target},SOURCES>,INCLUDE,\\.h$>")
    file(GENERATE OUTPUT ${list_file} CONTENT "$<JOIN:${headers},\n>\n")
    set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    file(GENERATE OUTPUT ${options_file}
        CONTENT "$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>\n>$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>")
    add_custom_command(OUTPUT ${stamp} BYPRODUCTS ${output}
        COMMAND ${CMAKE_COMMAND} -D MOC=$<TARGET_FILE:Qt5::moc> -D LIST=${list_file}
                -D SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -D OPTIONS=${options_file} -D OUTPUT=${output}
                -P ${PROJECT_SOURCE_DIR}/cmake/nuvv_moc.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${headers} ${list_file} ${options_file} ${PROJECT_SOURCE_DIR}/cmake/nuvv_moc.cmake Qt5::moc
        COMMENT "moc for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${stamp} ${output})
    set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOGEN ON)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
