# One concept per file; portable files have plain names, platform files end in _win.
# Globs keep the lists out of the way of whoever adds the next file.
file(GLOB_RECURSE LAUNCHER_ALL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/launcher/*.cpp ${CMAKE_SOURCE_DIR}/launcher/*.c)
set(LAUNCHER_PORTABLE_SOURCES ${LAUNCHER_ALL_SOURCES})
list(FILTER LAUNCHER_PORTABLE_SOURCES EXCLUDE REGEX "_win\\.(cpp|c)$")
set(LAUNCHER_WIN_SOURCES ${LAUNCHER_ALL_SOURCES})
list(FILTER LAUNCHER_WIN_SOURCES INCLUDE REGEX "_win\\.(cpp|c)$")
list(FILTER LAUNCHER_WIN_SOURCES EXCLUDE REGEX "/launcher/core/Main_win\\.cpp$")

# The update list's portable rules, with the two portable rules they build on (key-value
# lines, safe item names): the operator's publishing tool links these and the archive's
# decoding below, nothing else of the launcher.
set(LAUNCHER_LIST_SOURCES ${LAUNCHER_PORTABLE_SOURCES})
list(FILTER LAUNCHER_LIST_SOURCES INCLUDE REGEX
     "/launcher/(update/list/[^/]*|base/KeyValueLines\\.cpp|archive/ItemPaths\\.cpp)$")
list(REMOVE_ITEM LAUNCHER_PORTABLE_SOURCES ${LAUNCHER_LIST_SOURCES})
add_library(launcher_list STATIC ${LAUNCHER_LIST_SOURCES})
target_include_directories(launcher_list PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

# The patch package's format and its segment decoder: the publishing tool writes and
# checks patches with the same rules and the same decoder the launcher applies them with.
set(LAUNCHER_PATCH_SOURCES ${LAUNCHER_PORTABLE_SOURCES})
list(FILTER LAUNCHER_PATCH_SOURCES INCLUDE REGEX "/launcher/update/apply/(PatchManifest|SegmentDecoder)\\.cpp$")
list(REMOVE_ITEM LAUNCHER_PORTABLE_SOURCES ${LAUNCHER_PATCH_SOURCES})
add_library(launcher_patch STATIC ${LAUNCHER_PATCH_SOURCES})
target_include_directories(launcher_patch PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(launcher_patch PUBLIC zstd_decoder)

# The archive's portable decoding (the coders a folder is wired with, decoded as a stream):
# the publishing tool opens the launcher package through it, as the launcher would.
set(LAUNCHER_DECODE_SOURCES ${LAUNCHER_PORTABLE_SOURCES})
list(FILTER LAUNCHER_DECODE_SOURCES INCLUDE REGEX "/launcher/archive/(CoderGraph|CoderStreams|FolderStream|ParallelLzma2Stream)\\.cpp$")
list(REMOVE_ITEM LAUNCHER_PORTABLE_SOURCES ${LAUNCHER_DECODE_SOURCES})
add_library(launcher_decode STATIC ${LAUNCHER_DECODE_SOURCES})
target_include_directories(launcher_decode PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(launcher_decode PUBLIC lzma_decoder)

# Portable rules shared by both programs' tools (never by the programs themselves).
add_library(launcher_portable STATIC ${LAUNCHER_PORTABLE_SOURCES})
target_link_libraries(launcher_portable PUBLIC launcher_list launcher_patch launcher_decode lzma_decoder)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/launcher/core/Endpoints.h.in ${CMAKE_BINARY_DIR}/generated/Endpoints.h @ONLY)
