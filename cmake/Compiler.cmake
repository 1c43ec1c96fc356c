# Compiler settings shared by every target of a tree.
add_compile_options(-Wall -Wextra -finput-charset=UTF-8 -fexec-charset=UTF-8)

if(QZ_WINDOWS)
  add_compile_definitions(
    UNICODE _UNICODE
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000
    NOMINMAX STRSAFE_NO_DEPRECATE)
  # Keep static winpthread and libstdc++ symbols out of every DLL's exports.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--exclude-libs,ALL>)
else()
  set(QZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${QZ_SANITIZE} -g)
  add_link_options(${QZ_SANITIZE})
  add_compile_definitions(QZ_HOST_BUILD=1)
endif()
