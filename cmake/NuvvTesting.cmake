# nuvv_add_test_moc(<target> <source> ...)
#
# Runs moc on the suite's own files that declare meta-objects, in place of AUTOMOC: a
# suite's classes need no include path to be read, while AUTOMOC would scan every Qt
# header they include, a second parse of the unit on each cold build. A .cpp includes
# its "<name>.moc"; a header (listed, or beside a listed .cpp) gets a moc_<name>.cpp unit.
function(nuvv_add_test_moc target)
    set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
    # moc does not make its output folder, and only Ninja makes the folders of custom outputs.
    file(MAKE_DIRECTORY ${moc_dir})
    set(inputs)
    foreach(source IN LISTS ARGN)
        get_filename_component(path ${source} ABSOLUTE)
        list(APPEND inputs ${path})
        if(path MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
            if(EXISTS ${header})
                list(APPEND inputs ${header})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES inputs)
    foreach(path IN LISTS inputs)
        get_filename_component(base ${path} NAME_WE)
        if(path MATCHES "\\.cpp$")
            # moc writes an empty file for a unit without meta-objects; nothing includes it.
            set(output ${moc_dir}/${base}.moc)
        else()
            # A header's unit is compiled, so only headers that declare meta-objects get one.
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
            file(STRINGS ${path} declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
            if(NOT declarations)
                continue()
            endif()
            set(output ${moc_dir}/moc_${base}.cpp)
        endif()
        add_custom_command(OUTPUT ${output}
            COMMAND Qt5::moc --no-notes -o ${output} ${path}
            DEPENDS ${path} Qt5::moc
            VERBATIM)
        target_sources(${target} PRIVATE ${output})
        if(output MATCHES "\\.cpp$")
            set_source_files_properties(${output} PROPERTIES COMPILE_OPTIONS -Wno-error)
        endif()
    endforeach()
    target_include_directories(${target} PRIVATE ${moc_dir})
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# nuvv_test_sources(<variable> <source> ...)
#
# The sources with the shared fixtures named as the suites include them
# ("support/<area>/<file>") given their place under tests/.
function(nuvv_test_sources variable)
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/tests/ REGEX "^support/")
    set(${variable} ${ARGN} PARENT_SCOPE)
endfunction()

# nuvv_test_precompiled_header(<variable> <source> ...)
#
# The shared precompiled header that suits a suite of these sources: the signed-in
# fixture's when one of them includes it, the suites' own otherwise.
function(nuvv_test_precompiled_header variable)
    set(header nuvv_test_pch)
    foreach(source IN LISTS ARGN)
        get_filename_component(path ${source} ABSOLUTE)
        file(STRINGS ${path} signs_in REGEX "^#include \"signedin\\.h\"")
        if(signs_in)
            set(header nuvv_test_signedin_pch)
            break()
        endif()
    endforeach()
    set(${variable} ${header} PARENT_SCOPE)
endfunction()

# nuvv_add_qtest(<name> SOURCES ... | UNITS <target> [LIBS ...] [LABELS ...] [X11] [DBUS] [HIDPI] [SCALE factor]
#                [SCREENS WxH ...] [RUNS_CLIENT] [TIMEOUT seconds] [PCH <precompiled-header target>])
#
# A QtTest executable registered with CTest, on the tests' shared precompiled header
# (nuvv_test_pch) unless PCH names another. The label of the library folder the test
# lives under (tests/<folder>/<test>/) is added on its own. X11 runs the test under
# Xvfb, DBUS on a private session bus; everything else runs on the offscreen platform.
# HIDPI registers the test once more as <name>_hidpi, run at device pixel ratio 2; SCALE <factor>
# once more as <name>_scale<factor>, run at that ratio. With X11, SCREENS registers it once
# more per screen size as <name>_<WxH>, on an X server of that size; a size written WxH@<factor>
# runs as <name>_<WxH>_scale<factor> at that ratio. UNITS links the units of
# nuvv_add_qtest_units in place of compiling SOURCES. RUNS_CLIENT marks a suite that drives
# the built client and its peers as separate processes: such suites take turns, since two
# of them on a two-core machine starve each other past the waits they allow.
function(nuvv_add_qtest name)
    cmake_parse_arguments(ARG "X11;DBUS;BENCHMARK;HIDPI;RUNS_CLIENT" "TIMEOUT;PCH;UNITS;SCALE" "SOURCES;LIBS;LABELS;SCREENS" ${ARGN})
    nuvv_test_sources(ARG_SOURCES ${ARG_SOURCES})
    if(ARG_UNITS)
        # Units compiled once by nuvv_add_qtest_units, linked here once more.
        add_executable(${name} $<TARGET_OBJECTS:${ARG_UNITS}>)
        target_link_libraries(${name} PRIVATE nuvv_test_support Qt5::Test ${ARG_LIBS})
    else()
        add_executable(${name})
        nuvv_add_sources(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE nuvv_test_support Qt5::Test ${ARG_LIBS})
        if(NOT ARG_PCH)
            nuvv_test_precompiled_header(ARG_PCH ${ARG_SOURCES})
        endif()
        target_precompile_headers(${name} REUSE_FROM ${ARG_PCH})
        nuvv_add_test_moc(${name} ${ARG_SOURCES})
    endif()

    # The modules that features load on first need, beside their libraries (util/moduleloader.h).
    get_property(modules GLOBAL PROPERTY NUVV_MODULES)
    if(modules)
        add_dependencies(${name} ${modules})
    endif()

    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" folder_label "${rel}")
    set(labels ${folder_label} ${ARG_LABELS})

    set(command $<TARGET_FILE:${name}>)
    if(ARG_X11)
        list(PREPEND command xvfb-run -a -s "-screen 0 1280x1024x24")
        list(APPEND labels x11)
    endif()
    if(ARG_DBUS)
        list(PREPEND command dbus-run-session --)
        list(APPEND labels dbus)
    endif()
    if(ARG_BENCHMARK)
        list(APPEND labels benchmark)
    endif()
    add_test(NAME ${name} COMMAND ${command})
    set(registered ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # What OpenSSL's providers and Qt's offscreen screens keep until the process ends is
    # no leak of ours. Undefined behaviour fails the suite with its stack, as a memory
    # error does, instead of a line in a passing run's output.
    set(sanitizer_env "")
    if(NUVV_SANITIZE)
        set(sanitizer_env ";LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
        string(APPEND sanitizer_env ";UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    set(platform offscreen)
    if(ARG_X11)
        set(platform xcb)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${labels}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};NUVV_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}${sanitizer_env}")
    set(scaled_runs "")
    if(ARG_HIDPI)
        list(APPEND scaled_runs hidpi 2)
    endif()
    if(ARG_SCALE)
        list(APPEND scaled_runs scale${ARG_SCALE} ${ARG_SCALE})
    endif()
    if(ARG_X11)
        foreach(entry IN LISTS ARG_SCREENS)
            string(REPLACE "@" ";" entry "${entry}")
            list(GET entry 0 screen)
            set(run ${name}_${screen})
            set(scale_env "")
            list(LENGTH entry parts)
            if(parts GREATER 1)
                list(GET entry 1 factor)
                set(run ${run}_scale${factor})
                set(scale_env ";QT_SCALE_FACTOR=${factor}")
            endif()
            add_test(NAME ${run} COMMAND xvfb-run -a -s "-screen 0 ${screen}x24" $<TARGET_FILE:${name}>)
            set_tests_properties(${run} PROPERTIES
                LABELS "${labels}"
                TIMEOUT ${ARG_TIMEOUT}
                ENVIRONMENT "QT_QPA_PLATFORM=xcb${scale_env};NUVV_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}${sanitizer_env}")
            list(APPEND registered ${run})
        endforeach()
    endif()
    while(scaled_runs)
        list(POP_FRONT scaled_runs suffix factor)
        add_test(NAME ${name}_${suffix} COMMAND ${command})
        set_tests_properties(${name}_${suffix} PROPERTIES
            LABELS "${labels}"
            TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_SCALE_FACTOR=${factor};NUVV_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}${sanitizer_env}")
        list(APPEND registered ${name}_${suffix})
    endwhile()
    if(ARG_RUNS_CLIENT)
        set_tests_properties(${registered} PROPERTIES RESOURCE_LOCK running_client)
    endif()
endfunction()

# nuvv_add_qtest_units(<target> SOURCES ... [INCLUDES_OF <library> ...])
#
# A suite's units compiled once, for suites linked more than once (against a library and
# against its sanitized copy): an object library on the suites' precompiled header that
# sees only the include folders of INCLUDES_OF, so that it brings no library of its own
# into the links.
function(nuvv_add_qtest_units target)
    cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES_OF" ${ARGN})
    nuvv_test_sources(ARG_SOURCES ${ARG_SOURCES})
    add_library(${target} OBJECT)
    nuvv_add_sources(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE nuvv_test_support Qt5::Test)
    foreach(library IN LISTS ARG_INCLUDES_OF)
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_precompile_headers(${target} REUSE_FROM nuvv_test_pch)
    nuvv_add_test_moc(${target} ${ARG_SOURCES})
endfunction()
