# The binaries that ship, listed per Windows tree in deliverables.txt. The
# shipped tree's check (scripts/check-shipped.sh) verifies that each one
# imports only system DLLs (and the DLLs it names), holds no stand-in code
# and contains the symbols it names.
#
# qz_deliverable(<target> [IMPORTS <dll>...] [REQUIRES <symbol regex>...])
#   IMPORTS   further DLLs that ship beside it (FFmpeg's, OBS's own)
#   REQUIRES  extended regexes over its demangled symbols, each must match
function(qz_deliverable target)
  cmake_parse_arguments(D "" "" "IMPORTS;REQUIRES" ${ARGN})
  list(JOIN D_IMPORTS "," imports)
  list(JOIN D_REQUIRES "," requires)
  set_property(GLOBAL APPEND PROPERTY QZ_DELIVERABLE_LINES
    "$<TARGET_FILE:${target}>\t${imports}\t${requires}")
endfunction()

# Called once, after every component folder.
function(qz_write_deliverables)
  get_property(lines GLOBAL PROPERTY QZ_DELIVERABLE_LINES)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${content}\n")
  if(QZ_WINE_STANDINS)
    # The check must see the stand-ins in this tree, or it proves nothing
    # in the shipped one.
    add_test(NAME shipped_check_sees_standins
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-shipped.sh ${CMAKE_BINARY_DIR}/deliverables.txt)
    set_tests_properties(shipped_check_sees_standins PROPERTIES WILL_FAIL TRUE)
  else()
    add_test(NAME shipped_binaries
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-shipped.sh ${CMAKE_BINARY_DIR}/deliverables.txt)
  endif()
endfunction()
