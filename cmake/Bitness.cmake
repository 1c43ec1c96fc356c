# The two Windows bitnesses. 32-bit applications load a 32-bit camera filter,
# so the filter is built for i686 too, from the same sources, and tests run
# 32-bit and 64-bit programs side by side in one Wine session.
#
# QZ_X86 is ON in the 32-bit trees (win32, ship32). They build only the
# filter, the capture tool (top-level CMakeLists) and the test binaries
# declared with qz_add_test(... X86_HELPERS): their 32-bit builds are the
# 32-bit applications that the 64-bit tree's cross-bitness tests start as
# helpers. A 32-bit tree registers no test but its deliverable check.
#
# QZ_X86_BIN_DIR (64-bit trees): the bin folder of the 32-bit tree whose
# programs the cross-bitness tests start (build/win32/bin for win64,
# build/ship32/bin for ship64); scripts/build.sh builds that tree first and
# sets it. Tests reach it through the header "qz_x86_programs.h" of the
# interface target qz_x86_programs: kX86BinDir, a Windows path with a
# trailing backslash (a 32-bit tree's own bin folder in its own builds).
if(QZ_WINDOWS AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QZ_X86 ON)
else()
  set(QZ_X86 OFF)
endif()

if(QZ_WINDOWS)
  if(QZ_X86)
    set(qz_x86_bin ${CMAKE_BINARY_DIR}/bin)
  else()
    set(QZ_X86_BIN_DIR "" CACHE PATH "bin folder of the 32-bit tree whose programs the cross-bitness tests start")
    if(NOT QZ_X86_BIN_DIR)
      message(FATAL_ERROR "QZ_X86_BIN_DIR is not set: build the 32-bit tree first and name its bin folder "
                          "(scripts/build.sh does both)")
    endif()
    set(qz_x86_bin ${QZ_X86_BIN_DIR})
  endif()
  # Wine maps the Unix root to drive Z:.
  string(REPLACE "/" "\\" qz_x86_windows_dir "Z:${qz_x86_bin}/")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/qz_x86_programs.h CONTENT
"#pragma once
// Where the 32-bit programs of the cross-bitness tests are (configured by CMake).
inline constexpr wchar_t kX86BinDir[] = LR\"(${qz_x86_windows_dir})\";
")
  add_library(qz_x86_programs INTERFACE)
  target_include_directories(qz_x86_programs INTERFACE ${CMAKE_BINARY_DIR}/generated)
endif()
