# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix threads flavour).
# Usage: cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# (scripts/build-windows.sh does exactly that).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURMORA_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix flavour: JUCE uses std::thread and std::mutex, which the win32
# flavour of this compiler lacks.
set(CMAKE_C_COMPILER ${MURMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MURMORA_MINGW_TRIPLE}-windres)

# Target libraries and headers (zlib) come from the MinGW sysroot only; CMake
# packages may also come from the build machine, since JUCE's package is
# sources plus the Linux juceaide that runs during the build.
set(CMAKE_FIND_ROOT_PATH /usr/${MURMORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Debian puts JUCE's CMake package in the build machine's multiarch folder,
# which a Windows target does not search.
if(NOT DEFINED JUCE_DIR)
    file(GLOB MURMORA_HOST_JUCE_CONFIGS /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake)
    if(MURMORA_HOST_JUCE_CONFIGS)
        list(GET MURMORA_HOST_JUCE_CONFIGS 0 MURMORA_HOST_JUCE_CONFIG)
        get_filename_component(JUCE_DIR "${MURMORA_HOST_JUCE_CONFIG}" DIRECTORY)
    endif()
endif()

# A clean Windows has no libgcc/libstdc++/winpthread DLLs: link them in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Release DLLs carry no symbol tables (MSVC would keep them in a PDB).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
