# Script of nuvv_add_moc: cmake -D MOC=<moc> -D LIST=<headers.txt> -D SOURCE_DIR=<folder>
#                                -D OPTIONS=<options.txt> -D OUTPUT=<mocs.cpp> -P nuvv_moc.cmake
# Runs moc on each listed header that declares meta-objects and is newer than its output,
# with the options listed in OPTIONS, and writes OUTPUT to include them all; OUTPUT is
# rewritten only when the list changes. A header listed by a relative path lies below
# SOURCE_DIR, the target's folder.
get_filename_component(moc_dir ${OUTPUT} DIRECTORY)
file(STRINGS ${LIST} headers)
file(STRINGS ${OPTIONS} options)
set(includes "")
foreach(header IN LISTS headers)
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${SOURCE_DIR})
    file(STRINGS ${header} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(NOT declarations)
        continue()
    endif()
    # Two folders may hold headers of one name: the output is named by the whole path.
    string(MD5 key ${header})
    string(SUBSTRING ${key} 0 8 key)
    get_filename_component(base ${header} NAME_WE)
    set(moc_file ${moc_dir}/moc_${base}_${key}.cpp)
    # New include folders or definitions can change what moc registers: they redo every file.
    if(${header} IS_NEWER_THAN ${moc_file} OR ${OPTIONS} IS_NEWER_THAN ${moc_file})
        execute_process(COMMAND ${MOC} --no-notes ${options} -o ${moc_file} ${header}
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            file(REMOVE ${moc_file})
            message(FATAL_ERROR "moc failed on ${header}")
        endif()
    endif()
    string(APPEND includes "#include \"${moc_file}\"\n")
endforeach()
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL includes)
    file(WRITE ${OUTPUT} "${includes}")
endif()
