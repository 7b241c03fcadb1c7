# blockrank_discover_tests(<target> <folder> [PROPERTIES <name> <value>...])
# Registers every case of a gtest binary that runs without MPI as "<folder>.<suite>.<case>",
# the gtest name after the folder of tests/ it belongs to, so that `ctest -R '^engine\.'`
# selects a folder. Multi-worker binaries follow the same scheme with the worker count last
# ("<folder>.<name>.np<K>", cmake/MpiTests.cmake). Parameter values stay out of the names:
# printed, many are raw bytes holding addresses, which change from build to build. Value-
# parameterised suites are instantiated with an empty prefix, so that a suite's name is its
# fixture's, and they name their cases (testsupport::case_name); typed suites show the type.
include(GoogleTest)

function(blockrank_discover_tests target folder)
    cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
    set(properties)
    if(ARG_PROPERTIES)
        set(properties PROPERTIES ${ARG_PROPERTIES})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${folder}." NO_PRETTY_VALUES ${properties})
endfunction()
