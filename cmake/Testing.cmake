# Test and benchmark helpers.
#
# qz_add_test(<name> SOURCES ... [LIBS ...] [MAIN <gtest|testkit>] [X86_HELPERS] [LAUNCHER ...])
#   One executable, one ctest entry. In the win64 tree it runs under Wine in
#   one of the run's Wine sessions (fixture "wine"), one test per session at
#   a time because a session's named objects and registry are shared.
#   MAIN testkit (the default on Windows) gives tests the helper-process
#   entry of the Wine test toolkit; gtest is plain gtest_main.
#   X86_HELPERS: the 32-bit trees build it too, as the 32-bit program whose
#   helpers the 64-bit build's cross-bitness tests start (Bitness.cmake).
#   LAUNCHER: a command that runs the test program (given after it) in
#   place of the tree's emulator, e.g. with a local service beside it.
#
# qz_add_benchmark(<name> SOURCES ... [LIBS ...])
#   Not a test: built with the tree, run by scripts/bench.sh.
#
# In the 32-bit trees (QZ_X86) nothing is registered with ctest.
#
# QZ_TEST_SET: "all" (default) or "shipped". The shipped tree runs only the
# tests that need no stand-in (QZ_SHIPPED_TESTS); the others are declared
# but excluded from its build.
set(QZ_TEST_SET all CACHE STRING "Which tests this tree builds and runs: all or shipped")
set_property(CACHE QZ_TEST_SET PROPERTY STRINGS all shipped)
set(QZ_SHIPPED_TESTS
  wine_platform_test
  com_object_test
  filter_com_server_test
  filter_media_type_win_test
  filter_standby_win_test
  filter_dshow_test
  native_header_test
  native_exports_test
  usage_exports_test
  file_readable_test
  instance_admin_test
  admin_registry_test
  placement_test
  picture_core_test
  media_core_test
  pick_start_test
  file_picker_test
  rgb_to_nv12_pass_test
  update_manifest_test
  blob_cache_wine_test
  manager_shipped_test)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(QZ_WINDOWS AND NOT QZ_X86)
  # The tree's Wine tests run side by side in QZ_WINE_SESSIONS sessions (each
  # its own prefix, wineserver and display: nothing named, no registry and no
  # file of the prefix is shared between them), one test per session at a
  # time. ctest hands out the sessions as the resource "wine_session" when it
  # is given wine-sessions.json (scripts/test.sh does); without it, every test
  # takes session 0 in turn (scripts/wine-run.sh).
  set(QZ_WINE_STATE ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine sessions of this tree's test run")
  set(QZ_WINE_SESSIONS 0 CACHE STRING "Wine sessions the tests run in side by side (0: a quarter of the cores, 1 to 3)")
  set(qz_sessions ${QZ_WINE_SESSIONS})
  if(qz_sessions LESS 1)
    cmake_host_system_information(RESULT qz_cores QUERY NUMBER_OF_LOGICAL_CORES)
    math(EXPR qz_sessions "${qz_cores} / 4")
    if(qz_sessions LESS 1)
      set(qz_sessions 1)
    elseif(qz_sessions GREATER 3)
      set(qz_sessions 3)
    endif()
  endif()
  set(qz_slots "")
  math(EXPR qz_last "${qz_sessions} - 1")
  foreach(i RANGE ${qz_last})
    list(APPEND qz_slots "{\"id\":\"${i}\",\"slots\":1}")
  endforeach()
  list(JOIN qz_slots "," qz_slots)
  file(WRITE ${CMAKE_BINARY_DIR}/wine-sessions.json
       "{\"version\":{\"major\":1,\"minor\":0},\"local\":[{\"wine_session\":[${qz_slots}]}]}\n")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${QZ_WINE_STATE})

  add_test(NAME wine.setup COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh start-pool ${QZ_WINE_STATE} ${qz_sessions})
  set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
  add_test(NAME wine.cleanup COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh stop-pool ${QZ_WINE_STATE})
  set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

function(qz_add_test name)
  cmake_parse_arguments(T "X86_HELPERS" "MAIN;TIMEOUT" "SOURCES;LIBS;LAUNCHER" ${ARGN})
  if(NOT T_MAIN)
    if(QZ_WINDOWS)
      set(T_MAIN testkit)
    else()
      set(T_MAIN gtest)
    endif()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(QZ_TEST_SET STREQUAL "shipped" AND NOT name IN_LIST QZ_SHIPPED_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock)
  if(T_MAIN STREQUAL "testkit")
    target_link_libraries(${name} PRIVATE qz_testkit_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(QZ_X86)
    if(T_X86_HELPERS)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL OFF)
    endif()
    return()
  endif()
  if(T_LAUNCHER)
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}> --gtest_color=no)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(QZ_WINDOWS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_GROUPS wine_session:1)
  endif()
endfunction()

if(NOT QZ_WINDOWS)
  find_package(benchmark QUIET)
endif()

function(qz_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  if(NOT QZ_WINDOWS AND benchmark_FOUND)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  set_property(GLOBAL APPEND PROPERTY QZ_BENCHMARKS ${name})
endfunction()
