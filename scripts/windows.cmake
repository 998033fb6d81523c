# Reads CMake's compile database of the Linux build and writes, for every source of the plug-in
# (the targets Dormella and Dormella_VST3, less JUCE's own module files), a GCC response file that
# compiles it for 64-bit Windows, syntax only, with the same definitions and include paths.
#   cmake -DBUILD=<build folder> -DRACINE=<source folder> -DSORTIE=<folder> -P scripts/windows.cmake
# Include paths in /usr/include are the Linux system's and are dropped; those outside the project
# (JUCE's modules and SDKs) become system paths, so that JUCE's own warnings stay out; the
# project's files keep their flags, -Werror with them. JUCE's CMake defines LINUX for a Linux
# build only.
cmake_minimum_required(VERSION 3.22)

file(READ "${BUILD}/compile_commands.json" base)
string(JSON nombre LENGTH "${base}")
file(REMOVE_RECURSE "${SORTIE}")
file(MAKE_DIRECTORY "${SORTIE}")

set(cibles "CMakeFiles/Dormella.dir/" "CMakeFiles/Dormella_VST3.dir/")
set(ecrits 0)
math(EXPR dernier "${nombre} - 1")
foreach(i RANGE ${dernier})
    string(JSON fichier GET "${base}" ${i} file)
    string(JSON commande GET "${base}" ${i} command)
    separate_arguments(arguments UNIX_COMMAND "${commande}")
    list(POP_FRONT arguments) # the Linux compiler

    # The object's path names the target.
    list(FIND arguments "-o" o)
    math(EXPR o "${o} + 1")
    list(GET arguments ${o} objet)
    set(duPlugin FALSE)
    foreach(c IN LISTS cibles)
        string(FIND "${objet}" "${c}" position)
        if(position EQUAL 0)
            set(duPlugin TRUE)
        endif()
    endforeach()
    string(FIND "${fichier}" "${RACINE}/" dansRacine)
    string(FIND "${fichier}" "${BUILD}/" dansBuild)
    if(NOT duPlugin OR NOT (dansRacine EQUAL 0 OR dansBuild EQUAL 0))
        continue()
    endif()

    set(options "")
    set(sauter FALSE)
    set(suivant "")
    foreach(a IN LISTS arguments)
        if(sauter)
            set(sauter FALSE)
            if(suivant STREQUAL "isystem")
                string(FIND "${a}" "/usr/include" systeme)
                if(NOT systeme EQUAL 0)
                    list(APPEND options "-isystem" "${a}")
                endif()
            endif()
            continue()
        endif()
        if(a STREQUAL "-o" OR a STREQUAL "-c")
            set(sauter TRUE)
            set(suivant "")
        elseif(a STREQUAL "-isystem")
            set(sauter TRUE)
            set(suivant "isystem")
        elseif(a MATCHES "^-I(.*)$")
            set(chemin "${CMAKE_MATCH_1}")
            string(FIND "${chemin}" "/usr/include" systeme)
            string(FIND "${chemin}" "${RACINE}" projet)
            string(FIND "${chemin}" "${BUILD}" genere)
            if(projet EQUAL 0 OR genere EQUAL 0)
                list(APPEND options "${a}")
            elseif(NOT systeme EQUAL 0)
                list(APPEND options "-isystem" "${chemin}")
            endif()
        elseif(a STREQUAL "-DLINUX=1" OR a STREQUAL "-fPIC" OR a MATCHES "^-fvisibility")
            # Linux's: ELF visibility and position-independent code mean nothing for a PE module.
        else()
            list(APPEND options "${a}")
        endif()
    endforeach()
    list(APPEND options "-fsyntax-only" "${fichier}")

    # GCC's response files: whitespace separates, a backslash takes the next character as it is.
    set(texte "")
    foreach(o IN LISTS options)
        string(REGEX REPLACE "([\\\\\"' ])" "\\\\\\1" o "${o}")
        string(APPEND texte "${o}\n")
    endforeach()
    math(EXPR ecrits "${ecrits} + 1")
    file(WRITE "${SORTIE}/${ecrits}.rsp" "${texte}")
endforeach()

if(ecrits EQUAL 0)
    message(FATAL_ERROR "no source of the plug-in in ${BUILD}/compile_commands.json")
endif()
message(STATUS "${ecrits} sources")
