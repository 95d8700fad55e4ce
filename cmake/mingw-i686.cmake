# Cross build of the 32-bit Windows DLL with Debian's mingw-w64 toolchain.
# The posix thread model: GCC 12 has std::mutex and std::thread for Windows
# only with it, and GoogleTest needs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TUNEX_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TUNEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUNEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TUNEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TUNEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The DLL and the test programs carry the compiler's runtime, winpthread
# included, so they need no DLLs but the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
