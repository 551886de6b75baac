# The operator's publishing tool: keys, packages, signed lists, and a check of a published
# site that reads the list with the launcher's own rules.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
file(GLOB PUBLISH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER PUBLISH_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(publish_core STATIC ${PUBLISH_SOURCES})
target_link_libraries(publish_core PUBLIC launcher_list launcher_decode launcher_patch zstd_encoder OpenSSL::Crypto)
add_executable(tarnpublish ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
target_link_libraries(tarnpublish PRIVATE publish_core)
