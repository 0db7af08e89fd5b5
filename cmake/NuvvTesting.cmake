# nuvv_add_qtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [X11] [DBUS] [HIDPI] [TIMEOUT seconds]
#                [PCH <precompiled-header target>])
#
# A QtTest executable registered with CTest, on the tests' shared precompiled header
# (nuvv_test_pch) unless PCH names another. The label of the library folder the test
# lives under (tests/<folder>/<test>/) is added on its own. X11 runs the test under
# Xvfb, DBUS on a private session bus; everything else runs on the offscreen platform.
# HIDPI registers the test once more as <name>_hidpi, run at device pixel ratio 2.
function(nuvv_add_qtest name)
    cmake_parse_arguments(ARG "X11;DBUS;BENCHMARK;HIDPI" "TIMEOUT;PCH" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE nuvv_test_support Qt5::Test ${ARG_LIBS})
    if(NOT ARG_PCH)
        set(ARG_PCH nuvv_test_pch)
    endif()
    target_precompile_headers(${name} REUSE_FROM ${ARG_PCH})
    # Suites include their own moc output, so this unit is mostly empty: loading the
    # precompiled header would be its whole cost.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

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
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # What OpenSSL's providers and Qt's offscreen screens keep until the process ends is
    # no leak of ours.
    set(sanitizer_env "")
    if(NUVV_SANITIZE)
        set(sanitizer_env ";LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
    endif()
    set(platform offscreen)
    if(ARG_X11)
        set(platform xcb)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${labels}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};NUVV_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}${sanitizer_env}")
    if(ARG_HIDPI)
        add_test(NAME ${name}_hidpi COMMAND ${command})
        set_tests_properties(${name}_hidpi PROPERTIES
            LABELS "${labels}"
            TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=${platform};QT_SCALE_FACTOR=2;NUVV_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}${sanitizer_env}")
    endif()
endfunction()
