# Helpers shared by every deliverable's CMakeLists.

# quarn_glob_sources(<out-var> <dir>...): the .cpp files directly inside each folder.
function(quarn_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# quarn_test_program_options(<target>): test programs compile without optimisation. Their own code
# is assertions and fixtures, and GoogleTest's expanded macros make optimising (and, under the
# sanitizers, instrumenting optimised code) the largest single cost of a build; the code under test
# keeps the build's optimisation, since it comes from the libraries.
function(quarn_test_program_options target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# quarn_leak_suppressions(<target>): under the sanitizers the program carries the leak
# suppressions of tools/lsan-suppressions.txt (leaks of system libraries that our code cannot free)
# compiled in, so it passes its leak check however it is started: by CTest, by build.sh or by hand.
function(quarn_leak_suppressions target)
  if(QUARN_SANITIZE)
    target_sources(${target} PRIVATE "${PROJECT_BINARY_DIR}/LeakSuppressions.cpp")
  endif()
endfunction()

# quarn_add_tests(<name> DIR <tests-folder> LIBS <libs>...): one GoogleTest executable per
# tests folder, run by CTest as one test. One process per program rather than per test case: each
# start of a sanitized program costs more than most of its test cases, so a per-case run spent
# nearly all its time starting processes. Run a program directly with --gtest_filter to pick cases.
function(quarn_add_tests name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  quarn_test_program_options(${name})
  quarn_leak_suppressions(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Desktop cases run in processes of their own (quarn_add_desktop_test).
  quarn_add_test_program_run(${name} ${name} --gtest_filter=-*Desktop.*)
endfunction()

# quarn_add_test_program_run(<test-name> <target> [gtest arguments...]): runs a test program as
# one CTest test in its build folder.
function(quarn_add_test_program_run test target)
  add_test(NAME ${test} COMMAND $<TARGET_FILE:${target}> ${ARGN}
           WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties(${test} PROPERTIES TIMEOUT 1200)
endfunction()

# quarn_add_desktop_test(<test-name> <target> <gtest-filter> [ENVIRONMENT <vars>...]): cases that
# drive windows on a real X server, in a process of their own: a process chooses its display once,
# so a second such case in the same process could only skip. A case that skips (no X server to be
# had) shows as skipped, never as passed. Their suites are named "...Desktop", which the program's
# own run leaves out.
function(quarn_add_desktop_test test target filter)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${test} COMMAND $<TARGET_FILE:${target}> --gtest_filter=${filter}
           WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties(${test} PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(ARG_ENVIRONMENT)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
