# Builds the banner plug-in for i686 and x86_64 and the 64-bit host program of the Wine suite.
# Run by the test splashlet_build with SOURCE_DIR, HOST_SOURCE, BINARY_DIR, GENERATOR and
# MAKE_PROGRAM set. Without the cross tools it reports the missing package and the test is skipped.
set(tools
    i686-w64-mingw32-g++-win32 g++-mingw-w64-i686-win32
    i686-w64-mingw32-windres binutils-mingw-w64-i686
    x86_64-w64-mingw32-g++-win32 g++-mingw-w64-x86-64-win32
    x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64)
while(tools)
    list(POP_FRONT tools program package)
    find_program(found_${program} ${program})
    if(NOT found_${program})
        message("Skipped: the package ${package} is not installed (no ${program})")
        return()
    endif()
endwhile()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        string(JOIN " " line ${ARGN})
        message(FATAL_ERROR "failed (${result}): ${line}")
    endif()
endfunction()

foreach(triplet i686-w64-mingw32 x86_64-w64-mingw32)
    set(dir ${BINARY_DIR}/${triplet})
    if(NOT EXISTS ${dir}/CMakeCache.txt)
        run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/${triplet}.cmake)
    endif()
    run(${CMAKE_COMMAND} --build ${dir})
endforeach()

set(host ${BINARY_DIR}/bannerhost.exe)
if(NOT EXISTS ${host} OR ${HOST_SOURCE} IS_NEWER_THAN ${host})
    run(${found_x86_64-w64-mingw32-g++-win32} -std=c++17 -O1 -Wall -municode -static -o ${host} ${HOST_SOURCE}
        -lcomctl32 -luser32 -lgdi32)
endif()
