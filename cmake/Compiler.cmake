# Compiler settings shared by every target of a tree.
add_compile_options(-Wall -Wextra -finput-charset=UTF-8 -fexec-charset=UTF-8)
# The shipped trees turn the warnings into errors: what ships builds
# without a single one (scripts/build.sh).
option(QZ_WARNINGS_AS_ERRORS "Fail the build on any warning" OFF)
if(QZ_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(QZ_WINDOWS)
  # The Wine test build: every stand-in for what Wine 8 lacks (shared
  # textures and keyed mutexes, and the like) is compiled in and selected.
  # OFF is the shipped build, which holds only the real code. A stand-in
  # lives in its own *_standin.cpp files, compiled only when this is ON;
  # one selection point per seam sees the definition QZ_WINE_STANDINS.
  option(QZ_WINE_STANDINS "Wine test build: compile in and select every stand-in" OFF)
  add_compile_definitions(
    UNICODE _UNICODE
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000000
    NOMINMAX STRSAFE_NO_DEPRECATE)
  # Keep static winpthread and libstdc++ symbols out of every DLL's exports.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--exclude-libs,ALL>)
  if(QZ_X86)
    # Floating point as in the 64-bit build (SSE2, no x87 excess precision),
    # so that both bitnesses compute the same pixels; the stack is realigned
    # because a 32-bit host application calls us with 4-byte alignment.
    add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
    # The .def files name the stdcall exports undecorated.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--enable-stdcall-fixup>)
  endif()
else()
  # The host test tree runs under sanitizers; the benchmark tree
  # (build/bench) is optimised without them.
  option(QZ_HOST_SANITIZERS "Host tree: AddressSanitizer and UndefinedBehaviorSanitizer" ON)
  if(QZ_HOST_SANITIZERS)
    set(QZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${QZ_SANITIZE} -g)
    add_link_options(${QZ_SANITIZE})
  endif()
  add_compile_definitions(QZ_HOST_BUILD=1)
endif()
