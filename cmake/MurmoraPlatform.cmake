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
