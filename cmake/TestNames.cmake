# blockrank_discover_tests(<target> <folder> [FILTER <gtest filter>] [WORKERS <K>]
#                          [PROPERTIES <name> <value>...])
# Registers every case of a gtest binary that runs without MPI as "<folder>.<suite>.<case>",
# the gtest name after the folder of tests/ it belongs to, so that `ctest -R '^engine\.'`
# selects a folder. Multi-worker binaries follow the same scheme with the worker count last
# ("<folder>.<name>.np<K>", cmake/MpiTests.cmake); WORKERS K does so for cases that start
# jobs of K workers themselves. FILTER registers only the cases it selects. Parameter values stay out of the names:
# printed, many are raw bytes holding addresses, which change from build to build. Value-
# parameterised suites are instantiated with an empty prefix, so that a suite's name is its
# fixture's, and they name their cases (testsupport::case_name); typed suites show the type.
include(GoogleTest)

function(blockrank_discover_tests target folder)
    cmake_parse_arguments(ARG "" "FILTER;WORKERS" "PROPERTIES" ${ARGN})
    set(options)
    if(ARG_FILTER)
        list(APPEND options TEST_FILTER "${ARG_FILTER}")
    endif()
    if(ARG_WORKERS)
        list(APPEND options TEST_SUFFIX ".np${ARG_WORKERS}")
        list(APPEND ARG_PROPERTIES PROCESSORS ${ARG_WORKERS})
    endif()
    if(ARG_PROPERTIES)
        list(APPEND options PROPERTIES ${ARG_PROPERTIES})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${folder}." NO_PRETTY_VALUES ${options})
endfunction()
