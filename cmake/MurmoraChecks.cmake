# Checking builds (scripts/build-checked.sh): sanitizers over everything the
# tree builds, and libFuzzer coverage over the project's own sources.

set(MURMORA_SANITIZE "" CACHE STRING "Sanitizers for a checking build: address,undefined or thread (empty: none)")
option(MURMORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(MURMORA_SANITIZE)
    set(MURMORA_SANITIZER_FLAGS -fsanitize=${MURMORA_SANITIZE} -fno-omit-frame-pointer)
    if(MURMORA_SANITIZE MATCHES "undefined")
        # Not part of "undefined": a NaN or an out-of-range value turned into an integer.
        list(APPEND MURMORA_SANITIZER_FLAGS -fsanitize=float-cast-overflow)
    endif()
    add_compile_options(${MURMORA_SANITIZER_FLAGS})
    add_link_options(${MURMORA_SANITIZER_FLAGS})
endif()

if(MURMORA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MURMORA_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
endif()

# The project's own sources get the fuzzers' coverage instrumentation; the
# framework's do not, so the fuzzers steer by what this project decides.
function(murmora_fuzz_coverage)
    if(MURMORA_FUZZ)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# "Checked": JUCE's assertions and leak detectors on without the -O0 that
# JUCE gives a Debug build. JUCE defines NDEBUG for every other build type;
# DEBUG turns its debug mode on all the same.
set(CMAKE_C_FLAGS_CHECKED "-O1 -g -DDEBUG=1 -D_DEBUG=1" CACHE STRING "C flags of the Checked build type" FORCE)
set(CMAKE_CXX_FLAGS_CHECKED "-O1 -g -DDEBUG=1 -D_DEBUG=1" CACHE STRING "C++ flags of the Checked build type" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_CHECKED "" CACHE STRING "Linker flags of the Checked build type")
set(CMAKE_SHARED_LINKER_FLAGS_CHECKED "" CACHE STRING "Linker flags of the Checked build type")
set(CMAKE_MODULE_LINKER_FLAGS_CHECKED "" CACHE STRING "Linker flags of the Checked build type")
