# nuvv_add_library(<name> [SHARED] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# One library per library folder. Sources are every .cpp/.h/.qrc below the folder, so
# adding a class never needs an edit here. Headers are included by their path below
# the folder ("util/logging.h"). Libraries are shared unless NUVV_SHARED_LIBRARIES is off.
function(nuvv_add_library name)
    cmake_parse_arguments(ARG "SHARED" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(ARG_SHARED OR NUVV_SHARED_LIBRARIES)
        add_library(${name} SHARED)
    else()
        add_library(${name} STATIC)
    endif()
    nuvv_add_library_folder(${name} PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
    nuvv_add_moc(${name})
    nuvv_compile_in_batches(${name})
endfunction()

# nuvv_add_module(<name> BESIDE <library> [PROGRAMS ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# A module that a feature loads on its first need (util/moduleloader.h): a shared library of
# the folder, as nuvv_add_library makes one, placed beside <library>, whose units load it.
# The client and the PROGRAMS named, and every suite, are built with it.
function(nuvv_add_module name)
    cmake_parse_arguments(ARG "" "BESIDE" "PROGRAMS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    nuvv_add_library(${name} SHARED PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:${ARG_BESIDE}>)
    foreach(program IN ITEMS ZubbAppBeta ${ARG_PROGRAMS})
        add_dependencies(${program} ${name})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY NUVV_MODULES ${name})
endfunction()

# nuvv_compile_in_batches(<target>)
#
# Compiles the target's units in batches on the libraries' precompiled header: the headers
# are parsed once per batch, not once per file.
function(nuvv_compile_in_batches target)
    target_precompile_headers(${target} REUSE_FROM nuvv_pch)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NUVV_UNITY_BATCH_SIZE})
endfunction()

# nuvv_add_library_folder(<library> [ALIAS <name>] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# Adds the current folder to a library defined elsewhere, the way nuvv_add_library adds
# its own: the folder's sources, its include root and its links. ALIAS names the library
# after this folder too, for the targets that link the folder by its name.
function(nuvv_add_library_folder library)
    cmake_parse_arguments(ARG "" "ALIAS" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    get_target_property(library_dir ${library} SOURCE_DIR)
    if(library_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
        nuvv_add_sources(${library} ${sources})
    else()
        # The rules of resource units serve targets of their own folder only: AUTORCC's
        # rules belong to the library.
        target_sources(${library} PRIVATE ${sources})
    endif()
    target_include_directories(${library} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${library} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    if(ARG_ALIAS)
        add_library(${ARG_ALIAS} ALIAS ${library})
    endif()
endfunction()

# nuvv_add_sources(<target> <source> ...)
#
# Adds sources to a target of the current folder. Resource files (.qrc) become units of
# their own, out of the unity batches and without the precompiled header: a resource unit
# includes nothing, and loading the header cost it ten times what compiling it does.
function(nuvv_add_sources target)
    set(resources ${ARGN})
    list(FILTER resources INCLUDE REGEX "\\.qrc$")
    set(sources ${ARGN})
    list(FILTER sources EXCLUDE REGEX "\\.qrc$")
    if(resources)
        qt5_add_resources(resource_units ${resources})
        set_source_files_properties(${resource_units} PROPERTIES
            SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_AUTOGEN ON)
    endif()
    target_sources(${target} PRIVATE ${sources} ${resources} ${resource_units})
endfunction()

# nuvv_add_precompiled_header(<name> <header> [LIBS ...] [OPTIONS ...])
#
# A precompiled header built once and reused by every target compiled with the same
# flags (target_precompile_headers(<target> REUSE_FROM <name>)). LIBS give it the
# definitions of its users: the compiler refuses a header built under other macros.
function(nuvv_add_precompiled_header name header)
    cmake_parse_arguments(ARG "" "" "LIBS;OPTIONS" ${ARGN})
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
    target_precompile_headers(${name} PRIVATE ${header})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
endfunction()

# nuvv_add_subfolders([EXCEPT folder ...])
#
# Adds every child folder that has a CMakeLists.txt (tests/<folder>/<test>/, tools/<tool>/).
function(nuvv_add_subfolders)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    if(ARG_EXCEPT)
        list(REMOVE_ITEM children ${ARG_EXCEPT})
    endif()
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
