# Runs each program (with ARGS) and fails unless all print the same and, when
# EXPECTED names a file, unless that is what the file records.
# Usage: cmake -DPROGRAMS="a;b;c" [-DARGS="x;y"] [-DEXPECTED=file] -P CompareChecksums.cmake
set(reference "")
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND "${program}" ${ARGS} OUTPUT_VARIABLE output RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${program} failed (${result})")
    endif()
    message("${program}:\n${output}")
    if(reference STREQUAL "")
        set(reference "${output}")
        set(referenceProgram "${program}")
    elseif(NOT output STREQUAL reference)
        message(FATAL_ERROR "${program} plays something else than ${referenceProgram}")
    endif()
endforeach()

if(EXPECTED)
    file(READ "${EXPECTED}" recorded)
    if(NOT reference STREQUAL recorded)
        message(FATAL_ERROR "The engine plays something else than ${EXPECTED} records:\n${recorded}")
    endif()
endif()
