# JUCE's VST3 wrapper as Debian ships it, with two patches of ours against hosts and projects
# that break the rules, and against allocations on the audio thread; the README's "Patches to
# the dependency" says what each hunk mends. The wrapper's: saved states read from where the
# stream stands, found by their own structure and loaded only when whole, within a bound,
# private data that does not fit, sample rates above the ceiling, exceptions out of set-up
# calls, parameter values that are not finite, arrangements without their arrays or with
# negative counts, process calls longer than announced (in pieces), bus counts without their
# arrays, negative counts and the other precision (refused), huge announcements, layouts set
# while inactive, and content scales out of bounds, from the host or from the window's
# monitor (Windows). The second, to juce_VST3Common.h: the bus mapping reads each bus's channel
# map instead of copying it on every call, and sizes scratch channels for the precision in use
# only. Both files are copied into the build tree, patched there at configure time, and
# compiled in place of Debian's copies (the patched wrapper includes the patched header beside
# it); every other file stays Debian's.
set(DORMELLA_CORRECTIF_VST3 "${CMAKE_CURRENT_LIST_DIR}/juce_VST3_Wrapper-garde-fous.patch")
set(DORMELLA_CORRECTIF_VST3_COMMUN "${CMAKE_CURRENT_LIST_DIR}/juce_VST3Common-sans-allocation.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${DORMELLA_CORRECTIF_VST3}" "${DORMELLA_CORRECTIF_VST3_COMMUN}")

get_target_property(sources_vst3 juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER sources_vst3 INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH sources_vst3 n)
if(NOT n EQUAL 1)
    message(FATAL_ERROR "JUCE's VST3 wrapper source not found in juce_audio_plugin_client_VST3")
endif()
get_filename_component(client_juce "${sources_vst3}" DIRECTORY)
set(commun_vst3 "${client_juce}/../juce_audio_processors/format_types/juce_VST3Common.h")
if(NOT EXISTS "${commun_vst3}")
    message(FATAL_ERROR "JUCE's juce_VST3Common.h not found beside the VST3 wrapper's module")
endif()

# The wrapper includes "../utility/...": the copy keeps the module's layout.
set(preparation "${CMAKE_BINARY_DIR}/juce_vst3/preparation")
set(copie "${CMAKE_BINARY_DIR}/juce_vst3/juce_audio_plugin_client")
file(REMOVE_RECURSE "${preparation}")
file(COPY "${client_juce}/VST3" DESTINATION "${preparation}")
file(COPY "${commun_vst3}" DESTINATION "${preparation}/VST3")
foreach(correctif IN ITEMS "${DORMELLA_CORRECTIF_VST3}" "${DORMELLA_CORRECTIF_VST3_COMMUN}")
    execute_process(
        COMMAND patch --forward --fuzz=0 --batch -p0 -i "${correctif}"
        WORKING_DIRECTORY "${preparation}"
        RESULT_VARIABLE resultat
        OUTPUT_VARIABLE sortie
        ERROR_VARIABLE sortie)
    if(NOT resultat EQUAL 0)
        message(FATAL_ERROR "${correctif} does not apply to Debian's JUCE:\n${sortie}")
    endif()
endforeach()

# Timestamps kept where nothing changed, so that a new configure rebuilds nothing.
file(COPY "${client_juce}/utility" "${client_juce}/juce_audio_plugin_client_VST3.cpp" DESTINATION "${copie}")
file(MAKE_DIRECTORY "${copie}/VST3")
foreach(fichier IN ITEMS juce_VST3_Wrapper.cpp juce_VST3Common.h)
    file(COPY_FILE "${preparation}/VST3/${fichier}" "${copie}/VST3/${fichier}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${preparation}")

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY
    INTERFACE_SOURCES "${copie}/juce_audio_plugin_client_VST3.cpp")
