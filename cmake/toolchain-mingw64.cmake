# Cross-compiling ФОЛИАНТ for 64-bit Windows with Debian's MinGW-w64 (posix threads) against a
# static Qt 5.15 made by scripts/build-qt5-mingw.sh. The test programs run under Debian's Wine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DFOLIANT_QT_MINGW=<Qt prefix> -DFOLIANT_QT_MAJOR=5 -DCMAKE_BUILD_TYPE=Release
# The Qt prefix comes from FOLIANT_QT_MINGW (a cache variable or the environment); by default
# the folder that the build script fills under the user's cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# No DLL of the compiler's run time: the programs start on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib (Debian's libz-mingw-w64-dev) linked statically too: libz.a, not the import library of its DLL.
set(ZLIB_USE_STATIC_LIBS ON)

if(NOT FOLIANT_QT_MINGW)
  if(DEFINED ENV{FOLIANT_QT_MINGW})
    set(FOLIANT_QT_MINGW "$ENV{FOLIANT_QT_MINGW}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(FOLIANT_QT_MINGW "$ENV{XDG_CACHE_HOME}/foliant/qt5-mingw64")
  else()
    set(FOLIANT_QT_MINGW "$ENV{HOME}/.cache/foliant/qt5-mingw64")
  endif()
endif()
set(FOLIANT_QT_MINGW "${FOLIANT_QT_MINGW}" CACHE PATH "Static Qt 5.15 for MinGW-w64")
# try_compile projects get the toolchain again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FOLIANT_QT_MINGW)
if(NOT EXISTS "${FOLIANT_QT_MINGW}/lib/cmake/Qt5Core")
  message(FATAL_ERROR "No static Qt for MinGW in ${FOLIANT_QT_MINGW}: build it with "
                      "scripts/build-qt5-mingw.sh or set FOLIANT_QT_MINGW")
endif()

set(CMAKE_PREFIX_PATH "${FOLIANT_QT_MINGW}")
set(CMAKE_FIND_ROOT_PATH "${FOLIANT_QT_MINGW}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest starts every test program through Wine (scripts/wine-run.sh: /usr/lib/wine/wine64 with
# the Windows platform plugin; scripts/test-windows.sh gives it a private prefix and a display).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
