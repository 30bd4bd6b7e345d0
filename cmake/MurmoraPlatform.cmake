# What differs between the targets this project builds for.

# Resources compiled into the program: the artwork images and the typeface.
file(GLOB MURMORA_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.png"
    "${CMAKE_SOURCE_DIR}/resources/*.otf")

set(MURMORA_PLATFORM_DEFINITIONS "")
set(MURMORA_PLATFORM_LIBRARIES "")

if(WIN32)
    set(MURMORA_FORMATS VST3)
else()
    set(MURMORA_FORMATS VST3 LV2 Standalone)
endif()

# Windows from Debian's JUCE. That JUCE always decodes PNG and JPEG through the
# system libpng and libjpeg, and Debian builds neither for MinGW: compile
# juce_graphics there without its two loader files and implement both formats
# with stb_image (source/plugin/platform/StbImageFormats.cpp). A JUCE tree that
# carries its own libpng (upstream JUCE, e.g. via MURMORA_JUCE_DIR) needs none
# of this; Linux keeps JUCE's own decoder.
function(murmora_use_stb_image_formats)
    get_target_property(modules_dir juce_graphics INTERFACE_JUCE_MODULE_PATH)
    set(graphics_dir "${modules_dir}/juce_graphics")
    if(EXISTS "${graphics_dir}/image_formats/pnglib")
        return()
    endif()

    find_path(MURMORA_STB_INCLUDE_DIR NAMES stb_image.h
        PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT MURMORA_STB_INCLUDE_DIR)
        message(FATAL_ERROR "stb_image.h not found: install libstb-dev (scripts/setup.sh does)")
    endif()

    # The module's unity source, less the loaders, its own includes made absolute.
    file(READ "${graphics_dir}/juce_graphics.cpp" text)
    foreach(loader PNG JPEG)
        set(line "#include \"image_formats/juce_${loader}Loader.cpp\"")
        string(FIND "${text}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "juce_graphics.cpp no longer includes juce_${loader}Loader.cpp: revisit the stb image formats")
        endif()
        string(REPLACE "${line}" "// juce_${loader}Loader.cpp: implemented with stb_image for this target" text "${text}")
    endforeach()
    string(REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${graphics_dir}/\\1\"" text "${text}")

    set(generated "${CMAKE_BINARY_DIR}/murmora_juce_graphics/juce_graphics_stb.cpp")
    set(previous "")
    if(EXISTS "${generated}")
        file(READ "${generated}" previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE "${generated}" "${text}")
    endif()

    get_target_property(sources juce_graphics INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^.*/juce_graphics/juce_graphics\\.cpp$" "${generated}")
    list(APPEND sources "${PROJECT_SOURCE_DIR}/source/plugin/platform/StbImageFormats.cpp")
    set_target_properties(juce_graphics PROPERTIES INTERFACE_SOURCES "${sources}")
    target_include_directories(juce_graphics INTERFACE "${MURMORA_STB_INCLUDE_DIR}")
endfunction()

if(WIN32 AND TARGET juce_graphics)
    murmora_use_stb_image_formats()
endif()

# Called once the plug-in targets exist. On Windows the VST3 and the CLAP DLLs
# get a version resource (JUCE 7's CMake support only gives apps one), with the
# product, company and version of the juce_add_plugin call.
function(murmora_platform_plugin shared_code_target)
    if(NOT WIN32 OR NOT TARGET ${shared_code_target}_VST3)
        return()
    endif()
    get_target_property(sources ${shared_code_target}_VST3 SOURCES)
    if(sources MATCHES "resources\\.rc")
        set(vst3_has_one TRUE) # a JUCE that already gives plug-ins one
    endif()

    get_target_property(MURMORA_RC_PRODUCT ${shared_code_target} JUCE_PRODUCT_NAME)
    get_target_property(MURMORA_RC_COMPANY ${shared_code_target} JUCE_COMPANY_NAME)
    get_target_property(MURMORA_RC_VERSION ${shared_code_target} JUCE_VERSION)

    string(REPLACE "." ";" numbers "${MURMORA_RC_VERSION}")
    list(APPEND numbers 0 0 0 0)
    list(SUBLIST numbers 0 4 numbers)
    string(REPLACE ";" "," MURMORA_RC_VERSION_NUMBERS "${numbers}")

    set(rc "${CMAKE_BINARY_DIR}/murmora_windows/${shared_code_target}_version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in" "${rc}" @ONLY)
    if(NOT vst3_has_one)
        target_sources(${shared_code_target}_VST3 PRIVATE "${rc}")
    endif()
    if(TARGET ${shared_code_target}_CLAP)
        target_sources(${shared_code_target}_CLAP PRIVATE "${rc}")
    endif()
endfunction()
