# nlohmann-json (Debian's nlohmann-json3-dev, header-only) for both trees.
# The MinGW tree must never see the system include folder, so both trees
# reach the headers through a shim folder that holds only a link to them.
set(QZ_NLOHMANN_DIR /usr/include/nlohmann CACHE PATH "nlohmann-json headers (Debian package nlohmann-json3-dev)")
if(NOT EXISTS ${QZ_NLOHMANN_DIR}/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found in ${QZ_NLOHMANN_DIR} (Debian package nlohmann-json3-dev)")
endif()
set(QZ_NLOHMANN_SHIM ${CMAKE_BINARY_DIR}/shim/nlohmann-include)
file(MAKE_DIRECTORY ${QZ_NLOHMANN_SHIM})
file(CREATE_LINK ${QZ_NLOHMANN_DIR} ${QZ_NLOHMANN_SHIM}/nlohmann SYMBOLIC)

add_library(qz_nlohmann_json INTERFACE)
target_include_directories(qz_nlohmann_json SYSTEM INTERFACE ${QZ_NLOHMANN_SHIM})
# Conversions are spelled out (get<T>()), never implicit.
target_compile_definitions(qz_nlohmann_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)
