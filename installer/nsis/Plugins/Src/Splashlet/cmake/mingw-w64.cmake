# Shared part of the mingw-w64 toolchain files; SPLASHLET_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
# The win32 thread model keeps libwinpthread out of the DLL's imports.
set(CMAKE_CXX_COMPILER ${SPLASHLET_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${SPLASHLET_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SPLASHLET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
