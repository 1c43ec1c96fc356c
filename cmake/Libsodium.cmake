# libsodium (Ed25519 verification, SHA-256) as the target qz_libsodium.
# Windows trees: the static library that scripts/build-libsodium.sh builds
# into QZ_LIBSODIUM_DIR from Debian's source. The host tree: Debian's
# libsodium-dev of the same source version.
if(NOT QZ_WINDOWS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QZ_HOST_SODIUM REQUIRED IMPORTED_TARGET libsodium)
  add_library(qz_libsodium INTERFACE)
  target_link_libraries(qz_libsodium INTERFACE PkgConfig::QZ_HOST_SODIUM)
  return()
endif()
set(QZ_LIBSODIUM_DIR "" CACHE PATH "libsodium for win64 (scripts/build-libsodium.sh)")
if(NOT QZ_LIBSODIUM_DIR OR NOT EXISTS ${QZ_LIBSODIUM_DIR}/lib/libsodium.a)
  message(STATUS "libsodium: not found (QZ_LIBSODIUM_DIR=${QZ_LIBSODIUM_DIR})")
  return()
endif()
add_library(qz_libsodium STATIC IMPORTED GLOBAL)
set_target_properties(qz_libsodium PROPERTIES
  IMPORTED_LOCATION ${QZ_LIBSODIUM_DIR}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${QZ_LIBSODIUM_DIR}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)
