# Project-wide compile settings, applied through one interface target so that
# every library, test and tool is built the same way.
add_library(demandaro_options INTERFACE)
target_compile_options(demandaro_options INTERFACE -Wall -Wextra)
if(DEMANDARO_WERROR)
  target_compile_options(demandaro_options INTERFACE -Werror)
endif()
if(DEMANDARO_SANITIZE)
  target_compile_options(demandaro_options INTERFACE -fsanitize=address,undefined
                                                     -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(demandaro_options INTERFACE -fsanitize=address,undefined)
endif()

# add_demandaro_library(name SOURCES... DEPS...)
function(add_demandaro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC demandaro_options ${ARG_DEPS})
endfunction()

# The time a test may take before CTest stops it as failed: a test that
# hangs must fail, not hold the suite (and CI) until its job is killed. The
# slowest tests take about a minute under AddressSanitizer.
set(DEMANDARO_TEST_TIMEOUT 300 CACHE STRING "seconds each test may take")

# add_demandaro_test(name SOURCES... DEPS... [ENV k=v...] [LABELS l...] [TIMEOUT s])
function(add_demandaro_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;ENV;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${DEMANDARO_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE demandaro_options demandaro_test_support ${ARG_DEPS}
                                        GTest::gtest GTest::gtest_main)
  # The environment comes through `cmake -E env` as the test's launcher, for
  # the discovery run too: list-valued test properties do not survive
  # gtest_discover_tests.
  if(ARG_ENV)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                                             "${CMAKE_COMMAND};-E;env;${ARG_ENV}")
  endif()
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# add_demandaro_script_test(NAME name COMMAND command... [TIMEOUT s]): a test
# that is a script or program of its own, with the same time limit.
function(add_demandaro_script_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${DEMANDARO_TEST_TIMEOUT})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
