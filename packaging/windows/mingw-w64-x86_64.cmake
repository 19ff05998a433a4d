# Cross toolchain for 64-bit Windows: Debian's MinGW-w64 GCC with POSIX threads (std::thread and
# std::mutex need them). Use with -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5; JUCE's
# native juceaide runs on the build machine as it is.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${mingw_triple}-windres)
set(CMAKE_AR           ${mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and from the prefix of the static libraries
# built for this tree (SONAVEX_WINDOWS_PREFIX); programs (juceaide) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
if(SONAVEX_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${SONAVEX_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Static runtime: the DLLs and programs import nothing but Windows system DLLs (no libstdc++,
# libgcc or winpthread DLLs), and the link picks libz.a over the import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT    "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SONAVEX_WINDOWS_PREFIX)
