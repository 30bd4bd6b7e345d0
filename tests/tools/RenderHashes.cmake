# Renders the demo loop through murmora-render with three factory presets and
# fails unless every output file is what RECORDED records (name, then SHA-256).
# Usage: cmake -DRENDER=... -DMAKE_INPUT=... -DWORK=dir -DRECORDED=file -P RenderHashes.cmake
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${MAKE_INPUT}" "${WORK}/demo-input.wav" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the demo input was not written (${result})")
endif()

file(STRINGS "${RECORDED}" lines)
foreach(line IN LISTS lines)
    string(REGEX MATCH "^(.+) ([0-9a-f]+)$" matched "${line}")
    set(preset "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
    execute_process(COMMAND "${RENDER}" "${WORK}/demo-input.wav" "${WORK}/render.wav" --preset "${preset}"
                    OUTPUT_QUIET RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "rendering with ${preset} failed (${result})")
    endif()
    file(SHA256 "${WORK}/render.wav" actual)
    message("${preset} ${actual}")
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${preset} renders something else than recorded (${expected})")
    endif()
endforeach()
