# The 64-bit Windows build (a second tree of the same project, made by scripts/windows.sh with
# cmake/Windows64.cmake): the libraries that Debian's JUCE takes from the system, the module's
# version resource, and a module and programs that need no DLL of their own beside them.

# Debian's JUCE compiles its image and zip code against the system's zlib, libpng and libjpeg;
# here they are static builds (MinGW's zlib, the others from Debian's sources).
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(Dormella PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

# Debian has no MinGW FLAC or Vorbis.
target_compile_definitions(Dormella PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# JUCE's CMake writes a version resource for applications only.
configure_file(plugin/Version.rc.in "${CMAKE_BINARY_DIR}/Version.rc" @ONLY)
target_sources(Dormella_VST3 PRIVATE "${CMAKE_BINARY_DIR}/Version.rc")

# The C and C++ runtimes and threads linked in; no debug sections in what ships.
function(dormella_windows_autonome cible)
    target_link_options(${cible} PRIVATE -static -static-libgcc -static-libstdc++ -s)
endfunction()
dormella_windows_autonome(Dormella_VST3)

# JUCE's graphics module says with a #warning that a MinGW build draws text through GDI, not
# DirectWrite (the README says so): known, and kept out of the build's output. The project's own
# files have no #warning.
function(dormella_windows_sans_avis_gdi cible)
    target_compile_options(${cible} PRIVATE -Wno-cpp)
endfunction()
dormella_windows_sans_avis_gdi(Dormella)
