# Writes the ctest file of one test program: one ctest test per test suite,
# which runs the suite's tests in one process with --gtest_filter. Run after
# each link of the program (tests/CMakeLists.txt). One process per test cost
# more than a thousand process start-ups a run, each loading the libraries
# (and, in the sanitizer build, mapping the shadow memory); a suite per
# process keeps enough of them for parallel runs, and a failure's output
# still names the test that failed.
#
# Variables: EXE (the test program), OUT (the ctest file to write), PREFIX
# (put before each suite's name), TIMEOUT (seconds per suite), ENV (the
# environment of each run), SINGLE (suites whose tests each need a process
# of their own).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors
                TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${errors}${listing}")
endif()
# Only the names are read: brackets and semicolons in the printed
# parameters would split the lines wrongly.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    # A suite whose name starts with DISABLED_ runs nothing.
    if(suite MATCHES "^(.*/)?DISABLED_")
      set(suite "")
    elseif(NOT suite IN_LIST SINGLE)
      string(APPEND script "add_test([==[${PREFIX}${suite}]==] \"${EXE}\" [==[--gtest_filter=${suite}.*]==])\n")
      string(APPEND script "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENV}]==])\n")
    endif()
  elseif(suite AND suite IN_LIST SINGLE AND line MATCHES "^  ([^ ]+)")
    set(test "${suite}.${CMAKE_MATCH_1}")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      string(APPEND script "add_test([==[${PREFIX}${test}]==] \"${EXE}\" [==[--gtest_filter=${test}]==])\n")
      string(APPEND script "set_tests_properties([==[${PREFIX}${test}]==] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENV}]==])\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
