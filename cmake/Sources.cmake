# One library per folder of the launcher, named after it (launcher/update/list builds
# launcher_update_list). Portable files (plain names) build everywhere; files ending in _win
# only for Windows, so the host build holds each folder's portable rules. Each folder names the
# folders its files include: the libraries stack as the includes do, which
# tools/check-layers.sh keeps one way. Globs keep the lists out of the way of whoever adds the
# next file.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/launcher/core/Endpoints.h.in ${CMAKE_BINARY_DIR}/generated/Endpoints.h @ONLY)

set(LAUNCHER_FOLDER_LIBRARIES)

# add_launcher_folder(<folder> [USES <folder>...] [LIBS <target>...])
function(add_launcher_folder folder)
  cmake_parse_arguments(F "" "" "USES;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "launcher_${folder}")
  set(dir ${CMAKE_SOURCE_DIR}/launcher/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB platform_sources CONFIGURE_DEPENDS ${dir}/*_win.cpp)
  if(platform_sources AND NOT WIN32)
    list(REMOVE_ITEM sources ${platform_sources})
  endif()
  # The program's entry point is the program's, not the library's.
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/launcher/core/Main_win.cpp)
  set(uses)
  foreach(used IN LISTS F_USES)
    string(REPLACE "/" "_" used_name "launcher_${used}")
    list(APPEND uses ${used_name})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${uses} ${F_LIBS})
  else()
    # A folder whose files are all the platform's holds nothing on the host.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${uses} ${F_LIBS})
  endif()
  set(LAUNCHER_FOLDER_LIBRARIES ${LAUNCHER_FOLDER_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()

if(WIN32)
  set(LAUNCHER_BASE_LIBS winlib)
endif()
add_launcher_folder(base LIBS ${LAUNCHER_BASE_LIBS})
target_include_directories(launcher_base PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
add_launcher_folder(archive USES base LIBS lzma_decoder)
add_launcher_folder(system USES base)
add_launcher_folder(ui USES base LIBS lzma_decoder)
add_launcher_folder(update/patch USES base LIBS zstd_decoder)
add_launcher_folder(update/transfer USES base)
add_launcher_folder(update/list USES system base)
add_launcher_folder(update/record USES update/list base)
add_launcher_folder(update/statistics USES update/transfer base)
add_launcher_folder(update/apply USES update/list update/record update/patch update/transfer archive system base)
add_launcher_folder(update/flow
                    USES update/apply update/list update/record update/patch update/transfer update/statistics archive
                         system base)
add_launcher_folder(core USES update/flow update/apply update/statistics ui system base)

# Every folder's library, for the programs and the tests that use the launcher whole.
add_library(launcher INTERFACE)
target_link_libraries(launcher INTERFACE ${LAUNCHER_FOLDER_LIBRARIES})
