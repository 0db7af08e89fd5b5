# Script of nuvv_add_moc: cmake -D MOC=<moc> -D LIST=<headers.txt> -D SOURCE_DIR=<folder>
#                                -D OPTIONS=<options.txt> -D OUTPUT=<mocs.cpp> -P nuvv_moc.cmake
# Runs moc once over the listed headers that declare meta-objects, joined into one file,
# with the options listed in OPTIONS, and writes OUTPUT: the headers' includes and their
# meta-objects. moc reads the Qt headers they include once for all of them, where one
# run per header read them again each time. OUTPUT is rewritten only when it changes. A
# header listed by a relative path lies below SOURCE_DIR, the target's folder.
get_filename_component(moc_dir ${OUTPUT} DIRECTORY)
file(STRINGS ${LIST} headers)
file(STRINGS ${OPTIONS} options)
set(joined "")
set(includes "")
foreach(header IN LISTS headers)
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${SOURCE_DIR})
    file(STRINGS ${header} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(NOT declarations)
        continue()
    endif()
    file(READ ${header} text)
    # The joined file lies elsewhere: includes found beside the header get its folder.
    get_filename_component(folder ${header} DIRECTORY)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" quoted "${text}")
    list(REMOVE_DUPLICATES quoted)
    foreach(line IN LISTS quoted)
        string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" name "${line}")
        if(EXISTS ${folder}/${name})
            get_filename_component(path ${folder}/${name} ABSOLUTE)
            string(REPLACE "${line}" "#include \"${path}\"" text "${text}")
        endif()
    endforeach()
    # Each header starts on a line of its own, with moc's messages naming it.
    string(APPEND joined "#line 1 \"${header}\"\n${text}\n")
    string(APPEND includes "#include \"${header}\"\n")
endforeach()
set(mocs "")
if(includes)
    set(joined_file ${moc_dir}/joined.h)
    file(WRITE ${joined_file} "${joined}")
    execute_process(COMMAND ${MOC} --no-notes -i ${options} -o ${moc_dir}/joined_moc.cpp ${joined_file}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "moc failed on the headers of ${LIST}")
    endif()
    file(READ ${moc_dir}/joined_moc.cpp mocs)
endif()
set(new "${includes}${mocs}")
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
# A target of no meta-objects still gets its (empty) unit.
if(NOT EXISTS ${OUTPUT} OR NOT old STREQUAL new)
    file(WRITE ${OUTPUT} "${new}")
endif()
