# The Brotli decoder that unpacks the manager's embedded front end:
#   qz_brotli_dec   headers and the static decoder library
# Windows trees: built from Debian's brotli source by
# scripts/build-brotli-dec.sh into QZ_BROTLI_DIR. Host tree: Debian's
# libbrotli-dev.
if(QZ_WINDOWS)
  set(QZ_BROTLI_DIR "" CACHE PATH "Brotli decoder for win64 (scripts/build-brotli-dec.sh)")
  if(NOT QZ_BROTLI_DIR OR NOT EXISTS ${QZ_BROTLI_DIR}/lib/libbrotlidec-static.a)
    message(STATUS "Brotli decoder: not found (QZ_BROTLI_DIR=${QZ_BROTLI_DIR})")
    return()
  endif()
  add_library(qz_brotli_dec STATIC IMPORTED GLOBAL)
  set_target_properties(qz_brotli_dec PROPERTIES
    IMPORTED_LOCATION ${QZ_BROTLI_DIR}/lib/libbrotlidec-static.a
    INTERFACE_INCLUDE_DIRECTORIES ${QZ_BROTLI_DIR}/include)
else()
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(QZ_HOST_BROTLI QUIET IMPORTED_TARGET libbrotlidec)
  endif()
  if(NOT QZ_HOST_BROTLI_FOUND)
    message(STATUS "Brotli decoder: Debian's libbrotli-dev not found")
    return()
  endif()
  add_library(qz_brotli_dec INTERFACE)
  target_link_libraries(qz_brotli_dec INTERFACE PkgConfig::QZ_HOST_BROTLI)
endif()
