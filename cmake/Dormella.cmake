# Build helpers shared by the plug-in, the tests, the benchmarks and the tools.

# Debian's JUCE uses the system FLAC and Vorbis but does not link them: whatever uses
# juce_audio_formats links this. The Windows build has neither (cmake/ModuleWindows.cmake).
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET GLOBAL flac vorbis vorbisenc vorbisfile ogg)
endif()

# Warnings are errors in the project's own files only: JUCE's module files are compiled into
# the same targets and GCC 12 warns inside some of them.
set(DORMELLA_AVERTISSEMENTS -Wall -Wextra -Wshadow -Wfloat-conversion -Wnon-virtual-dtor -Werror)
if(DORMELLA_SANITISEUR)
    # GCC's instrumentation makes it see uninitialised values that are not there.
    list(APPEND DORMELLA_AVERTISSEMENTS -Wno-maybe-uninitialized)
endif()

function(dormella_sources_strictes)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${DORMELLA_AVERTISSEMENTS})
endfunction()

# JUCE's headers are read as system headers, so that their own warnings stay out of ours.
function(dormella_juce_en_systeme cible)
    get_target_property(juce_modules juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories(${cible} SYSTEM PRIVATE
        ${juce_modules}
        "${juce_modules}/juce_audio_processors/format_types/VST3_SDK")
endfunction()

# A test or benchmark executable built against the plug-in's shared code: it sees the same
# headers and definitions as the plug-in and links the same library, not a second copy.
function(dormella_executable_sur_code_partage cible)
    target_link_libraries(${cible} PRIVATE Dormella)
    target_include_directories(${cible} PRIVATE $<TARGET_PROPERTY:Dormella,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${cible} PRIVATE $<TARGET_PROPERTY:Dormella,COMPILE_DEFINITIONS>)
    dormella_juce_en_systeme(${cible})
endfunction()
