# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so that
# std::thread and std::mutex work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(YF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${YF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${YF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${YF_MINGW_TRIPLE}-windres)

# Libraries and headers come from the target's root only; programs (build tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${YF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
