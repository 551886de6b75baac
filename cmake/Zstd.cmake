# zstd, for patch packages. The launcher decodes with the decompression sources of Debian's
# libzstd source package (unpacked by tools/setup.sh), built like the LZMA SDK; the host
# build (the publishing tool and the host tests) uses Debian's libzstd-dev, which also
# encodes. Both are zstd 1.5.4.
if(WIN32)
  set(ZSTD_DIR "${LOGINTARN_DEPS}/zstd/lib")
  if(NOT EXISTS "${ZSTD_DIR}/decompress/zstd_decompress.c")
    message(FATAL_ERROR "zstd sources not found in ${ZSTD_DIR}: run tools/setup.sh")
  endif()
  set(ZSTD_DECODER_SOURCES common/debug.c common/entropy_common.c common/error_private.c common/fse_decompress.c
      common/xxhash.c common/zstd_common.c decompress/huf_decompress.c decompress/zstd_ddict.c
      decompress/zstd_decompress.c decompress/zstd_decompress_block.c)
  list(TRANSFORM ZSTD_DECODER_SOURCES PREPEND "${ZSTD_DIR}/")
  add_library(zstd_decoder STATIC ${ZSTD_DECODER_SOURCES})
  target_include_directories(zstd_decoder SYSTEM PUBLIC "${ZSTD_DIR}")
  # Decoding only, on the caller's thread; no frames of the pre-1.0 formats; the
  # assembler decoder is written for ELF and Mach-O objects, not PE.
  target_compile_definitions(zstd_decoder PRIVATE ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM=1 ZSTD_TRACE=0)
  target_compile_options(zstd_decoder PRIVATE -w)
else()
  find_path(ZSTD_INCLUDE_DIR zstd.h)
  find_library(ZSTD_LIBRARY zstd)
  if(NOT ZSTD_INCLUDE_DIR OR NOT ZSTD_LIBRARY)
    message(FATAL_ERROR "zstd not found: run tools/setup.sh (it installs libzstd-dev)")
  endif()
  add_library(zstd_decoder INTERFACE)
  target_include_directories(zstd_decoder SYSTEM INTERFACE "${ZSTD_INCLUDE_DIR}")
  target_link_libraries(zstd_decoder INTERFACE "${ZSTD_LIBRARY}")
  add_library(zstd_encoder ALIAS zstd_decoder)
endif()
