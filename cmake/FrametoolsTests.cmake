# Test programs, all made by one rule:
#
#   frametools_test_program(AREA
#     [SOURCES file...]           test files for every platform
#     [PLATFORM_SOURCES name...]  NAME_posix_test.cpp or NAME_win32_test.cpp,
#                                 whichever this platform has: picked as the
#                                 production files NAME_posix.cpp and
#                                 NAME_win32.cpp are
#     [LIBRARIES library...]      linked besides test_support and gtest_main
#     [RUNS program...]           the project's programs its tests start: built
#                                 before it, their paths given as NAME_PATH
#                                 (gif2rgb: GIF2RGB_PATH)
#     [LABELS label...])          ctest labels of all its tests
#
# builds AREA_tests and registers its GoogleTest cases with ctest as
# AREA.Suite.Test. A program without a source on this platform is not made.
function(frametools_test_program area)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PLATFORM_SOURCES;LIBRARIES;RUNS;LABELS")
  set(sources ${arg_SOURCES})
  foreach(name IN LISTS arg_PLATFORM_SOURCES)
    set(file "${name}_${FRAMETOOLS_PLATFORM}_test.cpp")
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
      list(APPEND sources "${file}")
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${area}_tests ${sources})
  target_link_libraries(${area}_tests PRIVATE ${arg_LIBRARIES} test_support GTest::gtest_main)
  foreach(program IN LISTS arg_RUNS)
    string(TOUPPER "${program}_PATH" path)
    target_compile_definitions(${area}_tests PRIVATE ${path}="$<TARGET_FILE:${program}>")
    add_dependencies(${area}_tests ${program})
  endforeach()
  set(properties "")
  if(arg_LABELS)
    set(properties PROPERTIES LABELS "${arg_LABELS}")
  endif()
  gtest_discover_tests(${area}_tests TEST_PREFIX "${area}." DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
