# The Windows build only: JUCE's juce_gui_basics with one patch of ours,
# cmake/juce_win32_Windowing-vblank.patch. JUCE's Windows window hands repaints to the screen only
# when DXGI's wait for the vertical blank returns, and Wine stubs that wait: the window keeps its
# first frame for ever. Where the wait fails, the patch paces the repaints by time; a wait that
# succeeds works as before. The module is copied into the build tree (the module's .cpp includes
# its files by relative paths), the one file patched there, and that copy compiled in place of
# Debian's.
set(DORMELLA_CORRECTIF_FENETRE "${CMAKE_CURRENT_LIST_DIR}/juce_win32_Windowing-vblank.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DORMELLA_CORRECTIF_FENETRE}")

get_target_property(sources_gui juce_gui_basics INTERFACE_SOURCES)
list(FILTER sources_gui INCLUDE REGEX "/juce_gui_basics\\.cpp$")
list(LENGTH sources_gui n)
if(NOT n EQUAL 1)
    message(FATAL_ERROR "JUCE's juce_gui_basics.cpp not found in juce_gui_basics")
endif()
get_filename_component(module_gui "${sources_gui}" DIRECTORY)

set(preparation "${CMAKE_BINARY_DIR}/juce_gui_basics/preparation")
set(copie "${CMAKE_BINARY_DIR}/juce_gui_basics/juce_gui_basics")
file(REMOVE_RECURSE "${preparation}")
file(MAKE_DIRECTORY "${preparation}/native")
file(COPY "${module_gui}/native/juce_win32_Windowing.cpp" DESTINATION "${preparation}/native")
execute_process(
    COMMAND patch --forward --fuzz=0 --batch -p0 -i "${DORMELLA_CORRECTIF_FENETRE}"
    WORKING_DIRECTORY "${preparation}"
    RESULT_VARIABLE resultat
    OUTPUT_VARIABLE sortie
    ERROR_VARIABLE sortie)
if(NOT resultat EQUAL 0)
    message(FATAL_ERROR "${DORMELLA_CORRECTIF_FENETRE} does not apply to Debian's JUCE:\n${sortie}")
endif()

# Timestamps kept where nothing changed, so that a new configure rebuilds nothing.
file(COPY "${module_gui}" DESTINATION "${CMAKE_BINARY_DIR}/juce_gui_basics"
    PATTERN "juce_win32_Windowing.cpp" EXCLUDE)
file(COPY_FILE "${preparation}/native/juce_win32_Windowing.cpp" "${copie}/native/juce_win32_Windowing.cpp"
    ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE "${preparation}")

set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${copie}/juce_gui_basics.cpp")
