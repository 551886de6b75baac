# The operator's publishing tool: keys, packages, signed lists, and a check of a published
# site that reads the list with the launcher's own rules. Its rooms, whose includes run one
# way: commands (the command line and its options) over check (what verify checks) and patch
# (patch packages and folder differences), over keys (keys, signing, the journal) and files
# (files, archives and list text they all use).
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
file(GLOB PUBLISH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/*.cpp)
list(REMOVE_ITEM PUBLISH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands/Main.cpp)
add_library(publish_core STATIC ${PUBLISH_SOURCES})
# The launcher's libraries it shares: the list's rules, the archive's decoding, the patch format, and
# how a download judges an answer.
target_link_libraries(publish_core PUBLIC launcher_update_list launcher_archive launcher_update_patch
                                          launcher_update_transfer zstd_encoder OpenSSL::SSL OpenSSL::Crypto)
add_executable(tarnpublish ${CMAKE_CURRENT_LIST_DIR}/commands/Main.cpp)
target_link_libraries(tarnpublish PRIVATE publish_core)
